// The four game screens, the back key, the top overlay and the UI pass.
#include "game/screens/screens.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/navigator/navigator.h"
#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/render/material.h"
#include "engine/render/shapes.h"
#include "engine/render/sprite.h"
#include "engine/resource/resource_id.h"
#include "engine/text/font.h"
#include "engine/text/text_renderer.h"
#include "engine/ui/draw/ui_render.h"
#include "engine/window/input.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/records/gameplay_commands.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/systems/wallet.h"
#include "game/save/save.h"
#include "game/screens/away_card.h"
#include "game/screens/coin_flight.h"
#include "game/audio/game_audio.h"
#include "game/diorama/diorama.h"
#include "game/screens/choice_screens.h"
#include "game/screens/hud.h"
#include "game/screens/ladder_modal.h"
#include "game/screens/save_notice.h"
#include "game/screens/mock_ad_model.h"
#include "game/screens/settings_sheet.h"
#include "game/screens/screen_icons.h"
#include "game/screens/tutorial_overlay.h"
#include "game/screens/ui_kit.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/screens/upgrades_panel.h"
#include "game/systems/onboarding.h"

using namespace kit;

namespace {

struct Screens {
  GameApp* app;
  float dt;
  const GameInput* input;  // the frame's input while the navigator updates
  uint64_t frame;
  float time;
  int32_t fb_w, fb_h;
  float scale;
  uint32_t card_cues;  // card sounds asked for by panel changes
  qv_ui_context* ui;  // what the screens were last built into
  bool created;
};
Screens g_screens;

// The interface's resources from screens_ui_init() to screens_ui_shutdown(). The context lives
// inside the memory block, so the block must outlast it.
struct ScreensUi {
  uint8_t* memory;
  qv_ui_context* ctx;
  qv_buffer frame_uniforms;  // "ui_frame_uniforms"
  uint32_t text_material;
  uint32_t sprite_material;
  uint32_t icon_atlas;  // "ui/hud_icons"
  bool sprites;
  bool ready;
};
ScreensUi g_ui;

// >>the screens' callbacks
int ready_at_once(void*) { return 1; }
void game_enter(void*, uint64_t) {}

// Steps the game first and then checks the tutorial gate against the snapshot after the step, so a
// change of tutorial stage takes effect in the same update.
void game_update(void*, float dt) {
  GameApp* app = g_screens.app;
  game_screen_step(app, dt, g_screens.input, game_nav_scene_takes_input(g_screens.input));
  // Outside full play the tutorial keeps the tram ladder (and, except while
  // it asks for the first purchase, the upgrades panel) closed.
  TutorialGate gate = tutorial_gate(&app->sim.snapshot);
  // Mode 4 leaves the screens alone, and mode 3 spares the upgrades panel but not the ladder. A
  // busy navigator just postpones the pop, as the check is repeated on the next update.
  if (gate.mode != 4 && !nav_busy()) {
    uint32_t top = nav_top(nullptr);
    // Without a top screen the empty name matches neither comparison, so nothing is popped.
    const char* name = top == NAV_NO_SCREEN ? "" : nav_screen_name(top);
    if (strcmp(name, "trolley_ladder") == 0 || (gate.mode != 3 && strcmp(name, "upgrades") == 0))
      nav_pop(nullptr);
  }
}

void apply_hud_actions(const HudActions& a) {
  GameplayRuntime* rt = &g_screens.app->sim.runtime;
  if (a.toggle_upgrades) {
    // The tutorial's first purchase keeps the panel open, whatever closes it.
    if (nav_is_shown("upgrades")) {
      if (upgrade_panel_may_close(tutorial_gate(&g_screens.app->sim.snapshot).mode)) nav_pop_to_depth(1, nullptr);
    } else {
      nav_push("upgrades", nullptr, 0, nullptr);
    }
  }
  if (a.toggle_ladder) {
    uint32_t top = nav_top(nullptr);
    if (top != NAV_NO_SCREEN && strcmp(nav_screen_name(top), "trolley_ladder") == 0) nav_pop(nullptr);
    else nav_push("trolley_ladder", nullptr, 0, nullptr);
  }
  if (a.toggle_settings) {
    if (nav_is_shown("settings")) nav_pop_to_depth(1, nullptr);
    else nav_push("settings", nullptr, 0, nullptr);
  }
  if (a.pull_lever) game_screen_pull_lever(g_screens.app);
  GameplayCommand cmd;
  if (a.golden) {
    memset(&cmd, 0, sizeof cmd);
    cmd.kind = GAMEPLAY_CMD_GOLDEN;
    gameplay_command(rt, &cmd);
  }
  if (a.snacks) {
    memset(&cmd, 0, sizeof cmd);
    cmd.kind = GAMEPLAY_CMD_SNACKS;
    gameplay_command(rt, &cmd);
  }
}

void game_draw(void*, qv_ui_context* ui, bool interactive) {
  HudView view;
  hud_view_from_game(g_screens.app, g_screens.fb_w, g_screens.fb_h, g_screens.scale, &view);
  // The toggles of the modals stay live above their own sheets.
  HudFrame frame = {g_screens.time, g_screens.dt, interactive, !nav_busy()};
  HudActions actions = hud_build(ui, &view, &frame);
  apply_hud_actions(actions);
  GameApp* app = g_screens.app;
  TutorialGate gate = tutorial_gate(&app->sim.snapshot);
  // The dilemma call-out also opens the journal, on the offered choice.
  if (actions.open_journal && gate.mode == 4 && !choice_screens_shown())
    choice_screens_open_journal(app->sim.snapshot.offered_choice);
  // What the time away earned, once the game is loaded: over the HUD, with
  // the choices waiting behind it.
  bool away_allowed = gate.full_play && !nav_modal_open() && !choice_screens_shown();
  AwayCardView away = {away_allowed ? app->sim.snapshot.away_offer_coins : 0, app->sim.snapshot.away_offer_seconds};
  AwayCardFrame af = {interactive, g_screens.dt};
  if (away_card_build(ui, &away, &af)) {
    GameplayCommand take = gameplay_cmd_take_away_earnings();
    if (gameplay_command(&app->sim.runtime, &take)) away_card_flight_start(ui);
  }
  ChoiceScreensFrame cf = {interactive, g_screens.dt, g_screens.time, gate.mode == 4,
                           nav_modal_open() || away_card_shown()};
  choice_screens_build(ui, app, &cf);
  // The tutorial shows on the game's own screen: over the upgrades panel of
  // its first purchase it would point at the sticker that closes nothing.
  if (!nav_modal_open()) tutorial_overlay_build(ui, app, &view, g_screens.dt);
}

void open_journal_hook(void*, int32_t offered_choice) { choice_screens_open_journal(offered_choice); }

void settings_draw(void*, qv_ui_context* ui, bool interactive) {
  SettingsSheetResult r = settings_sheet_build(ui, interactive);
  // The reset does not wait for the navigator, unlike the pop below; both can follow from one
  // build.
  if (r.reset) game_save_request_new_game("settings");
  if (r.close && !nav_busy()) nav_pop(nullptr);
}

void upgrades_draw(void*, qv_ui_context* ui, bool interactive) {
  UpgradesPanelFrame f = {interactive, g_screens.dt, g_screens.time, tutorial_gate(&g_screens.app->sim.snapshot).mode};
  if (upgrades_panel_build(ui, g_screens.app, &f) && !nav_busy()) nav_pop(nullptr);
}
// Runs on leaving by whatever route, so the panel's leftovers do not reappear at the next opening.
void upgrades_leave(void*) { upgrades_panel_forget(); }
void ladder_draw(void*, qv_ui_context* ui, bool interactive) {
  LadderModalFrame f = {interactive, g_screens.dt};
  if (ladder_modal_build(ui, g_screens.app, &f) && !nav_busy()) nav_pop(nullptr);
}
// Also withdraws the diorama request, as the modal is no longer built to renew it.
void ladder_leave(void*) {
  ladder_modal_forget();
  diorama_request_clear();
}

// Filled by position: ready, enter, leave, update, draw, then two slots unused here. A handler put
// in the wrong slot may still compile where the signatures match.
const NavCallbacks kGameCallbacks = {ready_at_once, game_enter, nullptr, game_update, game_draw, nullptr, nullptr};
const NavCallbacks kSettingsCallbacks = {ready_at_once, nullptr, nullptr, nullptr, settings_draw, nullptr, nullptr};
const NavCallbacks kUpgradesCallbacks = {ready_at_once, nullptr, upgrades_leave, nullptr, upgrades_draw, nullptr, nullptr};
const NavCallbacks kLadderCallbacks = {ready_at_once, nullptr, ladder_leave, nullptr, ladder_draw, nullptr, nullptr};

// The open panels and overlays as the audio state bits: the sheets 1-4,
// the choice overlays above them (8-64), the welcome-back card 128.
uint32_t open_panels(void) {
  uint32_t bits = (nav_is_shown("settings") ? 1u : 0u) | (nav_is_shown("upgrades") ? 2u : 0u) |
                  (nav_is_shown("trolley_ladder") ? 4u : 0u) | (away_card_shown() ? 128u : 0u);
  return bits | choice_screens_open_set() << 3;
}

void hooks_update(void*, GameApp* app, float dt, const GameInput* input) {
  g_screens.app = app;
  g_screens.input = input;
  nav_process(++g_screens.frame, dt);
  nav_update(dt);
  g_screens.input = nullptr;
  // The card sound whenever a panel or an overlay opens or closes.
  uint32_t bits = open_panels();
  if (bits != app->sim.audio_bits) {
    app->sim.audio_bits = bits;
    g_screens.card_cues += 1;
    game_audio_play_card_sound(false);
  }
}

bool scene_hook(void*, const GameInput* input) { return game_nav_scene_takes_input(input); }

// >>the top overlay: the wallet counter and the coins flying to it
// Above the HUD (60 at most), below the tutorial (149) and every sheet (200).
const int16_t kFlyingCoinZ = 100;
void top_overlay(qv_ui_context* ui, GameApp* app) {
  const GameplayView& v = app->sim.snapshot;
  TutorialGate gate = tutorial_gate(&v);
  if (!(gate.full_play || app->world.tram_running || v.onboarding_step >= 2 || v.onboarding_done)) return;
  qv_layout_dims size = qv_ui_layout_size(ui);
  float w = hud_sticker_width(size.width, size.height);
  qv_ui_style s = floating(12, 8, w, 0.425f * w, 900);
  qv_ui_open(ui, nullptr, qv_ui_id("hud/coin_top"), &s, nullptr, false, nullptr);
  qv_ui_style card = sticker(w, 0.425f * w);
  card.use_variants = false;
  card.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  card.align_x = QV_LAYOUT_ALIGN_START;
  card.padding = {(uint16_t)(0.07f * w), 6, 4, 4};
  card.gap = 8;
  qv_ui_open(ui, nullptr, 0, &card, nullptr, false, nullptr);
  hud_icon(ui, qv_ui_id("hud/coin_top/icon"), HUD_ICON_COIN, 0.26f * w);
  label(ui, format_display_number(wallet_balance(&app->sim)), text(0.15f * w, kInk, FONT_MONO));
  qv_ui_close(ui);
  qv_ui_close(ui);
  choice_screens_build_close(ui, !nav_busy());

  qv_layout_rect r;
  float tx = 12 + 0.1625f * w, ty = 8 + 0.2125f * w;
  if (qv_ui_element_rect(ui, qv_ui_id("hud/coin_top"), &r) && r.width > 0) {
    tx = r.x + 0.15294118f * r.width;
    ty = r.y + 0.5f * r.height;
  }
  const CoinBursts& bursts = app->sim.bursts;
  for (uint32_t b = 0; b < COIN_BURST_CAP; ++b) {
    const CoinBurst& cb = bursts.burst[b];
    if (!cb.active || cb.coins <= 0) continue;
    uint32_t n = (uint32_t)cb.coins;
    for (uint32_t k = 0; k < n && k < 20; ++k) {
      float ex, ey, ez, px, py;
      coin_burst_end(cb.id, k, n, cb.x, cb.z, &ex, &ey, &ez);
      if (!game_view_ground_to_pointer(&app->view, g_screens.fb_w, g_screens.fb_h, ex, ez, &px, &py)) continue;
      // The height above the ground, at about 40 units a metre on screen.
      CoinFlight c = coin_flight(cb.id, k, n, cb.age, px / g_screens.scale, py / g_screens.scale - 40.0f * ey, tx,
                                 ty, w);
      if (!c.shown) continue;
      // The game's coin token, above the scene and the HUD but beneath any
      // open card or sheet.
      hud_flying_coin(ui, qv_ui_id_indexed("death_reward/coin", b * 20 + k), &c, kFlyingCoinZ);
    }
  }
  away_card_flight_build(ui, tx, ty, w, g_screens.dt, kFlyingCoinZ);
}

bool key_query(int key, void*) { return qv_input_key_pressed(key); }

// The interface's projection block, "ui_frame_uniforms".
qv_buffer make_frame_uniforms() {
  qv_buffer_desc u = {};
  u.type = QV_BUFFER_UNIFORM;
  u.usage = QV_USAGE_DYNAMIC;
  u.size = 256;
  u.label = "ui_frame_uniforms";
  return qv_gfx_make_buffer(&u);
}

// The HUD can draw: its buffer and text material, and with sprites the
// icon material and atlas.
bool hud_ready_hook(void*) {
  const qv_material* text = qv_material_get(g_ui.text_material);
  if (!g_ui.ready || !text || !text->ready) return false;
  if (!g_ui.sprites) return true;
  const qv_material* sprite = qv_material_get(g_ui.sprite_material);
  return sprite && sprite->ready && qv_resource_is_active(g_ui.icon_atlas);
}

}  // namespace

