// The shape renderer (see shapes.h).
#include "engine/render/shapes.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/render/color.h"

// Draws simple debug-style shapes in batches: calls record instances, loose triangles and lines
// into fixed arrays, and a flush uploads those arrays and draws them. All state sits in one static
// object, which init fills with shaders, pipelines, buffers and unit-sized template meshes, and
// which shutdown clears. Recorded shapes carry no view matrix, camera, line width or depth mode of
// their own, so a setter that changes one of these first flushes what is pending. A full array
// also forces a flush, so recording calls and setters can issue draws, not just the explicit
// flush. Before init, setters and flushes do nothing.
#define SHAPES_TAG "shape_renderer"

namespace {

// >>shaders
const char* const kShapeFs = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// Location 1 is unused here; the locations must match the batch layout built in init. Positions
// arrive in world space, so only the view-projection is applied.
const char* const kBatchVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_color;
uniform mat4 u_vp;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = u_vp * vec4(a_position, 1.0);
}
)";

// The order is scale, rotate, then translate. The rotation formula expects a unit quaternion (x,
// y, z, w). For a quarter turn about z, q = (0, 0, 0.7071, 0.7071) and p = (1, 0, 0): t = (0,
// 0.7071, 0), the w term adds (0, 1, 0), the second cross adds (-1, 0, 0), giving (0, 1, 0).
const char* const kInstVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 i_centre;
layout(location = 2) in vec3 i_scale;
layout(location = 3) in vec4 i_rotation;
layout(location = 4) in vec4 i_color;
uniform mat4 u_vp;
out vec4 v_color;
vec3 rotate(vec4 q, vec3 p) {
  vec3 t = cross(q.xyz, p);
  return p + 2.0 * q.w * t + 2.0 * cross(q.xyz, t);
}
void main() {
  v_color = i_color;
  vec3 p = rotate(i_rotation, a_position * i_scale) + i_centre;
  gl_Position = u_vp * vec4(p, 1.0);
}
)";

// The unit mesh is scaled evenly by scale.x, the radius, and each half is then shifted along y by
// its tag times scale.y. This keeps the caps round at any body length, which a plain per-axis
// scale would not. With radius 0.5 and half body 1 the top pole lands at 1 * 0.5 + 1 = 1.5.
// scale.z is not read.
const char* const kCapInstVs = R"(
layout(location = 0) in vec4 a_position_tag;
layout(location = 1) in vec3 i_centre;
layout(location = 2) in vec3 i_scale;
layout(location = 3) in vec4 i_rotation;
layout(location = 4) in vec4 i_color;
uniform mat4 u_vp;
out vec4 v_color;
vec3 rotate(vec4 q, vec3 p) {
  vec3 t = cross(q.xyz, p);
  return p + 2.0 * q.w * t + 2.0 * cross(q.xyz, t);
}
void main() {
  v_color = i_color;
  vec3 p = a_position_tag.xyz * i_scale.x;
  p.y += a_position_tag.w * i_scale.y;
  gl_Position = u_vp * vec4(rotate(i_rotation, p) + i_centre, 1.0);
}
)";

// Expands each line into a quad facing the camera. a_corner.y picks the end (0 for i_a, 1 for i_b)
// and a_corner.x (-1 or 1) the side, so the half width gives a full width of u_line_width in world
// units. A zero-length line fails all three side tests, is not widened and covers no area. The
// last step pulls the vertex 0.0005 units towards the camera, so that lines lying on a surface win
// the depth test.
const char* const kLineVs = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec3 i_a;
layout(location = 2) in vec3 i_b;
layout(location = 3) in vec4 i_color;
uniform mat4 u_vp;
uniform vec4 u_cam_pos;
uniform float u_line_width;
out vec4 v_color;
void main() {
  v_color = i_color;
  vec3 pos = mix(i_a, i_b, a_corner.y);
  vec3 dir = i_b - i_a;
  vec3 side = cross(dir, u_cam_pos.xyz - pos);
  // A line pointing at the camera: fall back to fixed axes.
  if (dot(side, side) < 1e-12) side = cross(dir, vec3(0.0, 1.0, 0.0));
  if (dot(side, side) < 1e-12) side = cross(dir, vec3(1.0, 0.0, 0.0));
  if (dot(side, side) >= 1e-12) pos += normalize(side) * a_corner.x * u_line_width * 0.5;
  vec3 to_camera = u_cam_pos.xyz - pos;
  float distance = length(to_camera);
  if (distance > 1e-6) pos += to_camera * (0.0005 / distance);
  gl_Position = u_vp * vec4(pos, 1.0);
}
)";

