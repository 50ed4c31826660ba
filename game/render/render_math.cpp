// Matrices, cameras, uniform block images and draw keys of the scene.
#include "game/render/render_math.h"

#include <math.h>
#include <string.h>

namespace {

// Turns a view record or the fixed light into cameras, and cameras into the bytes and sort keys
// that drawing needs. Both cameras go through the same steps: eye and target, look-at view,
// orthographic projection, then their product. The block writers copy those matrices at fixed byte
// offsets, so their order is a contract with the shaders. The functions keep no state and write
// only to their output arguments.
const double kPi = 3.14159265358979323846;

void put_floats(uint8_t* out, const float* v, int n) { memcpy(out, v, sizeof(float) * size_t(n)); }

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalise(float v[3]) {
  float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A vector too short to divide by becomes zero, so no infinities or NaNs spread from coinciding
  // points.
  if (len < 1.1920929e-7f) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  v[0] /= len, v[1] /= len, v[2] /= len;
}

// Rotates a direction by the view matrix (w = 0).
void view_direction(const float view[16], const float d[3], float out[4]) {
  // Leaves out the translation column, since a direction has no position.
  for (int r = 0; r < 3; ++r) out[r] = view[r] * d[0] + view[4 + r] * d[1] + view[8 + r] * d[2];
  out[3] = 0.0f;
}

}  // namespace

const float kRenderLightDirection[3] = {0.49803266f, 0.8480556f, -0.18101186f};

