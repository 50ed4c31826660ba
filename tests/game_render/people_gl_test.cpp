// People on llvmpipe: markers bound to single bones, posed by the walker
// pose builder and drawn through the real skin shader from the people's
// bones texture, land where the CPU puts the same points with the same bone
// matrices; and the pack tool's figures draw through the real walker
// materials (with QV_RENDER_DUMP set, the gallery is written as a PPM).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/gfx/blob.h"
#include "engine/render/mesh_renderer.h"
#include "game/records/gameplay_types.h"
#include "game/render/people_render.h"
#include "game/systems/walker_pose.h"
#include "tests/render/gl_render_fixture.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/people_meshes.h"

namespace {

// A missing file gives an empty string instead of a failure here. SetUp checks the length of the
// assembled skin shader, so a wrong directory shows up there first.
std::string read_text(const char* name) {
  std::string path = std::string(PEOPLE_SHADER_DIR) + "/" + name;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// A shader as the pack tool builds it: its includes first, then the body.
std::string shader_text(std::initializer_list<const char*> files) {
  std::string s;
  // The added newline keeps the last line of one file from running into the first line of the
  // next, which would break a preprocessor directive.
  for (const char* f : files) s += read_text(f) + "\n";
  return s;
}

// The orthographic camera of the skinning check: model x -0.6 ... 0.6 and
// y -0.3 ... 1.1 fill the target, looking along -z.
const float kLeft = -0.6f, kRight = 0.6f, kBottom = -0.3f, kTop = 1.1f;
const int kSize = 160;

struct Globals {
  float view_proj[16], view[16], proj[16];
  float camera_pos[4], time[4], resolution[4], near_far[4];
};
// Three matrices of 64 bytes and four vectors of 16. Built from matrices and four-float vectors
// alone, the struct needs no padding to match a uniform block.
static_assert(sizeof(Globals) == 256, "the Globals block is 256 bytes");

struct Lighting {
  float light_dir[4], up[4], key[4], sky[4], bounce[4], rim[4];
};

void identity(float* m) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Publishes the shaders and the texture, starts the people's renderer on them, and offers helpers
// that turn mesh descriptions into entities, draw items and finally pixels. A test calls
// set_camera before draw, since the uniform buffers are created without contents.
class PeopleGlTest : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    ASSERT_EQ(qv_mesh_renderer_init(4096, 64), QV_MESH_RENDERER_OK);
    skin_vs = shader_text({"scene_common.glsl", "walker_skin.glsl", "walker_body_skin.vert"});
    ASSERT_GT(skin_vs.size(), 200u);
    publish_shader("assets/shaders/walker_body_skin.vert", QV_SHADER_VERTEX, skin_vs.c_str());
    std::string soft = shader_text({"scene_common.glsl", "walker_body_soft.frag"});
    publish_shader("assets/shaders/walker_body_soft.frag", QV_SHADER_FRAGMENT, soft.c_str());
    std::string evs = shader_text({"scene_common.glsl", "walker_skin.glsl", "walker_tier_effect.vert"});
    publish_shader("assets/shaders/walker_tier_effect.vert", QV_SHADER_VERTEX, evs.c_str());
    std::string efs = shader_text({"scene_common.glsl", "walker_tier_effect.frag"});
    publish_shader("assets/shaders/walker_tier_effect.frag", QV_SHADER_FRAGMENT, efs.c_str());
    std::string tvs = shader_text({"scene_common.glsl", "scene_instance.glsl", "mesh_tex.vert"});
    publish_shader("assets/shaders/mesh_tex.vert", QV_SHADER_VERTEX, tvs.c_str());
    std::string rfs = shader_text({"scene_common.glsl", "marked_reticle.frag"});
    publish_shader("assets/shaders/marked_reticle.frag", QV_SHADER_FRAGMENT, rfs.c_str());
    // Ignores lighting and writes the vertex colour as it is, so that a marker can be recognised
    // by its exact colour in the picture.
    const char* flat = "in vec4 v_color;\nout vec4 frag_color;\nvoid main() { frag_color = vec4(v_color.rgb, 1.0); }\n";
    publish_shader("shaders/test_flat.frag", QV_SHADER_FRAGMENT, flat);
    const uint8_t grey[16] = {200, 200, 200, 255, 180, 180, 180, 255, 190, 190, 190, 255, 210, 210, 210, 255};
    qv_texture_desc td = {};
    td.width = td.height = 2;
    td.data = grey;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    td.wrap_u = td.wrap_v = QV_WRAP_REPEAT;
    tooth = qv_gfx_make_texture(&td);
    publish("assets/textures/graphite_tooth", QV_RESOURCE_TEXTURE, tooth.id);
    ASSERT_TRUE(people_render_init(qv_resource_id("assets/shaders/walker_body_skin.vert"),
                                   qv_resource_id("assets/shaders/walker_body_soft.frag"),
                                   qv_resource_id("assets/shaders/walker_tier_effect.vert"),
                                   qv_resource_id("assets/shaders/walker_tier_effect.frag")));
    // Runs after people_render_init so that the materials made there are covered too; the tests
    // assert that the ones they rely on are ready.
    qv_resource_poll();
    qv_material_refresh_all();
    globals_buffer = make_buffer(sizeof(Globals), "test_globals");
    lighting_buffer = make_buffer(sizeof(Lighting), "test_lighting");
  }
  // Releases in the reverse direction: the people's renderer first, then meshes, texture and
  // buffers, then the mesh renderer, and last the base fixture that set up the GL side.
  void TearDown() override {
    people_render_shutdown();
    for (uint32_t m : meshes) qv_gfx_deactivate_mesh(m);
    // The ids stay 0 when a fatal check ends SetUp early. TearDown runs even then, so what was not
    // created must be skipped.
    if (tooth.id) qv_gfx_destroy_texture(tooth);
    if (globals_buffer.id) qv_gfx_destroy_buffer(globals_buffer);
    if (lighting_buffer.id) qv_gfx_destroy_buffer(lighting_buffer);
    qv_mesh_renderer_shutdown();
    GlRender::TearDown();
  }
  qv_buffer make_buffer(uint32_t size, const char* label) {
    qv_buffer_desc d = {QV_BUFFER_UNIFORM, QV_USAGE_DYNAMIC, nullptr, size, 0, label};
    return qv_gfx_make_buffer(&d);
  }
  // Fills both uniform buffers. The proj field stays the identity whatever camera is passed; the
  // real projection is contained in view_proj. The camera position, time, resolution and near_far
  // fields are left at zero.
  void set_camera(const float view_proj[16], const float view[16]) {
    Globals g = {};
    memcpy(g.view_proj, view_proj, sizeof g.view_proj);
    memcpy(g.view, view, sizeof g.view);
    identity(g.proj);
    qv_gfx_update_buffer(globals_buffer, &g, sizeof g);
    Lighting l = {{0.45f, 0.75f, 0.48f, 0}, {0, 1, 0, 0}, {1.0f, 0.98f, 0.95f, 0.73f},
                  {0.55f, 0.68f, 1.0f, 0.3f}, {0.78f, 0.6f, 0.42f, 0.3f}, {0.92f, 0.94f, 1.0f, 0.18f}};
    float n = sqrtf(l.light_dir[0] * l.light_dir[0] + l.light_dir[1] * l.light_dir[1] + l.light_dir[2] * l.light_dir[2]);
    // Scales the first three components to unit length (the raw vector is about 0.998 long) and
    // leaves the fourth alone.
    for (int k = 0; k < 3; ++k) l.light_dir[k] /= n;
    qv_gfx_update_buffer(lighting_buffer, &l, sizeof l);
  }
  uint32_t activate(const qvpack_mesh_desc& desc) {
    qvpack_buf blob = {};
    char err[256];
    EXPECT_TRUE(qvpack_write_mesh(&desc, &blob, err, sizeof err)) << err;
    uint32_t m = qv_gfx_activate_mesh(blob.data, (uint32_t)blob.size);
    qvpack_buf_free(&blob);
    EXPECT_NE(m, 0u);
    // Remembered so that TearDown can deactivate it; tests do not release meshes themselves.
    meshes.push_back(m);
    return m;
  }
  uint32_t figure(const char* name) {
    qvpack_gen_mesh g = {};
    EXPECT_TRUE(qvpack_gen_people_mesh(name, &g)) << name;
    qvpack_mesh_desc d;
    qvpack_gen_mesh_desc(&g, QVPACK_INDEX_AUTO, &d);
    uint32_t m = activate(d);
    // Freed after activation, not before, so that a descriptor pointing into the generated arrays
    // stays valid while the blob is written.
    qvpack_gen_mesh_free(&g);
    return m;
  }
  // Builds a drawable entity whose fourth colour component is the row of the bones texture that
  // poses it. The row must have been written with people_render_write_row before drawing, and the
  // parts of one figure share it.
  qv_entity entity(uint32_t mesh, qv_material_handle material, float x, float y, float z, float yaw, float scale,
                   float row) {
    qv_entity e = qv_entity_create();
    qv_transform_add(e);
    qv_transform_set_position(e, x, y, z);
    // Quaternion for a turn about the y axis, hence the half angle: a yaw of 0.35 gives y 0.174
    // and w 0.985.
    qv_transform_set_rotation(e, 0, sinf(yaw * 0.5f), 0, cosf(yaw * 0.5f));
    qv_transform_set_scale(e, scale, scale, scale);
    qv_mesh_component_add(e);
    *qv_mesh_component_ref(e) = mesh;
    qv_material_component_add(e);
    *qv_material_component_ref(e) = material;
    qv_drawable_add(e);
    qv_drawable_set_color(e, 1, 1, 1, row);
    return e;
  }
  // A draw item keyed like the people's lists: runs of one mesh and material.
  static qv_draw_item item(qv_entity e) {
    uint32_t mesh = *qv_mesh_component_ref(e), material = *qv_material_component_ref(e);
    // The material is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. With it in the high half, equal materials sort together, and within them equal
    // meshes.
    return {(uint64_t)material << 32 | mesh, e, mesh ^ (material * 0x9E3779B9u)};
  }
  std::vector<uint8_t> draw(const std::vector<qv_draw_item>& items, int w, int h) {
    // Brings the transforms up to date with the positions just set on the entities, before the
    // renderer uses them.
    qv_transform_update_all();
    qv_render_target rt = target((uint16_t)w, (uint16_t)h, QV_DEPTH_MODE_RENDERBUFFER);
    EXPECT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {rt, {0.90f, 0.89f, 0.86f, 1}, 1.0f};
    qv_gfx_begin_pass(&pass);
    qv_gfx_bind_uniform_buffer(globals_buffer, 0);
    qv_gfx_bind_uniform_buffer(lighting_buffer, 1);
    qv_mesh_renderer_submit(items.data(), (uint32_t)items.size());
    // Read while the pass is still open, so the target is still the one being drawn to.
    std::vector<uint8_t> px = read(w, h);
    qv_gfx_end_pass();
    qv_gfx_end_frame();
    return px;
  }