// These strides serve both the vertex layouts and the upload sizes, so they must change together
// with the structs below and the attribute offsets in init and instance_layout.
constexpr uint32_t kInstanceBytes = 44;
constexpr uint32_t kLineBytes = 28;
constexpr uint32_t kVertexBytes = 16;

// One static unit mesh per shape kind, shared by all instances of that kind.
struct Template {
  qv_buffer vertices;
  qv_buffer indices;
  uint32_t vertex_count;
  uint32_t index_count;
};

// Uploaded as raw bytes, so the field order is the wire format: centre at 0, scale at 12, rotation
// at 24, colour at 40, as instance_layout states.
struct Instance {
  float centre[3];
  float scale[3];
  float rotation[4];
  uint32_t color;
};
static_assert(sizeof(Instance) == kInstanceBytes, "template instances are 44 bytes");

// Also uploaded as is: the ends at offsets 0 and 12, the packed colour at 24.
struct Line {
  float a[3];
  float b[3];
  uint32_t color;
};
static_assert(sizeof(Line) == kLineBytes, "line instances are 28 bytes");

struct Vertex {
  float position[3];
  uint32_t color;
};

// A handle with id 0 means "not created", which lets release_all work on a half-built object.
// Every pipeline pair is indexed by variant: 0 tests and writes depth, 1 does neither.
struct Shapes {
  bool ready;
  qv_shader shaders[5];  // fs, batch, inst, cap, line
  qv_pipeline triangles[2], instances[2], capsules[2], lines[2];  // [variant]
  qv_buffer batch_vbo, batch_ibo, inst_buf, line_quad, line_idx, line_inst;
  Template templates[QV_SHAPE_KIND_COUNT];
  // Each kind has its own list, so a flush needs one instanced draw per kind that has entries.
  Instance lists[QV_SHAPE_KIND_COUNT][QV_SHAPES_MAX_INSTANCES];
  uint32_t list_counts[QV_SHAPE_KIND_COUNT];
  Vertex vertices[QV_SHAPES_MAX_VERTICES];
  uint16_t indices[QV_SHAPES_MAX_INDICES];
  uint32_t vertex_count, index_count;
  Line line_list[QV_SHAPES_MAX_LINES];
  uint32_t line_count;
  float view_proj[16];
  float camera[3];
  float line_width;
  bool depth_tested;
  // Counts flushes that drew something, including those forced by a setter or a full array; empty
  // ones are left out.
  uint32_t flushes;
  uint32_t line_draws;
};

Shapes g_sh;

// >>template geometry (built once at init)
struct Geometry {
  // Builders append without a bounds check and must stay within 512 vertices and 2048 indices. The
  // largest template, the capsule, takes 170 vertices and 1008 indices.
  float v[512][4];  // x, y, z and the capsule tag
  uint16_t i[2048];
  uint32_t vn, in;
  void vert(float x, float y, float z, float tag = 0.0f) {
    v[vn][0] = x;
    v[vn][1] = y;
    v[vn][2] = z;
    v[vn][3] = tag;
    vn++;
  }
  void tri(uint32_t a, uint32_t b, uint32_t c) {
    i[in++] = (uint16_t)a;
    i[in++] = (uint16_t)b;
    i[in++] = (uint16_t)c;
  }
  // Splits along the a-c diagonal, so the corners must be given in order around the edge.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    tri(a, b, c);
    tri(a, c, d);
  }
};

const float kPi = 3.14159265358979f;

// Lies in the xy plane with half extents of 1, so an instance's scale is its half width and half
// height. The fixed indices assume an empty Geometry, as in the other builders except the sphere.
void rect_geometry(Geometry* g) {
  g->vert(-1, -1, 0);
  g->vert(1, -1, 0);
  g->vert(1, 1, 0);
  g->vert(-1, 1, 0);
  g->quad(0, 1, 2, 3);
}