// >>navigator
void game_nav_init(GameApp* app) {
  static const NavScreen registry[4] = {
      {.name = "game", .modal = 0, .keep_prepared = 1, .updates_underneath = 0, .payload_size = 0, .context = nullptr,
       .callbacks = &kGameCallbacks},
      {.name = "settings", .modal = 1, .keep_prepared = 0, .updates_underneath = 1, .payload_size = 0,
       .context = nullptr, .callbacks = &kSettingsCallbacks},
      {.name = "upgrades", .modal = 1, .keep_prepared = 0, .updates_underneath = 1, .payload_size = 0,
       .context = nullptr, .callbacks = &kUpgradesCallbacks},
      {.name = "trolley_ladder", .modal = 1, .keep_prepared = 0, .updates_underneath = 1, .payload_size = 0,
       .context = nullptr, .callbacks = &kLadderCallbacks},
  };
  g_screens.app = app;
  nav_create(registry, 4);
  if (nav_start("game", nullptr, 0) == 0) qv_fatal("game_nav_init", "the root screen \"game\" did not start");
  // The start completes at once: every screen is ready immediately.
  nav_process(++g_screens.frame, 0.0f);
  app->screens.scene_takes_input = scene_hook;
  app->screens.open_choice_journal = open_journal_hook;
  app->screens.hud_ready = hud_ready_hook;
  choice_screens_reset();
  tutorial_overlay_reset();
  away_card_reset();
  app->screens.user = nullptr;
  g_screens.created = true;
  hud_reset();
}

