// The game renderer: draws one frame of the game - the directional shadow
// map, the 3D city scene with its props, decals, indicators and hands, then
// the interface - and owns the two scene-wide uniform buffers ("Globals" 256
// bytes, "Lighting" 96 bytes), the camera, the pass order, the GPU time
// segments "scene", "postfx" and "ui" and the reaction to a restored
// graphics context. The scene itself (city, props, shadows, stains, scene
// objects) is built by game_render_scene_setup when the game runtime starts.
//
// The scene goes through the ink pass (and the compositor when depth of
// field is on) when they can run, else straight into the window.
//
// The choice diorama (diorama_render.h) renders into its own target before
// the window pass; the interface draws its picture where an element shows it.
//
// Error policy: missing or not yet activated resources make the affected
// part of the frame skip silently; set-up failures are returned as false
// (the run sequence reports them). A full draw list is a programming error.
// Main thread only.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "game/records/game_input.h"
#include "game/render/render_quality.h"
#include "game/runtime/game_app.h"

typedef struct GameRenderer {
  qv_buffer frame_uniforms;     // "frame_uniforms", 256 bytes
  qv_buffer lighting_uniforms;  // "lighting_uniforms", 96 bytes
  uint32_t text_material;       // "text": the outline text shaders, alpha blended
  uint64_t font_id;             // resource id of "game/font"
  bool ready;
} GameRenderer;

// The shadow-map resources; false: "failed to prepare game render resources".
bool game_render_prepare_resources(void);
// The text material (handed to the GPU text renderer when it runs) and the
// uniform buffers; false: "failed to initialize game render pipeline".
bool game_render_init(GameRenderer* renderer);
// Builds the scene once the game runtime is ready (capacities, materials,
// city, props, objects); false when it cannot (logged).
bool game_render_scene_setup(GameApp* app);
bool game_render_scene_built(void);
// Pipeline, shadow resources, scene materials, meshes and textures all ready.
bool game_render_scene_ready(const GameRenderer* renderer, const GameApp* app);
// Begins the graphics frame and reacts to a restored context; false when the
// frame is skipped (a lost context).
bool game_render_begin_frame(GameRenderer* renderer);
// The interface pass, drawn into the window after the scene, its capture and
// the exposure probe, inside the "ui" time segment (the screens install it).
typedef void (*game_render_ui_pass_fn)(GameApp* app, const GameInput* input, void* user);
void game_render_set_ui_pass(game_render_ui_pass_fn fn, void* user);
// Rebuilds the interface's own GPU objects after a context restore, called
// by game_render_begin_frame before anything of the frame draws (the screens
// install it beside the interface pass).
typedef void (*game_render_ui_restore_fn)(void* user);
void game_render_set_ui_restore(game_render_ui_restore_fn fn, void* user);
// Draws the frame; with `scene` false only the clear and the interface.
void game_render_frame(GameRenderer* renderer, GameApp* app, const GameInput* input, bool started, bool scene);
void game_render_shutdown(GameRenderer* renderer);

// GPU time of the segments: reads every finished result; the sum of the
// positive latest times, or -1 when none is positive or timing is off.
float game_render_gpu_ms_total(void);
float game_render_gpu_ms(const char* name);        // -1 for other names
uint32_t game_render_gpu_samples(const char* name);  // 0 for other names

// The diorama's key light override (rgb, intensity); null or <= 0 clears it.
void game_render_set_key_light(const float* rgb, float intensity);

// Draws the diorama's picture into a window rectangle (pixels, top-left
// origin): the interface calls it where the element showing the picture is
// drawn. `inset` keeps 3 pixels of the element's border clear; `clip`
// (pixels, bottom-left origin) bounds it when not null. Leaves the scissor
// off.
void game_render_draw_diorama(float x, float y, float width, float height, int32_t framebuffer_height, bool inset,
                              const int32_t clip[4]);

// The scene's quality (GAME_RENDER_QUALITY_FULL, _HALF or _AUTO, see
// render_quality.h; full until set), and whether the scene is drawn at half
// size now.
void game_render_set_quality(uint8_t mode);
bool game_render_half_size(void);

// Scene style switches the game and its debug tools set.
void game_render_set_shadows(bool on);
// The world debug lines over the scene (track, rails band, bounds, footprints).
void game_render_set_debug_overlay(bool on);
// Development override of a material preset (0 matte, 1 glass, 2 paint):
// `value` replaces it, null restores the built-in preset.
void game_render_set_preset_override(uint32_t preset, const float* value);