void cube_geometry(Geometry* g) {
  // The bits of k choose the signs of x, y and z: k = 5 (binary 101) gives (1, -1, 1). The face
  // table relies on this numbering; its first row holds the four corners without bit 2, the z = -1
  // side.
  for (int k = 0; k < 8; ++k) g->vert(k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f);
  const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) g->quad(f[0], f[1], f[2], f[3]);
}

// A fan around the centre in the xz plane, facing along y. The modulo closes it: for k = 15 the
// next rim vertex is 1 + 16 % 16 = 1.
void circle_geometry(Geometry* g) {
  g->vert(0, 0, 0);
  for (int k = 0; k < 16; ++k) {
    float a = (float)k * 2.0f * kPi / 16.0f;
    g->vert(cosf(a), 0, sinf(a));
  }
  for (uint32_t k = 0; k < 16; ++k) g->tri(0, 1 + (k + 1) % 16, 1 + k);
}

// Rings of `segments` vertices between the poles; `tag` per half for capsules.
void sphere_geometry(Geometry* g, uint32_t rings, uint32_t segments, bool capsule) {
  uint32_t top = g->vn;
  g->vert(0, 1, 0, capsule ? 1.0f : 0.0f);
  for (uint32_t r = 1; r <= rings; ++r) {
    float lat = kPi * (float)r / (float)(rings + 1);
    // A capsule repeats its equator so that each half keeps its own tag.
    float tag = capsule ? (r <= rings / 2 ? 1.0f : -1.0f) : 0.0f;
    // With 14 rings, rings 7 and 8 both get lat = pi/2: r = 7 gives 7/7 and r = 8 gives (8 - 1)/7.
    // The first is tagged 1 and the second -1, so when the shader pulls the halves apart, the
    // quads between these two rings become the straight body. `rings` must be even for a capsule.
    if (capsule) lat = kPi * 0.5f * (float)(r <= rings / 2 ? r : r - 1) / (float)(rings / 2);
    for (uint32_t s = 0; s < segments; ++s) {
      float lon = 2.0f * kPi * (float)s / (float)segments;
      g->vert(sinf(lat) * cosf(lon), cosf(lat), sinf(lat) * sinf(lon), tag);
    }
  }
  uint32_t bottom = g->vn;
  g->vert(0, -1, 0, capsule ? -1.0f : 0.0f);
  for (uint32_t s = 0; s < segments; ++s) g->tri(top, top + 1 + (s + 1) % segments, top + 1 + s);
  // Joins ring r to the one below it; b wraps round to the first vertex of the ring so that the
  // seam closes without duplicated vertices. A single ring makes no quads, only the two pole fans.
  for (uint32_t r = 0; r + 1 < rings; ++r)
    for (uint32_t s = 0; s < segments; ++s) {
      uint32_t a = top + 1 + r * segments + s, b = top + 1 + r * segments + (s + 1) % segments;
      g->quad(a, b, b + segments, a + segments);
    }
  uint32_t last = top + 1 + (rings - 1) * segments;
  for (uint32_t s = 0; s < segments; ++s) g->tri(bottom, last + s, last + (s + 1) % segments);
}

// Vertices 0 and 1 are the cap centres; each rim step k then adds a top and a bottom vertex at 2 +
// 2k and 3 + 2k. Caps and side share the rim vertices, which works because the shaders use no
// normals.
void cylinder_geometry(Geometry* g) {
  g->vert(0, 1, 0);
  g->vert(0, -1, 0);
  for (int k = 0; k < 16; ++k) {
    float a = (float)k * 2.0f * kPi / 16.0f;
    g->vert(cosf(a), 1, sinf(a));
    g->vert(cosf(a), -1, sinf(a));
  }
  for (uint32_t k = 0; k < 16; ++k) {
    uint32_t t0 = 2 + 2 * k, b0 = t0 + 1, t1 = 2 + 2 * ((k + 1) % 16), b1 = t1 + 1;
    g->tri(0, t1, t0);
    g->tri(1, b0, b1);
    g->quad(t0, t1, b1, b0);
  }
}

