// The scene's people: people rendering set up with the scene (its entities
// first), the pose overrides rebuilt and the people updated in every drawn
// frame, their opaque items and shadow stamps in the scene's lists.
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "game/render/people_render.h"
#include "game/render/scene.h"
#include "game/systems/crowd.h"
#include "game/systems/crowd_pose_overrides.h"

namespace {

// The stop platform the mayor stands on, facing the viewer over his
// lectern (the figures face +z at yaw 0; the camera looks along +z).
const float kPlatformHeight = 0.14f;
const float kMayorYaw = 3.14159265f;

// Gives a stamp entity owned by the people renderer the same material, cube and dark tone as the
// hand stamps.
void stamp_look(qv_entity e) {
  *qv_material_component_ref(e) = g_scene.material[MAT_SHADOW_STAMP];
  g_scene.entity_mesh[qv_entity_index(e)] = MESH_CUBE;
  qv_drawable_set_color(e, 0.12f, 0.115f, 0.105f, 1.0f);
}

}  // namespace

// Needs g_scene.material to be filled first, since stamp_look copies the stamp material from it.
// The first failure skips everything after it, so on false neither the meshes nor the stamps are
// set.
bool scene_people_setup(void) {
  bool ok = people_render_init(qv_resource_id("assets/shaders/walker_body_skin.vert"),
                               qv_resource_id("assets/shaders/walker_body_soft.frag"),
                               qv_resource_id("assets/shaders/walker_tier_effect.vert"),
                               qv_resource_id("assets/shaders/walker_tier_effect.frag"));
  ok = ok && people_render_init_reticle(qv_resource_id("assets/shaders/mesh_tex.vert"),
                                        qv_resource_id("assets/shaders/marked_reticle.frag"),
                                        qv_resource_id("assets/meshes/stop_sign_quad.glb"));
  if (!ok) return false;
  people_render_set_meshes();
  // Covers the full capacity, not just the people present, so later arrivals need no setup.
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) stamp_look(people_render_stamp(i));
  stamp_look(people_render_mayor_stamp());
  return true;
}

void scene_people_update(GameApp* app) {
  SceneCamera camera;
  scene_camera_compute(&app->view, &camera);
  crowd_pose_overrides_update(&app->sim.poses, &app->world);
  PeopleFrame f = {};
  f.draw_people = true;
  f.game_time = app->world.clock;
  f.view = camera.view;
  f.overrides = &app->sim.poses;
  f.style_a = g_scene.style.style_a;
  f.style_b = g_scene.style.style_b;
  f.mayor_shown = app->world.running;
  f.mayor_x = CROWD_MAYOR_X;
  f.mayor_y = kPlatformHeight;
  f.mayor_z = CROWD_MAYOR_Z;
  f.mayor_yaw = kMayorYaw;
  f.mayor_time = app->world.clock;
  people_render_update(&app->world, &f);
}

void scene_people_list(const GameApp* app, SceneDrawList* list) {
  people_render_add_items(&app->world, list->items, &list->count, list->cap);
}

void scene_people_list_stamps(const GameApp* app, SceneDrawList* list, const SceneCamera* camera) {
  if (!people_render_ready()) return;
  // A negative count becomes 0 before the cast; otherwise -1 would turn into 4294967295 and the
  // loop would run through every stamp up to the cap.
  uint32_t n = (uint32_t)(app->world.person_count < 0 ? 0 : app->world.person_count);
  for (uint32_t i = 0; i < n && i < GAME_PEOPLE_CAP; ++i)
    if (people_render_stamp_shown(i)) scene_list_add_blended(list, people_render_stamp(i), camera);
  if (people_render_mayor_shown()) scene_list_add_blended(list, people_render_mayor_stamp(), camera);
}