// Destroys the navigator if it still exists and clears the shared state, including the game
// pointer, so game_nav_init() has to run again before further use.
void game_nav_shutdown(void) {
  if (g_screens.created && nav_created()) nav_destroy();
  hud_reset();
  uint64_t frame = g_screens.frame;
  memset(&g_screens, 0, sizeof g_screens);
  g_screens.frame = frame;  // the navigator's frame counter never goes back
}

uint32_t screens_card_sound_cues(void) { return g_screens.card_cues; }

GameNavigatorHooks game_nav_hooks(void) { return GameNavigatorHooks{hooks_update, nullptr}; }

void game_nav_back(void) {
  if (!g_screens.created || nav_busy()) return;
  // The advertisement above every screen is answered by its own buttons.
  if (mock_ad_modal().shown) return;
  if (nav_modal_open()) {
    // The tutorial's first purchase keeps the upgrades panel open.
    if (nav_is_shown("upgrades") && !upgrade_panel_may_close(tutorial_gate(&g_screens.app->sim.snapshot).mode)) return;
    nav_pop_to_depth(1, nullptr);
    return;
  }
  if (away_card_back()) return;
  if (choice_screens_back()) return;
  nav_push("settings", nullptr, 0, nullptr);
}

void game_nav_open_settings(void) {
  if (g_screens.created && !nav_is_shown("settings")) nav_push("settings", nullptr, 0, nullptr);
}