// >>creation
qv_shader shader(uint32_t stage, const char* source, const char* label) {
  qv_shader_desc d = {stage, source, label};
  return qv_gfx_make_shader(&d);
}

qv_buffer buffer(uint32_t type, uint32_t usage, const void* data, uint32_t size, uint8_t index_type, const char* label) {
  qv_buffer_desc d = {type, usage, data, size, index_type, label};
  return qv_gfx_make_buffer(&d);
}

// Shared by the plain and the capsule instance pipelines; location 0 is left to the template's own
// vertices.
qv_vertex_layout instance_layout(void) {
  qv_vertex_layout l = {};
  l.attrs[0] = {1, QV_VERTEX_FLOAT3, 0};
  l.attrs[1] = {2, QV_VERTEX_FLOAT3, 12};
  l.attrs[2] = {3, QV_VERTEX_FLOAT4, 24};
  l.attrs[3] = {4, QV_VERTEX_UBYTE4N, 40};
  l.attr_count = 4;
  l.stride = kInstanceBytes;
  return l;
}

// Fills out[0] and out[1], so `out` needs room for two handles, and the fragment shader must
// already exist. A null `inst` leaves the instance layout zeroed.
void make_pipelines(qv_pipeline* out, qv_shader vs, const qv_vertex_layout& layout, const qv_vertex_layout* inst,
                    const char* label) {
  for (int variant = 0; variant < 2; ++variant) {
    qv_pipeline_desc d = {};
    d.vertex_shader = vs;
    d.fragment_shader = g_sh.shaders[0];
    d.layout = layout;
    if (inst) d.instance_layout = *inst;
    d.depth_test = variant == 0;
    d.depth_write = variant == 0;
    d.depth_func = QV_DEPTH_LESS_EQUAL;
    // Without culling, flat rects and circles show from both sides and the winding of the
    // templates does not matter.
    d.cull_mode = QV_CULL_NONE;
    d.blend_enabled = true;
    d.blend_src = QV_BLEND_SRC_ALPHA;
    d.blend_dst = QV_BLEND_ONE_MINUS_SRC_ALPHA;
    d.label = label;
    out[variant] = qv_gfx_make_pipeline(&d);
  }
}

// Packs the four-float vertices to the stride the pipeline expects. Without the tag only x, y and
// z are copied, so vertex 2 starts at packed[6] instead of packed[8]. Handles are stored in `t`
// even when one of them failed, so that release_all can free the other.
bool make_template(Template* t, const Geometry& g, bool with_tag, const char* label) {
  float packed[512 * 4];
  uint32_t stride = with_tag ? 16 : 12;
  for (uint32_t k = 0; k < g.vn; ++k) memcpy(&packed[k * (stride / 4)], g.v[k], stride);
  t->vertices = buffer(QV_BUFFER_VERTEX, QV_USAGE_STATIC, packed, g.vn * stride, QV_INDEX_NONE, label);
  t->indices = buffer(QV_BUFFER_INDEX, QV_USAGE_STATIC, g.i, g.in * 2, QV_INDEX_U16, label);
  t->vertex_count = g.vn;
  t->index_count = g.in;
  return t->vertices.id && t->indices.id;
}

// Serves both shutdown and a failed init: handles that were never created are skipped. The final
// memset also clears `ready`, the recorded shapes, the view state and the counters, so anything
// not flushed by then is dropped.
void release_all(void) {
  qv_pipeline* pipelines[4] = {g_sh.triangles, g_sh.instances, g_sh.capsules, g_sh.lines};
  for (qv_pipeline* p : pipelines)
    for (int v = 0; v < 2; ++v)
      if (p[v].id) qv_gfx_destroy_pipeline(p[v]);
  qv_buffer buffers[6] = {g_sh.batch_vbo, g_sh.batch_ibo, g_sh.inst_buf, g_sh.line_quad, g_sh.line_idx, g_sh.line_inst};
  for (qv_buffer b : buffers)
    if (b.id) qv_gfx_destroy_buffer(b);
  for (Template& t : g_sh.templates) {
    if (t.vertices.id) qv_gfx_destroy_buffer(t.vertices);
    if (t.indices.id) qv_gfx_destroy_buffer(t.indices);
  }
  for (qv_shader s : g_sh.shaders)
    if (s.id) qv_gfx_destroy_shader(s);
  memset(&g_sh, 0, sizeof g_sh);
}

