// The HUD: the main game screen's interface over the scene - money and
// population, the settings, upgrades and tram stickers, the ability dock,
// the lever prompt and gauge, the boss bar, the rank call-out and the
// boss-victory banner. It reads a HudView snapshot and never changes game
// state: hud_build reports what was clicked and the screens carry it out
// (navigation, gameplay commands).
//
// Presentation state kept here between frames: the boss bar's displayed
// fraction and the lever prompt's hover flag (hud_reset clears them).
#pragma once

#include <stdint.h>

#include "engine/ui/ui.h"
#include "game/screens/coin_flight.h"

struct GameApp;

typedef struct HudAbility {
  bool owned, ready, active, cooling;
  float remaining;  // seconds of the running phase (active or cooling)
  float fraction;   // remaining / its full length, 0 ... 1
  // The tooltip's numbers: golden's reward factor, duration and cooldown;
  // chips' lure radius, duration, cooldown; soda's spawn, cap and walk
  // factors, duration, cooldown.
  float numbers[5];
  uint32_t number_count;
} HudAbility;

typedef struct HudView {
  int64_t money;
  int32_t population, population_cap;
  int32_t hint_timer, hint_number;  // frames left, 0 gates / 1 stop sign
  HudAbility golden, snacks;
  int32_t snacks_kind;  // SNACKS_MODE_SODA: soda, otherwise chips
  bool ladder_available;
  float lever_charge;  // 0 ... 1 and above while overcharged
  float lever_speed;   // speed multiplier
  bool lever_prompt;
  float lever_x, lever_y;  // layout units; negative: not projected
  // The rails' near edge above the lever (layout units; negative: not
  // projected): the lever's sign keeps below it.
  float track_front_y;
  // The tutorial's drag: from the pavement inside the loop to the rails in
  // front of it, layout units; negative: not projected.
  float drag_from_x, drag_from_y, drag_to_x, drag_to_y;
  bool boss_present;
  int32_t boss_hp, boss_hp_max;
  float boss_x, boss_y;  // layout units; negative: not projected
  int32_t rank, rank_progress, rank_goal;
  bool rank_maxed;
  bool choice_waiting;  // the offered choice waits undecided, its card not shown
  float rank_x, rank_y;  // layout units; negative: not projected
  bool boss_transition;
  float boss_transition_time;
  bool can_upgrades;  // the tutorial lets the upgrades button act
  bool full_play;     // every HUD button acts
  bool coin_top_shown;  // the top overlay shows the balance
  bool upgrades_open, settings_open, ladder_open;
} HudView;

typedef struct HudFrame {
  float time;        // seconds, for breathing, shakes and flames
  float dt;
  bool interactive;  // false while a modal, the tutorial or a request owns input
  bool toggles;      // the screen toggles act (no request pending), also over their own modal
} HudFrame;

typedef struct HudActions {
  bool toggle_upgrades, toggle_ladder, toggle_settings;
  bool golden, snacks;  // activate the ability
  bool open_journal;    // the dilemma call-out: the choice journal
  bool pull_lever;      // the lever's sign, which acts as the lever
} HudActions;

// The HUD's snapshot of the game for a framebuffer of `fb_w` x `fb_h`
// pixels shown as a layout `scale` pixels per unit.
void hud_view_from_game(const struct GameApp* app, int32_t fb_w, int32_t fb_h, float scale, HudView* out);

// The icons of the game pack's "ui/hud_icons" atlas, by name. Until the
// atlas is active (and in tests without one) the HUD draws its stand-ins
// from shapes.
typedef enum HudIcon {
  HUD_ICON_COIN, HUD_ICON_POPULATION, HUD_ICON_GEAR, HUD_ICON_UPGRADES, HUD_ICON_TRAM,
  HUD_ICON_GOLDEN, HUD_ICON_SNACKS, HUD_ICON_FLAME, HUD_ICON_BOSS, HUD_ICON_RANK, HUD_ICON_COUNT
} HudIcon;
// The atlas resource handle (0: none); regions are looked up by name.
void hud_set_icon_atlas(uint32_t atlas);
// An icon element of `size` units; false when only the stand-in could be drawn.
bool hud_icon(qv_ui_context* ui, uint32_t id, HudIcon icon, float size);
// One flying coin (coin_flight.h) as the game's coin token at layer `z`,
// turned and faded as the flight says; the caller skips coins not shown.
void hud_flying_coin(qv_ui_context* ui, uint32_t id, const CoinFlight* coin, int16_t z);

// Builds the HUD inside an open UI frame.
HudActions hud_build(qv_ui_context* ui, const HudView* view, const HudFrame* frame);
void hud_reset(void);

// The values the HUD shows, for tests and the top overlay.
float hud_sticker_width(float layout_w, float layout_h);
// Whole seconds rounded up.
int32_t hud_whole_seconds(float seconds);
// The lever prompt's shake offset at `time` (0 while hovered).
float hud_prompt_shake(float time, bool hovered);
// The boss bar's displayed fraction (1 without a boss).
float hud_boss_display_fraction(void);