bool game_nav_scene_takes_input(const GameInput* input) {
  if (!g_screens.created || nav_busy()) return false;
  uint32_t top = nav_top(nullptr);
  if (top == NAV_NO_SCREEN || strcmp(nav_screen_name(top), "game") != 0) return false;
  if (choice_screens_shown() || away_card_shown()) return false;
  // A pointer over an interface element belongs to the interface: where it
  // is this frame, so that a tap on a button never reaches the scene too.
  if (g_screens.ui && input) {
    for (const GameInputPointer& p : input->pointer)
      if (p.active && qv_ui_target_at(g_screens.ui, p.x, p.y) != 0) return false;
  }
  return true;
}

// >>the UI pass
void screens_reference_size(uint32_t w, uint32_t h, float* rw, float* rh) {
  // Portrait is tested before the width, so 720 x 1280 uses 480 x 854 although it is narrower than
  // 960. A square counts as landscape: 900 x 900 uses 800 x 450.
  if (w == 0 || h == 0) {
    *rw = 1280;
    *rh = 720;
  } else if (w < h) {
    *rw = 480;
    *rh = 854;
  } else if (w < 960) {
    *rw = 800;
    *rh = 450;
  } else {
    *rw = 1280;
    *rh = 720;
  }
}

// Takes the smaller of the two ratios, so the whole reference area fits and the other axis gains
// units. 1920 x 1200 gives the scale 1.5 and a layout of 1280 x 800.
float screens_ui_scale(uint32_t w, uint32_t h, float* lw, float* lh) {
  float rw, rh;
  screens_reference_size(w, h, &rw, &rh);
  if (w == 0 || h == 0) {
    *lw = rw;
    *lh = rh;
    // An empty framebuffer would give a scale of zero and then a division by it.
    return 1.0f;
  }
  float s = fminf((float)w / rw, (float)h / rh);
  *lw = (float)w / s;
  *lh = (float)h / s;
  return s;
}