// A null colour means opaque white; otherwise four floats are read.
uint32_t pack(const float* c) {
  static const float kWhite[4] = {1, 1, 1, 1};
  if (!c) c = kWhite;
  return qv_pack_rgba8(c[0], c[1], c[2], c[3]);
}

// Declared early because the setters and recording calls call it ahead of its definition.
void flush_all(void);

}  // namespace

// >>lifecycle
bool qv_shapes_init(void) {
  if (g_sh.ready) qv_fatal("qv_shapes_init", "already initialised");
  memset(&g_sh, 0, sizeof g_sh);
  g_sh.shaders[0] = shader(QV_SHADER_FRAGMENT, kShapeFs, "shape_fs");
  g_sh.shaders[1] = shader(QV_SHADER_VERTEX, kBatchVs, "shape_batch_vs");
  g_sh.shaders[2] = shader(QV_SHADER_VERTEX, kInstVs, "shape_inst_vs");
  g_sh.shaders[3] = shader(QV_SHADER_VERTEX, kCapInstVs, "shape_cap_inst_vs");
  g_sh.shaders[4] = shader(QV_SHADER_VERTEX, kLineVs, "shape_line_vs");
  bool ok = true;
  for (qv_shader s : g_sh.shaders) ok = ok && s.id;
  if (ok) {
    qv_vertex_layout batch = {};
    batch.attrs[0] = {0, QV_VERTEX_FLOAT3, 0};
    batch.attrs[1] = {2, QV_VERTEX_UBYTE4N, 12};
    batch.attr_count = 2;
    batch.stride = kVertexBytes;
    make_pipelines(g_sh.triangles, g_sh.shaders[1], batch, nullptr, "shape_pipeline");
    qv_vertex_layout tpl = {};
    tpl.attrs[0] = {0, QV_VERTEX_FLOAT3, 0};
    tpl.attr_count = 1;
    tpl.stride = 12;
    qv_vertex_layout inst = instance_layout();
    make_pipelines(g_sh.instances, g_sh.shaders[2], tpl, &inst, "shape_inst_pipeline");
    qv_vertex_layout cap = {};
    cap.attrs[0] = {0, QV_VERTEX_FLOAT4, 0};
    cap.attr_count = 1;
    cap.stride = 16;
    make_pipelines(g_sh.capsules, g_sh.shaders[3], cap, &inst, "shape_cap_inst_pipeline");
    qv_vertex_layout corner = {};
    corner.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
    corner.attr_count = 1;
    corner.stride = 8;
    qv_vertex_layout line = {};
    line.attrs[0] = {1, QV_VERTEX_FLOAT3, 0};
    line.attrs[1] = {2, QV_VERTEX_FLOAT3, 12};
    line.attrs[2] = {3, QV_VERTEX_UBYTE4N, 24};
    line.attr_count = 3;
    line.stride = kLineBytes;
    make_pipelines(g_sh.lines, g_sh.shaders[4], corner, &line, "shape_line_pipeline");
    qv_pipeline* pipelines[4] = {g_sh.triangles, g_sh.instances, g_sh.capsules, g_sh.lines};
    for (qv_pipeline* p : pipelines) ok = ok && p[0].id && p[1].id;
  }
  if (ok) {
    g_sh.batch_vbo = buffer(QV_BUFFER_VERTEX, QV_USAGE_STREAM, nullptr, QV_SHAPES_MAX_VERTICES * kVertexBytes,
                            QV_INDEX_NONE, "shape_batch_vbo");
    g_sh.batch_ibo = buffer(QV_BUFFER_INDEX, QV_USAGE_STREAM, nullptr, 65536, QV_INDEX_U16, "shape_batch_ibo");
    // Room for one kind's full list is enough, since a flush refills this buffer for each kind in
    // turn.
    g_sh.inst_buf = buffer(QV_BUFFER_VERTEX, QV_USAGE_STREAM, nullptr, QV_SHAPES_MAX_INSTANCES * kInstanceBytes,
                           QV_INDEX_NONE, "shape_inst_buf");
    // Each corner is a pair (side, end) as the line shader reads it: -1 or 1 across the line, 0 or
    // 1 along it.
    const float corners[8] = {-1, 0, 1, 0, 1, 1, -1, 1};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    g_sh.line_quad = buffer(QV_BUFFER_VERTEX, QV_USAGE_STATIC, corners, sizeof corners, QV_INDEX_NONE, "shape_line_quad");
    g_sh.line_idx = buffer(QV_BUFFER_INDEX, QV_USAGE_STATIC, quad, sizeof quad, QV_INDEX_U16, "shape_line_idx");
    g_sh.line_inst = buffer(QV_BUFFER_VERTEX, QV_USAGE_STREAM, nullptr, QV_SHAPES_MAX_LINES * kLineBytes,
                            QV_INDEX_NONE, "shape_line_inst");
    ok = g_sh.batch_vbo.id && g_sh.batch_ibo.id && g_sh.inst_buf.id && g_sh.line_quad.id && g_sh.line_idx.id &&
         g_sh.line_inst.id;
  }
  if (ok) {
    static Geometry g;
    // Indexed by the kind value, so the order must follow the shape kind enum.
    const char* const labels[QV_SHAPE_KIND_COUNT] = {"tpl_rect",   "tpl_cube",     "tpl_circle",
                                                     "tpl_sphere", "tpl_cylinder", "tpl_capsule"};
    for (uint32_t k = 0; ok && k < QV_SHAPE_KIND_COUNT; ++k) {
      // Builders append from the current counts, so each template has to start from an empty
      // Geometry.
      g = Geometry{};
      switch (k) {
        case QV_SHAPE_RECT: rect_geometry(&g); break;
        case QV_SHAPE_CUBE: cube_geometry(&g); break;
        case QV_SHAPE_CIRCLE: circle_geometry(&g); break;
        case QV_SHAPE_SPHERE: sphere_geometry(&g, 7, 12, false); break;
        case QV_SHAPE_CYLINDER: cylinder_geometry(&g); break;
        default: sphere_geometry(&g, 14, 12, true); break;  // 170 vertices
      }
      ok = make_template(&g_sh.templates[k], g, k == QV_SHAPE_CAPSULE, labels[k]);
    }
  }
  if (!ok) {
    qv_log(QV_LOG_ERROR, SHAPES_TAG, "init failed -- resource creation error");
    release_all();
    return false;
  }
  // The state that setters compare against starts here: identity matrix, width 0.02, depth testing
  // on; the camera stays at the origin from the memset.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(g_sh.view_proj, identity, sizeof identity);
  g_sh.line_width = 0.02f;
  g_sh.depth_tested = true;
  g_sh.ready = true;
  return true;
}