void render_mat4_identity(float m[16]) {
  memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void render_mat4_mul(const float a[16], const float b[16], float out[16]) {
  // The local result lets out be the same array as a or b. The product applies b first, then a.
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  memcpy(out, r, sizeof r);
}

void render_mat4_look_at(const float eye[3], const float target[3], const float up[3], float out[16]) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  normalise(f);
  float s[3], u[3];
  // A view direction parallel to up makes this product zero, and the side and up axes with it.
  cross(f, up, s);
  normalise(s);
  // Needs no normalising: s and f are already perpendicular unit vectors.
  cross(s, f, u);
  render_mat4_identity(out);
  out[0] = s[0], out[4] = s[1], out[8] = s[2];
  out[1] = u[0], out[5] = u[1], out[9] = u[2];
  // The camera looks along its own -z, so the third row is the negated forward axis; that is also
  // why out[14] has no minus sign.
  out[2] = -f[0], out[6] = -f[1], out[10] = -f[2];
  out[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
  out[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
  out[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
}

void render_mat4_ortho(float l, float r, float b, float t, float n, float f, float out[16]) {
  render_mat4_identity(out);
  out[0] = 2.0f / (r - l);
  out[5] = 2.0f / (t - b);
  // Maps the near plane to -1 and the far plane to 1. Opposite planes must differ, or the
  // divisions fail.
  out[10] = -2.0f / (f - n);
  out[12] = -(r + l) / (r - l);
  out[13] = -(t + b) / (t - b);
  out[14] = -(f + n) / (f - n);
}

void render_mat4_point(const float m[16], const float p[3], float out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

void scene_camera_compute(const GameViewRecord* view, SceneCamera* out) {
  const float e = float(double(view->elevation_deg) * kPi / 180.0);
  const float up[3] = {0.0f, 1.0f, 0.0f};
  out->target[0] = 0.0f, out->target[1] = 0.0f, out->target[2] = view->target_z;
  out->eye[0] = 0.0f;
  out->eye[1] = 40.0f * sinf(e);
  // An elevation of 30 degrees puts the eye 20 up and about 34.6 towards -z. The projection is
  // orthographic, so the distance of 40 affects depth and clipping but not size.
  out->eye[2] = view->target_z - 40.0f * cosf(e);
  out->near_plane = 0.1f;
  out->far_plane = 100.0f;
  render_mat4_look_at(out->eye, out->target, up, out->view);
  const float hh = view->half_height, hw = view->aspect * hh;
  render_mat4_ortho(-hw, hw, -hh, hh, out->near_plane, out->far_plane, out->proj);
  render_mat4_mul(out->proj, out->view, out->view_proj);
}

void shadow_camera_compute(SceneCamera* out) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  out->target[0] = 0.0f, out->target[1] = 2.0f, out->target[2] = 0.0f;
  // The direction has unit length, so the eye is 32 from the target, between the planes at 1 and
  // 64.
  for (int i = 0; i < 3; ++i) out->eye[i] = out->target[i] + 32.0f * kRenderLightDirection[i];
  out->near_plane = 1.0f;
  out->far_plane = 64.0f;
  render_mat4_look_at(out->eye, out->target, up, out->view);
  render_mat4_ortho(-24.0f, 24.0f, -24.0f, 24.0f, out->near_plane, out->far_plane, out->proj);
  render_mat4_mul(out->proj, out->view, out->view_proj);
}

void render_globals_block(const SceneCamera* c, float time, float width, float height,
                          uint8_t out[RENDER_GLOBALS_BYTES]) {
  memset(out, 0, RENDER_GLOBALS_BYTES);
  put_floats(out + 0, c->view_proj, 16);
  put_floats(out + 64, c->view, 16);
  put_floats(out + 128, c->proj, 16);
  // Each value is padded to four floats, so the block needs no gaps: 3 * 64 + 4 * 16 = 256 bytes.
  const float cam[4] = {c->eye[0], c->eye[1], c->eye[2], 0.0f};
  const float t[4] = {time, 0.0f, 0.0f, 0.0f};
  const float res[4] = {width, height, 0.0f, 0.0f};
  const float nf[4] = {c->near_plane, c->far_plane, 0.0f, 0.0f};
  put_floats(out + 192, cam, 4);
  put_floats(out + 208, t, 4);
  put_floats(out + 224, res, 4);
  put_floats(out + 240, nf, 4);
}

void render_lighting_block(const float view[16], bool diorama, const float key_override[4],
                           uint8_t out[RENDER_LIGHTING_BYTES]) {
  float v[6][4];
  const float world_up[3] = {0.0f, 1.0f, 0.0f};
  view_direction(view, kRenderLightDirection, v[0]);
  view_direction(view, world_up, v[1]);
  const float key[4] = {1.0f, 0.98f, 0.95f, diorama ? 1.5f : 0.73f};
  memcpy(v[2], key, sizeof key);
  // The override may be null. It is ignored outside the diorama and when its intensity is 0 or
  // less.
  if (diorama && key_override && key_override[3] > 0.0f) memcpy(v[2], key_override, sizeof key);
  const float sky[4] = {0.55f, 0.68f, 1.0f, 0.3f}, bounce[4] = {0.78f, 0.6f, 0.42f, 0.3f},
              rim[4] = {0.92f, 0.94f, 1.0f, 0.18f};
  memcpy(v[3], sky, sizeof sky);
  memcpy(v[4], bounce, sizeof bounce);
  memcpy(v[5], rim, sizeof rim);
  // The six rows lie one after another in memory: 24 floats, 96 bytes.
  put_floats(out, &v[0][0], 24);
}

void render_shadow_block(const float light_view_proj[16], bool enabled, uint8_t out[RENDER_SHADOW_BYTES]) {
  put_floats(out, light_view_proj, 16);
  const float params[4] = {1.0f / 1024.0f, 0.0015f, 0.0f, enabled ? 1.0f : 0.0f};
  put_floats(out + 64, params, 4);
}

uint64_t render_depth_key(const SceneCamera* c, const float p[3]) {
  float f[3] = {c->target[0] - c->eye[0], c->target[1] - c->eye[1], c->target[2] - c->eye[2]};
  normalise(f);
  float depth = (p[0] - c->eye[0]) * f[0] + (p[1] - c->eye[1]) * f[1] + (p[2] - c->eye[2]) * f[2];
  // The range is that of scene_camera_compute, 0.1 to 100, written out here; changing its planes
  // means changing these numbers too.
  float n = (depth - 0.1f) / 99.9f;
  n = n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
  // A NaN passes both comparisons of the clamp, and converting it to an integer is undefined, so
  // it is treated as the nearest depth.
  if (!(n == n)) n = 0.0f;
  uint64_t q = uint64_t(n * 65535.0f);
  // Nearer items get larger keys, so an ascending sort draws far to near. A depth of 40 gives q =
  // 26174 and a top field of 39361; the low 48 bits stay zero.
  return (0xFFFFull - q) << 48;
}

float render_ground_compensation(float elevation_deg) {
  const float e = float(double(elevation_deg) * kPi / 180.0);
  const float s = sinf(e);
  // The quotient grows without bound as the view flattens, so about 2.9 degrees and below get no
  // shift. At 45 degrees the shift equals the height, 0.17.
  if (s <= 0.05f) return 0.0f;
  return 0.17f * cosf(e) / s;
}
