// The scene's set-up and its static parts: capacities, style defaults and
// material presets, the city block's pieces, the block-out cubes with the
// scene border, and the per-frame material uniforms.
#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/stores.h"
#include "game/render/people_render.h"
#include "game/render/postfx.h"
#include "game/render/scene.h"
#include "game/render/stain_decals.h"

namespace {

// >>city
// Material of each of the 21 pieces (same order as the meshes).
const uint8_t kCityMaterial[21] = {
    MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_SIDE,
    MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_HERO,
    MAT_CITY_MATTE_SIDE, MAT_CITY_GLASS_HERO, MAT_CITY_GLASS_HERO, MAT_CITY_GLASS_SIDE, MAT_CITY_MATTE_SIDE,
    MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_SIDE, MAT_CITY_MATTE_SIDE,
    MAT_CITY_PAVING,
};

// Handles in mesh order: index i pairs mesh MESH_CITY_FIRST + i with kCityMaterial[i]. Index 20 is
// the paving, and scene_city_casters relies on it staying last.
qv_entity g_city[21];

// >>block-out cubes
struct Cube {
  float x, y, z;      // centre
  // Full extents, not half sizes: the platform slab has its centre at y 0.07 and a height of 0.14,
  // so it spans y 0 to 0.14 and rests on the ground plane.
  float sx, sy, sz;   // size
  // Passed to scene_entity per cube, so all cubes can share the one mesh and MAT_MESH and still
  // differ in colour.
  float r, g, b;
};

// The stop platform, its kerb, benches, lamp posts, trees, bollards and
// planters: plain cubes in the city's muted colours.
const Cube kCubes[] = {
    // stop platform slab and kerb
    {0.0f, 0.07f, -7.45f, 11.4f, 0.14f, 4.7f, 0.76f, 0.74f, 0.70f},
    {0.0f, 0.075f, -5.12f, 11.44f, 0.15f, 0.1f, 0.62f, 0.60f, 0.57f},
    {5.72f, 0.075f, -7.45f, 0.1f, 0.15f, 4.7f, 0.62f, 0.60f, 0.57f},
    {-5.72f, 0.075f, -7.45f, 0.1f, 0.15f, 4.7f, 0.62f, 0.60f, 0.57f},
    // platform shelter bench behind the barriers
    {3.0f, 0.36f, -6.9f, 1.3f, 0.06f, 0.36f, 0.45f, 0.33f, 0.24f},
    {3.0f, 0.6f, -7.06f, 1.3f, 0.3f, 0.05f, 0.45f, 0.33f, 0.24f},
    {2.45f, 0.24f, -6.9f, 0.06f, 0.2f, 0.3f, 0.2f, 0.2f, 0.21f},
    {3.55f, 0.24f, -6.9f, 0.06f, 0.2f, 0.3f, 0.2f, 0.2f, 0.21f},
    // benches on the plaza
    {8.3f, 0.42f, 2.6f, 0.36f, 0.06f, 1.2f, 0.45f, 0.33f, 0.24f},
    {8.3f, 0.22f, 2.1f, 0.32f, 0.4f, 0.06f, 0.2f, 0.2f, 0.21f},
    {8.3f, 0.22f, 3.1f, 0.32f, 0.4f, 0.06f, 0.2f, 0.2f, 0.21f},
    {-8.3f, 0.42f, 2.6f, 0.36f, 0.06f, 1.2f, 0.45f, 0.33f, 0.24f},
    {-8.3f, 0.22f, 2.1f, 0.32f, 0.4f, 0.06f, 0.2f, 0.2f, 0.21f},
    {-8.3f, 0.22f, 3.1f, 0.32f, 0.4f, 0.06f, 0.2f, 0.2f, 0.21f},
    // lamp posts: base, pole, head
    {8.9f, 0.1f, -3.6f, 0.2f, 0.2f, 0.2f, 0.2f, 0.21f, 0.22f},
    {8.9f, 1.2f, -3.6f, 0.07f, 2.2f, 0.07f, 0.2f, 0.21f, 0.22f},
    {8.9f, 2.35f, -3.6f, 0.24f, 0.2f, 0.24f, 0.93f, 0.88f, 0.7f},
    {-8.9f, 0.1f, -3.6f, 0.2f, 0.2f, 0.2f, 0.2f, 0.21f, 0.22f},
    {-8.9f, 1.2f, -3.6f, 0.07f, 2.2f, 0.07f, 0.2f, 0.21f, 0.22f},
    {-8.9f, 2.35f, -3.6f, 0.24f, 0.2f, 0.24f, 0.93f, 0.88f, 0.7f},
    {2.6f, 0.1f, 4.3f, 0.2f, 0.2f, 0.2f, 0.2f, 0.21f, 0.22f},
    {2.6f, 1.2f, 4.3f, 0.07f, 2.2f, 0.07f, 0.2f, 0.21f, 0.22f},
    {2.6f, 2.35f, 4.3f, 0.24f, 0.2f, 0.24f, 0.93f, 0.88f, 0.7f},
    {-2.6f, 0.1f, 4.3f, 0.2f, 0.2f, 0.2f, 0.2f, 0.21f, 0.22f},
    {-2.6f, 1.2f, 4.3f, 0.07f, 2.2f, 0.07f, 0.2f, 0.21f, 0.22f},
    {-2.6f, 2.35f, 4.3f, 0.24f, 0.2f, 0.24f, 0.93f, 0.88f, 0.7f},
    // trees in square planters: planter, trunk, two crowns
    {8.6f, 0.18f, -0.6f, 0.8f, 0.36f, 0.8f, 0.66f, 0.64f, 0.6f},
    {8.6f, 0.8f, -0.6f, 0.14f, 1.0f, 0.14f, 0.36f, 0.27f, 0.2f},
    {8.6f, 1.6f, -0.6f, 1.0f, 0.8f, 1.0f, 0.45f, 0.56f, 0.38f},
    {8.6f, 2.15f, -0.6f, 0.62f, 0.45f, 0.62f, 0.5f, 0.6f, 0.42f},
    {-8.6f, 0.18f, -0.6f, 0.8f, 0.36f, 0.8f, 0.66f, 0.64f, 0.6f},
    {-8.6f, 0.8f, -0.6f, 0.14f, 1.0f, 0.14f, 0.36f, 0.27f, 0.2f},
    {-8.6f, 1.6f, -0.6f, 1.0f, 0.8f, 1.0f, 0.45f, 0.56f, 0.38f},
    {-8.6f, 2.15f, -0.6f, 0.62f, 0.45f, 0.62f, 0.5f, 0.6f, 0.42f},
    // bollards round the showcase
    {1.6f, 0.22f, 1.25f, 0.12f, 0.44f, 0.12f, 0.3f, 0.29f, 0.28f},
    {-1.6f, 0.22f, 1.25f, 0.12f, 0.44f, 0.12f, 0.3f, 0.29f, 0.28f},
    {1.6f, 0.22f, -1.25f, 0.12f, 0.44f, 0.12f, 0.3f, 0.29f, 0.28f},
    {-1.6f, 0.22f, -1.25f, 0.12f, 0.44f, 0.12f, 0.3f, 0.29f, 0.28f},
    // flower planters before the hero house
    {4.0f, 0.2f, 4.9f, 1.0f, 0.4f, 0.4f, 0.62f, 0.6f, 0.56f},
    {4.0f, 0.46f, 4.9f, 0.9f, 0.14f, 0.32f, 0.48f, 0.58f, 0.4f},
    {-4.0f, 0.2f, 4.9f, 1.0f, 0.4f, 0.4f, 0.62f, 0.6f, 0.56f},
    {-4.0f, 0.46f, 4.9f, 0.9f, 0.14f, 0.32f, 0.48f, 0.58f, 0.4f},
    // a litter bin and a post box
    {7.4f, 0.3f, -4.2f, 0.3f, 0.6f, 0.3f, 0.25f, 0.33f, 0.28f},
    {-7.4f, 0.45f, -4.2f, 0.4f, 0.9f, 0.35f, 0.62f, 0.2f, 0.16f},
};
const int kCubeCount = int(sizeof kCubes / sizeof kCubes[0]);

// Sized by the same expression as kCubeCount, so a row added to kCubes gets its handle slot
// without another edit. The entity store is still bounded by SCENE_ENTITY_CAP.
qv_entity g_cubes[sizeof kCubes / sizeof kCubes[0]];
// Order of the bars: 0 at the z maximum, 1 at the z minimum, 2 at the x maximum, 3 at the x
// minimum. scene_blockout_build and scene_border_update must agree on it.
qv_entity g_border[4];
// The limits the bars were last placed for, as x min, x max, z min, z max, with the 0.6 margin
// already added.
float g_border_last[4];
// While false, the next scene_border_update with a usable field places the bars without looking at
// g_border_last.
bool g_border_valid;

// Runs in scene_setup_all before any material exists, so it only fills the CPU copy;
// scene_styles_upload carries the values to the materials later. Since scene_shutdown_all zeroes
// g_scene, a new set-up comes back to these defaults.
void style_defaults(SceneStyle* s) {
  const float a[4] = {0.09f, 0.11f, 0.055f, 0.15f}, b[4] = {0.065f, 0.03f, 0.035f, 0.55f},
              c[4] = {0.14f, 0.78f, 0.13f, 0.085f};
  memcpy(s->style_a, a, sizeof a);
  memcpy(s->style_b, b, sizeof b);
  memcpy(s->style_c, c, sizeof c);
  s->tooth_strength = 0.02f;
  s->tooth_scale = 4.0f;
  s->ink_line_width = 1.0f;
  s->shadows = true;
  s->debug_overlay = false;
  s->shadow_debug = false;
  const float cavity_style[4] = {0.55f, 1.0f, 0.0f, 0.0f}, cavity_view[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float stone[4] = {0.34f, 0.024f, 0.06f, 0.0f}, paving[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  memcpy(s->cavity_style, cavity_style, sizeof cavity_style);
  memcpy(s->cavity_view, cavity_view, sizeof cavity_view);
  memcpy(s->stone, stone, sizeof stone);
  memcpy(s->paving, paving, sizeof paving);
  // Row 0 feeds the city's matte materials, row 1 the city glass and the tram glass, row 2 the
  // tram paint. The pairing is made by the preset() calls in scene_styles_upload.
  const float presets[3][4] = {{0, 1, 0, 0}, {0, 1, 0.65f, 0.65f}, {16, 200, 0.03f, 0.1f}};
  memcpy(s->preset, presets, sizeof presets);
  // With every flag cleared, preset() returns the defaults above and the override rows are not
  // read, so they need no values here.
  memset(s->preset_overridden, 0, sizeof s->preset_overridden);
}

// Picks the override row if its flag is set, else the default row. The index must be 0 to 2. The
// pointer leads straight into g_scene, so an override changed at run time is picked up by the next
// scene_styles_upload.
const float* preset(int i) {
  return g_scene.style.preset_overridden[i] ? g_scene.style.preset_override[i] : g_scene.style.preset[i];
}

}  // namespace

// >>city
void scene_city_build(void) {
  for (int i = 0; i < 21; ++i) {
    // The mesh numbers of the 21 pieces must be consecutive and fit in a uint8_t, because the cast
    // would silently wrap a larger value.
    g_city[i] = scene_entity(uint8_t(MESH_CITY_FIRST + i), kCityMaterial[i], 1.0f, 1.0f, 1.0f);
    // Every piece is placed at the origin at unit scale, so the layout of the block comes from the
    // vertex positions in the meshes themselves.
    scene_place(g_city[i], 0, 0, 0, nullptr, 1, 1, 1);
  }
}

void scene_city_list(SceneDrawList* list) {
  for (qv_entity e : g_city) scene_list_add(list, e);
}

// The shadow pass gathers its city casters here. The loop bound counts on the paving being the
// last of the 21 entries; a piece added behind it would need the bound changed.
void scene_city_casters(SceneDrawList* list) {
  for (int i = 0; i < 20; ++i) scene_list_add(list, g_city[i]);  // all but the paving
}

// >>block-out cubes and the border
void scene_blockout_build(void) {
  for (int i = 0; i < kCubeCount; ++i) {
    const Cube& c = kCubes[i];
    g_cubes[i] = scene_entity(MESH_CUBE, MAT_MESH, c.r, c.g, c.b);
    scene_place(g_cubes[i], c.x, c.y, c.z, nullptr, c.sx, c.sy, c.sz);
  }
  // The starting border for a field of 10 units to each side. Each bar is 20.18 long, the 20
  // between the centre lines plus one bar width of 0.18, so its ends at 10.09 meet the outer faces
  // of the crossing bars and the corners are closed.
  const float bars[4][6] = {{0, 0.02f, 10, 20.18f, 0.06f, 0.18f},
                            {0, 0.02f, -10, 20.18f, 0.06f, 0.18f},
                            {10, 0.02f, 0, 0.18f, 0.06f, 20.18f},
                            {-10, 0.02f, 0, 0.18f, 0.06f, 20.18f}};
  for (int i = 0; i < 4; ++i) {
    g_border[i] = scene_entity(MESH_CUBE, MAT_MESH, 0.45f, 0.44f, 0.43f);
    scene_place(g_border[i], bars[i][0], bars[i][1], bars[i][2], nullptr, bars[i][3], bars[i][4], bars[i][5]);
  }
  // Makes the first scene_border_update replace these starting positions, even if a previous scene
  // left matching values in g_border_last.
  g_border_valid = false;
}

void scene_border_update(const GameWorld* world) {
  // An empty field, such as a zeroed world, leaves the bars where they are. Written as a negated
  // comparison, the test also returns when a limit is NaN.
  if (!(world->x_max > world->x_min)) return;
  // The border stands 0.6 outside the field: an x range of -9.4 to 9.4 puts the side bars at -10
  // and 10.
  const float v[4] = {world->x_min - 0.6f, world->x_max + 0.6f, world->z_min - 0.6f, world->z_max + 0.6f};
  bool changed = !g_border_valid;
  // Compares with the limits last placed, not with those of the previous call, so a slow drift
  // below 0.001 per call still adds up and moves the bars in the end.
  for (int i = 0; i < 4 && !changed; ++i) changed = fabsf(v[i] - g_border_last[i]) >= 0.001f;
  if (!changed) return;
  memcpy(g_border_last, v, sizeof v);
  g_border_valid = true;
  const float a = v[0], b = v[1], c = v[2], d = v[3];
  const bool stop = world->feature[WORLD_FEATURE_STOP];
  // The front bar follows the field only while d is at most 4.69 and then jumps to 5.84. With
  // z_max 4.0, d is 4.6 and is used as it is; with z_max 4.2, d is 4.8 and the bar goes to 5.84.
  scene_place(g_border[0], (a + b) * 0.5f, 0.02f, d > 4.69f ? 5.84f : d, nullptr, b - a + 0.18f, 0.06f, 0.18f);
  // With the stop open, the back bar is sunk rather than removed: centred at -0.3 and 0.06 high,
  // its top lies at -0.27, below the ground plane. The border therefore keeps four entities and
  // the draw list needs no special case.
  scene_place(g_border[1], (a + b) * 0.5f, stop ? -0.3f : 0.02f, c, nullptr, b - a + 0.18f, 0.06f, 0.18f);
  scene_place(g_border[2], b, 0.02f, (c + d) * 0.5f, nullptr, 0.18f, 0.06f, d - c + 0.18f);
  scene_place(g_border[3], a, 0.02f, (c + d) * 0.5f, nullptr, 0.18f, 0.06f, d - c + 0.18f);
}

void scene_blockout_list(SceneDrawList* list) {
  for (qv_entity e : g_cubes) scene_list_add(list, e);
  for (qv_entity e : g_border) scene_list_add(list, e);
}

// >>per-frame uniforms
void scene_styles_upload(void) {
  // Before set-up has finished there are no complete materials to write to, so the call does
  // nothing.
  if (!g_scene.setup) return;
  SceneStyle* s = &g_scene.style;
  const float* styles[3] = {s->style_a, s->style_b, s->style_c};
  // Only the three style vectors are guarded by a comparison with the last upload; the presets,
  // cavity, stone and paving values further down are sent on every call.
  bool changed = !g_scene.style_uploaded;
  // 16 bytes are the four floats of one vector. The comparison is by bits, so a vector holding NaN
  // does not count as changed on every frame.
  for (int i = 0; i < 3 && !changed; ++i) changed = memcmp(styles[i], g_scene.uploaded_style[i], 16) != 0;
  if (changed) {
    const uint8_t props[4] = {MAT_PROP_LEVER, MAT_PROP_TRIBUNE, MAT_PROP_BARRIER, MAT_PROP_POLE};
    for (uint8_t m : props) {
      qv_material_set_uniform(g_scene.material[m], "u_style_a", s->style_a);
      qv_material_set_uniform(g_scene.material[m], "u_style_b", s->style_b);
      qv_material_set_uniform(g_scene.material[m], "u_style_c", s->style_c);
    }
    // The tram takes the first two style vectors only; its surface values come from presets 2 and
    // 1 at the end of this function.
    qv_material_set_uniform(g_scene.material[MAT_TRAM], "u_style_a", s->style_a);
    qv_material_set_uniform(g_scene.material[MAT_TRAM], "u_style_b", s->style_b);
    // Remembers what was sent, so that the next call can skip the block. A new style-dependent
    // material must be added inside this block, or it will miss the values.
    for (int i = 0; i < 3; ++i) memcpy(g_scene.uploaded_style[i], styles[i], 16);
    g_scene.style_uploaded = true;
  }
  const uint8_t matte[2] = {MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_SIDE}, glass[2] = {MAT_CITY_GLASS_HERO,
                                                                                   MAT_CITY_GLASS_SIDE};
  // The two arrays run in parallel: each pass handles one matte and one glass material, first the
  // hero pair and then the side pair.
  for (int i = 0; i < 2; ++i) {
    qv_material_set_uniform(g_scene.material[matte[i]], "u_material", preset(0));
    qv_material_set_uniform(g_scene.material[glass[i]], "u_material", preset(1));
  }
  const uint8_t city[4] = {MAT_CITY_MATTE_HERO, MAT_CITY_MATTE_SIDE, MAT_CITY_GLASS_HERO, MAT_CITY_GLASS_SIDE};
  // The city materials get style_a here on every call, outside the change test above, so they must
  // not be expected in that test's list.
  for (uint8_t m : city) {
    qv_material_set_uniform(g_scene.material[m], "u_style_a", s->style_a);
    qv_material_set_uniform(g_scene.material[m], "u_cavity_style", s->cavity_style);
    qv_material_set_uniform(g_scene.material[m], "u_cavity_view", s->cavity_view);
  }
  qv_material_set_uniform(g_scene.material[MAT_CITY_PAVING], "u_stone", s->stone);
  qv_material_set_uniform(g_scene.material[MAT_CITY_PAVING], "u_paving", s->paving);
  qv_material_set_uniform(g_scene.material[MAT_TRAM], "u_material_paint", preset(2));
  // The same preset as the city glass, so overriding preset 1 changes the buildings and the tram
  // together.
  qv_material_set_uniform(g_scene.material[MAT_TRAM], "u_material_glass", preset(1));
}

// >>set-up
bool scene_setup_all(GameApp* app) {
  // A repeated call succeeds without building anything twice.
  if (g_scene.setup) return true;
  style_defaults(&g_scene.style);
  // New materials hold none of the style values yet, so the first scene_styles_upload has to send
  // them whatever the comparison says.
  g_scene.style_uploaded = false;
  // Entities come first, then the component stores of the same capacity, then the mesh renderer.
  // Each failure path below undoes the steps already done in the reverse order.
  qv_entities_init(SCENE_ENTITY_CAP);
  qv_render_stores_init(SCENE_ENTITY_CAP);
  if (qv_mesh_renderer_init(SCENE_BATCH_INSTANCES, SCENE_PIPELINE_CACHE) != QV_MESH_RENDERER_OK) {
    qv_render_stores_shutdown();
    qv_entities_shutdown();
    return false;
  }
  scene_request_resources();
  if (!scene_create_materials()) {
    // Also called when creation stopped partway, so it has to cope with a partly filled material
    // table.
    scene_destroy_materials();
    qv_mesh_renderer_shutdown();
    qv_render_stores_shutdown();
    qv_entities_shutdown();
    return false;
  }
  // Build order: the people (their entities first), track, levers, tribune,
  // barriers, overhead line (the objects), block-out cubes, city, then the
  // remaining objects.
  if (!scene_people_setup()) {
    // From here on the full shut-down serves as the failure path. It leaves g_scene zeroed, so a
    // later call can try the whole set-up again.
    scene_shutdown_all();
    return false;
  }
  scene_objects_build_early(app);
  scene_blockout_build();
  scene_city_build();
  scene_objects_build_late();
  // The second init is skipped if the first fails, yet scene_shutdown_all calls both shut-downs.
  // Each of them must therefore accept a part that was never started.
  if (!death_stains_init() || !postfx_ink_init()) {
    scene_shutdown_all();
    return false;
  }
  death_stains_build();
  // Set last, so scene_styles_upload stays idle and scene_setup_all can be retried until every
  // part has been built.
  g_scene.setup = true;
  return true;
}

void scene_shutdown_all(void) {
  postfx_ink_shutdown();
  death_stains_shutdown();
  people_render_shutdown();
  // Lets the function run after a failed set-up or a second time: the renderer and the stores are
  // only taken down while the entity store exists.
  if (qv_entities_initialized()) {
    qv_mesh_renderer_shutdown();
    qv_render_stores_shutdown();
    qv_entities_shutdown();
  }
  scene_destroy_materials();
  // Must follow scene_destroy_materials, since the material handles are kept in g_scene. It also
  // clears the setup flag and drops any style changes and overrides made at run time.
  memset(&g_scene, 0, sizeof g_scene);
}