void qv_shapes_shutdown(void) {
  if (!g_sh.ready) return;
  release_all();
}

// Recreates every GPU object, but also resets the matrix, camera, line width and depth mode to
// their initial values, so the caller must set them again. It works as a plain init if the
// renderer was not ready.
bool qv_shapes_restore(void) {
  qv_shapes_shutdown();
  return qv_shapes_init();
}

bool qv_shapes_ready(void) { return g_sh.ready; }

// >>state changes
void qv_shapes_set_view_proj(const float* m) {
  if (!g_sh.ready || !m || memcmp(m, g_sh.view_proj, sizeof g_sh.view_proj) == 0) return;
  flush_all();
  memcpy(g_sh.view_proj, m, sizeof g_sh.view_proj);
}

// Only the line shader reads the camera, yet a change flushes instances and triangles too.
void qv_shapes_set_camera_pos(const float* v) {
  if (!g_sh.ready || !v || memcmp(v, g_sh.camera, sizeof g_sh.camera) == 0) return;
  flush_all();
  memcpy(g_sh.camera, v, sizeof g_sh.camera);
}

void qv_shapes_set_line_width(float width) {
  if (!g_sh.ready || width == g_sh.line_width) return;
  flush_all();
  g_sh.line_width = width;
}

// The mode selects the pipeline variant at flush time, so shapes recorded under the old mode are
// drawn before it switches.
void qv_shapes_set_depth_mode(bool tested) {
  if (!g_sh.ready || tested == g_sh.depth_tested) return;
  flush_all();
  g_sh.depth_tested = tested;
}