bool screens_ui_init(void) {
  qv_ui_init();
  qv_ui_config cfg = qv_ui_game_config();
  size_t bytes = qv_ui_memory_size(&cfg);
  g_ui.memory = (uint8_t*)calloc(1, bytes);
  if (!g_ui.memory) {
    qv_log(QV_LOG_ERROR, "ui", "no memory for the interface (%zu bytes)", bytes);
    return false;
  }
  g_ui.ctx = qv_ui_create(g_ui.memory, bytes, &cfg);
  qv_ui_set_key_query(g_ui.ctx, key_query, nullptr);
  g_ui.frame_uniforms = make_frame_uniforms();
  qv_material_desc d = {};
  d.vertex_shader = qv_resource_id("assets/shaders/slug_text.vert");
  d.fragment_shader = qv_resource_id("assets/shaders/slug_text.frag");
  d.uniforms[0] = {"u_alpha_cutoff", {1.0f / 255.0f, 0, 0, 0}};
  d.uniform_count = 1;
  d.blend_mode = QV_MATERIAL_BLEND_ALPHA;
  d.label = "ui_text";
  g_ui.text_material = qv_material_create(&d);
  qv_resource_request(d.vertex_shader, QV_RESOURCE_SHADER);
  qv_resource_request(d.fragment_shader, QV_RESOURCE_SHADER);
  // Interface images: the HUD's icon atlas and its material.
  qv_material_desc sd = {};
  sd.vertex_shader = qv_resource_id("assets/shaders/ui_sprite.vert");
  sd.fragment_shader = qv_resource_id("assets/shaders/ui_sprite.frag");
  sd.textures[0] = {"u_page", 0, qv_sampler{0}};
  sd.texture_count = 1;
  sd.blend_mode = QV_MATERIAL_BLEND_ALPHA;
  sd.label = "ui_sprite";
  g_ui.sprite_material = qv_material_create(&sd);
  qv_resource_request(sd.vertex_shader, QV_RESOURCE_SHADER);
  qv_resource_request(sd.fragment_shader, QV_RESOURCE_SHADER);
  g_ui.icon_atlas = qv_resource_request(qv_resource_id("ui/hud_icons"), QV_RESOURCE_ATLAS);
  hud_set_icon_atlas(g_ui.icon_atlas);
  screen_icons_set_atlas(qv_resource_request(qv_resource_id("ui/screen_icons"), QV_RESOURCE_ATLAS));
  g_ui.sprites = qv_sprite_renderer_init(nullptr) == QV_SPRITE_RENDERER_OK;
  if (!g_ui.sprites) qv_log(QV_LOG_WARN, "ui", "the sprite renderer did not start: icons are not drawn");
  qv_ui_set_materials(g_ui.ctx, g_ui.sprites ? g_ui.sprite_material : 0, g_ui.text_material);
  if (!qv_shapes_init()) qv_log(QV_LOG_WARN, "ui", "the shape renderer did not start: panels are not drawn");
  g_ui.ready = g_ui.frame_uniforms.id != 0;
  return g_ui.ready;
}

