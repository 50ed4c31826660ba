// The world debug lines, drawn over the scene image while the game's debug
// overlay switch is on: the track's centre line and the band where a point
// counts as on the rails, the scene bounds people keep inside, and the
// showcase's and the stop platform's footprints with the showcase's pick
// area. Lines of 0.06 m through the shape renderer, on top of the picture.
#include <math.h>

#include "engine/render/shapes.h"
#include "game/render/scene.h"
#include "game/systems/track.h"

namespace {

const float kPi = 3.14159265358979f;
const int kTrackSteps = 64;

void rect(float x0, float z0, float x1, float z1, float y, const float color[4]) {
  const float c[4][3] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
  for (int i = 0; i < 4; ++i) qv_shapes_line(c[i], c[(i + 1) % 4], color);
}

// The ellipse of the rails moved `offset` along its outward normal.
void track_loop(float offset, const float color[4]) {
  float prev[3] = {0, 0.05f, 0};
  for (int k = 0; k <= kTrackSteps; ++k) {
    float t = float(k) * 2.0f * kPi / float(kTrackSteps), x, z, nx = sinf(t) / 6.0f, nz = cosf(t) / 4.0f;
    track_point(t, &x, &z);
    float l = sqrtf(nx * nx + nz * nz);
    const float p[3] = {x + offset * nx / l, 0.05f, z + offset * nz / l};
    if (k > 0) qv_shapes_line(prev, p, color);
    prev[0] = p[0], prev[1] = p[1], prev[2] = p[2];
  }
}

}  // namespace

void scene_debug_lines(const GameApp* app) {
  if (!qv_shapes_ready()) return;
  SceneCamera cam;
  scene_camera_compute(&app->view, &cam);
  qv_shapes_set_view_proj(cam.view_proj);
  qv_shapes_set_camera_pos(cam.eye);
  qv_shapes_set_line_width(0.06f);
  qv_shapes_set_depth_mode(false);
  const float rails[4] = {0.85f, 0.3f, 0.2f, 1}, band[4] = {0.85f, 0.55f, 0.2f, 0.8f},
              bounds[4] = {0.2f, 0.45f, 0.8f, 1}, footprint[4] = {0.3f, 0.6f, 0.3f, 1};
  track_loop(0.0f, rails);
  track_loop(1.375f, band);
  track_loop(-1.375f, band);
  const GameWorld& w = app->world;
  if (w.x_max > w.x_min) rect(w.x_min, w.z_min, w.x_max, w.z_max, 0.05f, bounds);
  rect(-1.12f, -0.84f, 1.12f, 0.84f, 0.3f, footprint);
  rect(-0.55f, -0.36f, 0.55f, 0.36f, 0.3f, footprint);
  rect(-5.6f, -9.8f, 5.6f, -4.3f, 0.2f, footprint);  // the stop platform, to the slab's front
  qv_shapes_flush();
}