// >>recording
void qv_shapes_line(const float* a, const float* b, const float* color) {
  if (!g_sh.ready) return;
  // Flushing before the append leaves a free slot, so no line is dropped when the list is full.
  if (g_sh.line_count == QV_SHAPES_MAX_LINES) flush_all();
  Line* l = &g_sh.line_list[g_sh.line_count++];
  memcpy(l->a, a, sizeof l->a);
  memcpy(l->b, b, sizeof l->b);
  l->color = pack(color);
}

// Approximates the circle by 16 segments of 22.5 degrees. The end angle of one segment is computed
// just like the start angle of the next, so the joints meet exactly. Each circle takes 16 entries
// of the line list.
void qv_shapes_circle_xz(const float* c, float radius, const float* color) {
  for (int k = 0; k < 16; ++k) {
    float a0 = (float)k * 22.5f * kPi / 180.0f, a1 = (float)(k + 1) * 22.5f * kPi / 180.0f;
    const float p0[3] = {c[0] + radius * cosf(a0), c[1], c[2] + radius * sinf(a0)};
    const float p1[3] = {c[0] + radius * cosf(a1), c[1], c[2] + radius * sinf(a1)};
    qv_shapes_line(p0, p1, color);
  }
}

// The kind is checked before readiness, so an unknown kind is fatal even before init. A null
// rotation means the identity quaternion. A full list for one kind flushes everything, not just
// that kind.
void qv_shapes_instance(uint32_t kind, const float* centre, const float* scale, const float* rotation,
                        const float* color) {
  if (kind >= QV_SHAPE_KIND_COUNT) qv_fatal("qv_shapes_instance", "unknown shape kind");
  if (!g_sh.ready) return;
  if (g_sh.list_counts[kind] == QV_SHAPES_MAX_INSTANCES) flush_all();
  Instance* in = &g_sh.lists[kind][g_sh.list_counts[kind]++];
  memcpy(in->centre, centre, sizeof in->centre);
  memcpy(in->scale, scale, sizeof in->scale);
  static const float kNone[4] = {0, 0, 0, 1};
  memcpy(in->rotation, rotation ? rotation : kNone, sizeof in->rotation);
  in->color = pack(color);
}

void qv_shapes_rect(const float* c, float hw, float hh, const float* r, const float* color) {
  const float s[3] = {hw, hh, 1};
  qv_shapes_instance(QV_SHAPE_RECT, c, s, r, color);
}
void qv_shapes_cube(const float* c, const float* half, const float* r, const float* color) {
  qv_shapes_instance(QV_SHAPE_CUBE, c, half, r, color);
}
// The template is flat at y = 0, so the y scale of 1 has no effect; the radius goes to x and z.
void qv_shapes_circle(const float* c, float radius, const float* r, const float* color) {
  const float s[3] = {radius, 1, radius};
  qv_shapes_instance(QV_SHAPE_CIRCLE, c, s, r, color);
}
void qv_shapes_sphere(const float* c, float radius, const float* color) {
  const float s[3] = {radius, radius, radius};
  qv_shapes_instance(QV_SHAPE_SPHERE, c, s, nullptr, color);
}
void qv_shapes_cylinder(const float* c, float radius, float half_height, const float* r, const float* color) {
  const float s[3] = {radius, half_height, radius};
  qv_shapes_instance(QV_SHAPE_CYLINDER, c, s, r, color);
}
// half_body is half the straight part without the caps, so the whole capsule is 2 * (half_body +
// radius) tall: radius 0.5 and half_body 1 give 3.
void qv_shapes_capsule(const float* c, float radius, float half_body, const float* r, const float* color) {
  const float s[3] = {radius, half_body, radius};
  qv_shapes_instance(QV_SHAPE_CAPSULE, c, s, r, color);
}

void qv_shapes_triangle(const float* a, const float* b, const float* c, const float* color) {
  if (!g_sh.ready) return;
  // Both arrays are checked for the whole triangle up front, so a flush cannot split one.
  if (g_sh.vertex_count + 3 > QV_SHAPES_MAX_VERTICES || g_sh.index_count + 3 > QV_SHAPES_MAX_INDICES) flush_all();
  uint32_t packed = pack(color);
  const float* p[3] = {a, b, c};
  for (const float* v : p) {
    // No vertices are shared, so the indices just count up; they restart at 0 with the vertex
    // count after each flush.
    g_sh.indices[g_sh.index_count++] = (uint16_t)g_sh.vertex_count;
    Vertex* out = &g_sh.vertices[g_sh.vertex_count++];
    memcpy(out->position, v, sizeof out->position);
    out->color = packed;
  }
}