void screens_ui_restore(void) {
  if (!g_ui.ctx) return;
  if (g_ui.frame_uniforms.id) qv_gfx_destroy_buffer(g_ui.frame_uniforms);
  g_ui.frame_uniforms = make_frame_uniforms();
  g_ui.ready = g_ui.frame_uniforms.id != 0;
  if (g_ui.sprites) g_ui.sprites = qv_sprite_renderer_restore() == QV_SPRITE_RENDERER_OK;
  if (!g_ui.sprites) {
    qv_log(QV_LOG_WARN, "ui", "the sprite renderer did not come back: icons are not drawn");
    qv_ui_set_materials(g_ui.ctx, 0, g_ui.text_material);
  }
}

// The context goes first and its memory last. The guards allow for an initialisation that stopped
// halfway, and the icon handles are reset so that no later draw uses them.
void screens_ui_shutdown(void) {
  if (g_ui.ctx) qv_ui_destroy(g_ui.ctx);
  qv_shapes_shutdown();
  if (g_ui.frame_uniforms.id) qv_gfx_destroy_buffer(g_ui.frame_uniforms);
  if (g_ui.text_material) qv_material_destroy(g_ui.text_material);
  if (g_ui.sprite_material) qv_material_destroy(g_ui.sprite_material);
  if (g_ui.sprites) qv_sprite_renderer_shutdown();
  hud_set_icon_atlas(0);
  screen_icons_set_atlas(0);
  qv_ui_shutdown();
  free(g_ui.memory);
  // Clears ready and the context pointer, which makes screens_ui_pass(), screens_set_fonts() and
  // screens_element_center() return early.
  memset(&g_ui, 0, sizeof g_ui);
}