  std::string skin_vs;
  std::vector<uint32_t> meshes;
  qv_texture tooth = {0};
  qv_buffer globals_buffer = {0}, lighting_buffer = {0};
};

// A small cube of one colour at `c`, bound to `bone`.
struct MarkerMesh {
  std::vector<float> pos;
  std::vector<uint8_t> color, joints, weights;
  std::vector<uint32_t> idx;
  // Adds eight corners and twelve triangles. The bits of k choose the sign on x, y and z: corner 5
  // is +x, -y, +z. The whole weight goes to the first joint, so one bone alone moves the cube.
  void cube(const float c[3], float h, uint8_t bone, const uint8_t rgb[3]) {
    // Taken before the corners are pushed, so the indices of this cube refer to its own vertices:
    // the second cube starts at 8.
    uint32_t base = (uint32_t)pos.size() / 3;
    for (int k = 0; k < 8; ++k) {
      pos.push_back(c[0] + ((k & 1) ? h : -h));
      pos.push_back(c[1] + ((k & 2) ? h : -h));
      pos.push_back(c[2] + ((k & 4) ? h : -h));
      color.insert(color.end(), {rgb[0], rgb[1], rgb[2], 255});
      joints.insert(joints.end(), {bone, 0, 0, 0});
      weights.insert(weights.end(), {255, 0, 0, 0});
    }
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // Splits each quad along its first and third corner: {0, 1, 3, 2} becomes 0, 1, 3 and 0, 3, 2.
    for (const auto& f : faces)
      for (uint32_t t : {f[0], f[1], f[2], f[0], f[2], f[3]}) idx.push_back(base + t);
  }
};