// >>flush
namespace {

// Draws in a fixed order, not in call order: instances by kind value, then triangles, then lines.
// With depth testing off, lines therefore end up on top of everything else in the same flush. Each
// count is reset once drawn, so a second flush with nothing new draws nothing. Callers check
// `ready` first.
void flush_all(void) {
  int variant = g_sh.depth_tested ? 0 : 1;
  bool drew = false;
  for (uint32_t k = 0; k < QV_SHAPE_KIND_COUNT; ++k) {
    uint32_t n = g_sh.list_counts[k];
    if (!n) continue;
    const Template* t = &g_sh.templates[k];
    // The buffer is shared by all kinds, so each upload must directly precede its own draw.
    qv_gfx_update_buffer(g_sh.inst_buf, g_sh.lists[k], n * kInstanceBytes);
    qv_gfx_bind_pipeline(k == QV_SHAPE_CAPSULE ? g_sh.capsules[variant] : g_sh.instances[variant]);
    qv_gfx_set_uniform_mat4("u_vp", g_sh.view_proj);
    qv_gfx_bind_vertex_buffer(t->vertices);
    qv_gfx_bind_index_buffer(t->indices);
    qv_gfx_bind_instance_buffer(g_sh.inst_buf);
    qv_gfx_set_instance_offset(0);
    qv_gfx_draw_indexed_instanced(0, t->index_count, t->vertex_count, n);
    g_sh.list_counts[k] = 0;
    drew = true;
  }
  if (g_sh.index_count) {
    qv_gfx_update_buffer(g_sh.batch_vbo, g_sh.vertices, g_sh.vertex_count * kVertexBytes);
    qv_gfx_update_buffer(g_sh.batch_ibo, g_sh.indices, g_sh.index_count * 2);
    qv_gfx_bind_pipeline(g_sh.triangles[variant]);
    qv_gfx_set_uniform_mat4("u_vp", g_sh.view_proj);
    qv_gfx_bind_vertex_buffer(g_sh.batch_vbo);
    qv_gfx_bind_index_buffer(g_sh.batch_ibo);
    qv_gfx_draw_indexed(0, g_sh.index_count, g_sh.vertex_count);
    g_sh.vertex_count = g_sh.index_count = 0;
    drew = true;
  }
  if (g_sh.line_count) {
    qv_gfx_update_buffer(g_sh.line_inst, g_sh.line_list, g_sh.line_count * kLineBytes);
    qv_gfx_bind_pipeline(g_sh.lines[variant]);
    qv_gfx_set_uniform_mat4("u_vp", g_sh.view_proj);
    const float cam[4] = {g_sh.camera[0], g_sh.camera[1], g_sh.camera[2], 0.0f};
    qv_gfx_set_uniform_vec4("u_cam_pos", cam);
    qv_gfx_set_uniform_float("u_line_width", g_sh.line_width);
    qv_gfx_bind_vertex_buffer(g_sh.line_quad);
    qv_gfx_bind_index_buffer(g_sh.line_idx);
    qv_gfx_bind_instance_buffer(g_sh.line_inst);
    qv_gfx_set_instance_offset(0);
    // Six indices over the four quad corners, repeated once per recorded line.
    qv_gfx_draw_indexed_instanced(0, 6, 4, g_sh.line_count);
    g_sh.line_count = 0;
    g_sh.line_draws++;
    drew = true;
  }
  if (drew) g_sh.flushes++;
}

}  // namespace

void qv_shapes_flush(void) {
  if (g_sh.ready) flush_all();
}

// The middle value is the number of lines still waiting for a flush; the other two accumulate
// until shutdown or restore clears them.
qv_shapes_counters qv_shapes_stats(void) { return qv_shapes_counters{g_sh.flushes, g_sh.line_count, g_sh.line_draws}; }