qv_ui_context* screens_ui(void) { return g_ui.ctx; }

void screens_set_fonts(const uint32_t fonts[3]) {
  if (!g_ui.ctx) return;
  qv_ui_font_api api = qv_ui_font_api_default();
  qv_ui_set_fonts(g_ui.ctx, fonts, 3, &api);
}

namespace {

// The frame's interface, for the framebuffer size and scale already set.
void build(qv_ui_context* ui, GameApp* app, float time) {
  // The screens that show the diorama ask for it again every frame.
  diorama_request_clear();
  if (time > g_screens.time) g_screens.dt = time - g_screens.time;
  g_screens.app = app;
  g_screens.time = time;
  g_screens.ui = ui;
  if (g_screens.created) nav_draw(ui);
  top_overlay(ui, app);
  save_notice_build(ui, game_save_notice());
  // The platform's advertisement covers whatever the game shows, the
  // tutorial and the modal screens too: a request the game makes must be
  // answerable wherever it is.
  mock_ad_modal_build(ui, !nav_busy());
  nav_input_gate(ui);
}

}  // namespace

void screens_build(qv_ui_context* ui, GameApp* app, float time) {
  // Built without the UI pass (tests): the layout is the framebuffer.
  qv_layout_dims size = qv_ui_layout_size(ui);
  g_screens.fb_w = (int32_t)size.width;
  g_screens.fb_h = (int32_t)size.height;
  g_screens.scale = 1.0f;
  build(ui, app, time);
}

void screens_ui_pass(GameApp* app, const ScreensUiDesc* desc) {
  if (!g_ui.ready || !app->started || !g_screens.created) return;
  float lw, lh;
  float s = screens_ui_scale(desc->framebuffer_width, desc->framebuffer_height, &lw, &lh);
  g_screens.fb_w = (int32_t)desc->framebuffer_width;
  g_screens.fb_h = (int32_t)desc->framebuffer_height;
  g_screens.scale = s;
  qv_font_update();
  qv_pointer pointers[QV_UI_MAX_POINTERS];
  memcpy(pointers, qv_input_pointers(), sizeof pointers);
  qv_ui_set_viewport(g_ui.ctx, 0, 0, (float)desc->framebuffer_width, (float)desc->framebuffer_height);
  qv_ui_begin(g_ui.ctx, lw, lh, desc->dt, pointers, QV_UI_MAX_POINTERS);
  build(g_ui.ctx, app, desc->time);
  qv_ui_end(g_ui.ctx);
  if (desc->layout_only) return;
  qv_ui_render_desc rd = {};
  rd.width = (int32_t)desc->framebuffer_width;
  rd.height = (int32_t)desc->framebuffer_height;
  rd.framebuffer_height = (int32_t)desc->framebuffer_height;
  rd.globals = g_ui.frame_uniforms;
  qv_ui_render(g_ui.ctx, &rd);
}

// Finds an element by its id string in the latest layout. It returns false, leaving x and y
// untouched, before the first frame or when the element has no rectangle.
bool screens_element_center(const char* id, float* x, float* y) {
  if (!g_ui.ctx || qv_ui_frame(g_ui.ctx) == 0) return false;
  qv_layout_rect r;
  if (!qv_ui_element_rect(g_ui.ctx, qv_ui_id(id), &r)) return false;
  // Falls back to 1 before a pass has stored a scale. At 1.5, an element at x 100 and 50 wide has
  // its centre at 187.5.
  float s = g_screens.scale > 0 ? g_screens.scale : 1.0f;
  // Layout units to window pixels (the framebuffer is the window here).
  *x = (r.x + r.width / 2) * s;
  *y = (r.y + r.height / 2) * s;
  return true;
}