TEST_F(PeopleGlTest, SkinnedMarkersLandWhereTheCpuPutsThem) {
  // One marker per bone at a rest point of that bone: pelvis, head, the arm
  // chains' ends of each segment, the feet.
  struct Marker {
    // The colour alone tells which bone drew a pixel, so a new marker needs one that no other
    // marker has.
    uint8_t bone;
    float p[3];
    uint8_t rgb[3];
  } markers[] = {
      {0, {0.0f, 0.42f, 0.08f}, {255, 0, 0}},           {1, {0.0f, 0.80f, 0.10f}, {0, 255, 0}},
      {2, {-0.184768f, 0.500558f, 0.0f}, {0, 0, 255}},   {3, {0.177287f, 0.506215f, 0.0f}, {255, 255, 0}},
      {4, {-0.0856648f, 0.04f, 0.0f}, {255, 0, 255}},    {5, {0.0856648f, 0.04f, 0.0f}, {0, 255, 255}},
      {6, {-0.204972f, 0.413277f, 0.0f}, {128, 0, 0}},   {7, {-0.199315f, 0.345392f, 0.0f}, {0, 128, 0}},
      {8, {0.199107f, 0.421359f, 0.0f}, {0, 0, 128}},    {9, {0.199107f, 0.35509f, 0.0f}, {128, 128, 0}},
  };
  MarkerMesh mm;
  // A half size of 0.022 makes a cube about 6 pixels wide and 5 high, large enough to survive
  // rounding in the position and small enough to show a misplaced bone.
  for (const Marker& m : markers) mm.cube(m.p, 0.022f, m.bone, m.rgb);
  qvpack_mesh_desc d = {};
  // The streams point into the vectors of mm, so no cube may be added between here and activate:
  // growing a vector could move its data.
  d.streams[0] = {"position", QVPACK_COMP_F32, 3, 0, mm.pos.data()};
  d.streams[1] = {"color0", QVPACK_COMP_U8, 4, 1, mm.color.data()};
  d.streams[2] = {"joints", QVPACK_COMP_U8, 4, 0, mm.joints.data()};
  d.streams[3] = {"weights", QVPACK_COMP_U8, 4, 1, mm.weights.data()};
  d.stream_count = 4;
  d.vertex_count = (uint32_t)mm.pos.size() / 3;
  d.indices = mm.idx.data();
  d.index_count = (uint32_t)mm.idx.size();
  uint32_t mesh = activate(d);

  qv_material_desc md = {};
  md.vertex_shader = qv_resource_id("assets/shaders/walker_body_skin.vert");
  md.fragment_shader = qv_resource_id("shaders/test_flat.frag");
  md.textures[0] = {"u_bones", qv_resource_id("runtime/walker_bones"), {0}};
  md.texture_count = 1;
  // The numbers are the shader's attribute locations. They have to agree with the skin shader,
  // whatever order the streams have in the mesh.
  md.attributes[0] = {"position", 0};
  md.attributes[1] = {"color0", 2};
  md.attributes[2] = {"joints", 3};
  md.attributes[3] = {"weights", 8};
  md.attribute_count = 4;
  // With depth test and write on, the nearer of two overlapping markers wins, independent of the
  // order of their triangles.
  md.depth_test = 1;
  md.depth_write = 1;
  md.instance_kind = QV_INSTANCE_KIND_MATRIX_VEC4;
  md.label = "test_skin_markers";
  qv_material_handle mat = resolved_material(md);
  ASSERT_TRUE(qv_material_get(mat)->ready);
  // An id of 0 would mean the bones texture was not found under its resource name, and the pixel
  // checks below would then fail without showing the cause.
  ASSERT_NE(qv_material_get(mat)->textures[0].id, 0u) << "the bones texture is published";

  float vp[16] = {};
  // Column-major orthographic matrix. For y, the scale is 2 / 1.4 = 1.429 and the shift -0.571, so
  // -0.3 lands on -1 and 1.1 on 1. The factor -0.5 on z makes a larger model z nearer.
  vp[0] = 2.0f / (kRight - kLeft);
  vp[5] = 2.0f / (kTop - kBottom);
  vp[10] = -0.5f;
  vp[12] = -(kRight + kLeft) / (kRight - kLeft);
  vp[13] = -(kTop + kBottom) / (kTop - kBottom);
  vp[15] = 1.0f;
  float view[16];
  identity(view);
  set_camera(vp, view);

  // Poses with the arms up, mid-stride, and tumbling half tipped over.
  struct Pose {
    int32_t phase;
    float gait, time;
    uint32_t row;
  } poses[] = {{PHASE_CARRIED, 0.0f, 0.0f, 1026}, {PHASE_WANDER, 1.1f, 0.0f, 1027}, {PHASE_KNOCKED, 0.4f, 0.3f, 1028}};
  // The expected points are computed from the matrices built with this look, so its values can
  // change without new expected numbers.
  const WalkerLook look = {{1.1f, 0.9f, 1.2f, 1.0f, 1.2f, 0.05f}};
  for (const Pose& pz : poses) {
    SCOPED_TRACE(pz.phase);
    WalkerPose pose;
    ASSERT_TRUE(walker_pose_build(pz.phase, pz.gait, pz.time, 1.0f, 0, &look, &pose));
    // The same matrices go to the texture and to the calculation below. A difference between
    // picture and expectation therefore comes from the upload or the shader, not from the pose.
    people_render_write_row(pz.row, pose.m);
    qv_entity e = entity(mesh, mat, 0, 0, 0, 0, 1.0f, (float)pz.row);
    std::vector<qv_draw_item> items = {item(e)};
    std::vector<uint8_t> px = draw(items, kSize, kSize);
    char name[64];
    snprintf(name, sizeof name, "people_skin_markers_%d", pz.phase);
    dump(name, px, kSize, kSize);
    for (const Marker& m : markers) {
      // Each bone takes 12 floats: three rows of four, with the translation in the last column of
      // each row.
      const float* b = pose.m + m.bone * 12;
      float q[3];
      for (int r = 0; r < 3; ++r) q[r] = b[r * 4] * m.p[0] + b[r * 4 + 1] * m.p[1] + b[r * 4 + 2] * m.p[2] + b[r * 4 + 3];
      // Maps model units to pixels and drops z, as the view is orthographic. Row 0 is the top, so
      // y is measured down from kTop: a point at (0, 0.42) falls on pixel 80, 77.
      int x = (int)((q[0] - kLeft) / (kRight - kLeft) * kSize);
      int y = (int)((kTop - q[1]) / (kTop - kBottom) * kSize);
      ASSERT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << "bone " << (int)m.bone;
      // Another marker may cover this one from in front; then it must be a
      // marker nearer the camera, so look for the colour in a small window.
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= kSize || yy >= kSize) continue;
          found = pixel_is(at(px, kSize, xx, yy), m.rgb[0], m.rgb[1], m.rgb[2], 255, 3);
        }
      EXPECT_TRUE(found) << "bone " << (int)m.bone << " expected at " << x << "," << y << ": "
                         << pixel_is(at(px, kSize, x, y), m.rgb[0], m.rgb[1], m.rgb[2], 255, 3).message();
    }
    qv_entity_destroy(e);
  }
  // The text streamed after the check is evaluated on failure alone, that is when there is at
  // least one line to read.
  EXPECT_TRUE(log.lines.empty()) << log.lines[0].text;
}

TEST_F(PeopleGlTest, TheFiguresDrawThroughTheWalkerMaterials) {
  // Reticle material and the figure meshes under their pack names.
  struct Fig {
    // A null outfit means the body is drawn alone. The phase and gait differ between entries so
    // that several poses pass through the same materials.
    const char* body;
    const char* outfit;
    int32_t phase;
    float gait;
  } figs[] = {
      {"body_standard", nullptr, PHASE_WANDER, 0.6f},      {"body_standard", "rich_broker", PHASE_WANDER, 1.4f},
      {"body_standard", "rare_celebrity", PHASE_WANDER, 2.2f}, {"body_standard", "vip_tycoon", PHASE_STARTLED, 0.0f},
      {"body_round", "clown", PHASE_WANDER, 0.3f},          {"body_kid", "mime", PHASE_WANDER, 1.0f},
      {"body_standard", "scientist", PHASE_CARRIED, 0.0f},  {"body_round", nullptr, PHASE_TIED, 0.0f},
      {"boss", nullptr, PHASE_WANDER, 0.9f},
  };
  const int n = sizeof figs / sizeof figs[0];
  const int w = 1280, h = 480;
  // A camera above and in front, looking down at the row of figures.
  float view[16] = {1, 0, 0, 0, 0, 0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, -0.6f, -5.0f, 1};
  // The half angle of 0.35 radians gives a vertical field of view of about 40 degrees. The depth
  // entries -1.02 and -0.202 correspond to a near plane at 0.1 and a far plane at 10.1.
  float proj_s = 1.0f / tanf(0.35f);
  float aspect = (float)w / (float)h;
  float proj[16] = {proj_s / aspect, 0, 0, 0, 0, proj_s, 0, 0, 0, 0, -1.02f, -1, 0, 0, -0.202f, 0};
  float vp[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // Entry of proj * view with both stored by columns; swapping the factors would project first
      // and move the camera afterwards.
      float s = 0;
      for (int k = 0; k < 4; ++k) s += proj[k * 4 + r] * view[c * 4 + k];
      vp[c * 4 + r] = s;
    }
  set_camera(vp, view);
  qv_material_handle skin_v3 = people_render_material(PEOPLE_MAT_SKIN_PEOPLE_V3);
  qv_material_handle skin = people_render_material(PEOPLE_MAT_SKIN_SOFT);
  qv_material_handle outline = people_render_material(PEOPLE_MAT_TIER_OUTLINE);
  ASSERT_TRUE(qv_material_get(skin_v3)->ready);
  std::vector<qv_draw_item> items, outlines;
  // The extra slot at index n is for the mayor. The vector keeps this size, so references into it
  // stay valid through the loops below.
  std::vector<WalkerPose> poses(n + 1);
  for (int i = 0; i < n; ++i) {
    WalkerPose& pose = poses[i];
    walker_pose_build(figs[i].phase, figs[i].gait, 0.275f, 1.0f, 0, nullptr, &pose);
    // Uses the last n rows below GAME_PEOPLE_CAP, one for each figure. The same number is passed
    // on as the entity's row, and the two must agree.
    people_render_write_row((uint32_t)(GAME_PEOPLE_CAP - n + i), pose.m);
    // Centres the row on x 0 at a spacing of 0.72: the nine figures run from -2.88 to 2.88.
    float x = ((float)i - (float)(n - 1) * 0.5f) * 0.72f, row = (float)(GAME_PEOPLE_CAP - n + i);
    uint32_t body = figure(figs[i].body);
    items.push_back(item(entity(body, skin_v3, x, 0, 0, 0.35f, 1.0f, row)));
    if (figs[i].outfit) {
      // The outfit has its own mesh and material but shares position, yaw and bones row with the
      // body, so both bend together.
      items.push_back(item(entity(figure(figs[i].outfit), skin, x, 0, 0, 0.35f, 1.0f, row)));
      if (i >= 1 && i <= 3) {
        qv_entity o = entity(body, outline, x, 0, 0, 0.35f, 1.0f, row);
        // Replaces the white set by entity: the first component now carries the index 1, 2 or 3
        // for the outline material, while the fourth must still hold the bones row.
        qv_drawable_set_color(o, (float)i, 0, 0, row);
        outlines.push_back(item(o));
      }
    }
  }
  // The mayor on his rig, with his hats and sash.
  WalkerPose& mayor = poses[n];
  ASSERT_TRUE(walker_pose_build_idle(0.5f, &kWalkerRigMayor, &mayor));
  people_render_write_row(PEOPLE_ROW_MAYOR, mayor.m);
  // Continues the spacing of the row: 10 * 0.36 = 3.6, which is 0.72 beyond the last figure.
  float mx = (float)(n + 1) * 0.36f;
  items.push_back(item(entity(figure("mayor"), skin_v3, mx, 0, 0, 0.0f, 1.0f, (float)PEOPLE_ROW_MAYOR)));
  for (const char* part : {"mayor_hat_white", "mayor_hat_gray", "mayor_sash_dark"})
    items.push_back(item(entity(figure(part), skin, mx, 0, 0, 0.0f, 1.0f, (float)PEOPLE_ROW_MAYOR)));
  // Outlines are blended over the opaque figures: draw them last.
  items.insert(items.end(), outlines.begin(), outlines.end());
  std::vector<uint8_t> px = draw(items, w, h);
  dump("people_gallery", px, w, h);
  // Every figure left ink on the paper around its middle.
  for (int i = 0; i <= n; ++i) {
    float x = i < n ? ((float)i - (float)(n - 1) * 0.5f) * 0.72f : mx;
    float yaw = i < n ? 0.35f : 0.0f;
    // Project the figure's posed belly point.
    const float* b = poses[i].m;
    float q[3];
    // Moves the point 0.45 above the figure's origin with bone 0, so the place to look follows the
    // pose instead of assuming an upright figure.
    for (int r = 0; r < 3; ++r) q[r] = b[r * 4] * 0.0f + b[r * 4 + 1] * 0.45f + b[r * 4 + 2] * 0.0f + b[r * 4 + 3];
    // Applies the yaw and x offset that entity gave the figure. The signs must match a positive
    // turn about y there, or the sampled window would miss a turned figure.
    float p[4] = {x + cosf(yaw) * q[0] + sinf(yaw) * q[2], q[1], -sinf(yaw) * q[0] + cosf(yaw) * q[2], 1.0f};
    float c[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) c[r] += vp[k * 4 + r] * p[k];
    // Divides by w, then maps -1 to 1 onto pixels, with y flipped because row 0 is the top.
    int sx = (int)((c[0] / c[3] * 0.5f + 0.5f) * w), sy = (int)((1.0f - (c[1] / c[3] * 0.5f + 0.5f)) * h);
    int drawn = 0;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        int xx = sx + dx, yy = sy + dy;
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
        // Counts pixels that differ from the paper. These numbers are the clear colour in draw
        // times 255, so 0.90 gives 230; a change there has to be repeated here.
        drawn += !pixel_is(at(px, w, xx, yy), 230, 227, 219, 255, 3);
      }
    // The window has 13 * 13 = 169 pixels, so about a quarter of it must be covered. That leaves
    // room for thin or leaning figures but fails for one that is absent.
    EXPECT_GT(drawn, 40) << "figure " << i << " at " << sx << "," << sy;
  }
  EXPECT_TRUE(log.lines.empty()) << log.lines[0].text;
}

}  // namespace
