// The HUD's snapshot of the game: the runtime's view, the world's tram,
// lever and boss, the wallet, the tutorial gate, projected into layout units.
#include <math.h>
#include <string.h>

#include "game/navigator/navigator.h"
#include "game/runtime/game_app.h"
#include "game/systems/abilities.h"
#include "game/systems/wallet.h"
#include "game/screens/choice_screens.h"
#include "game/screens/hud.h"
#include "game/systems/onboarding.h"
#include "game/systems/ranks.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"

namespace {

// The caller must zero the struct first: with neither phase running, remaining and fraction are
// not written before the clamp reads fraction. An active phase wins over a cooling one, so cooling
// is reported as false while the ability is active.
void ability(HudAbility* a, bool unlocked, bool active, bool cooling, float active_left, float cooldown_left,
             float duration, float cooldown) {
  a->owned = unlocked;
  a->active = active;
  a->cooling = !active && cooling;
  a->ready = unlocked && !active && !cooling;
  if (active) {
    a->remaining = active_left;
    // Active with 3 s left of 12 gives a fraction of 0.25; a zero length gives 0 instead of a
    // division by zero.
    a->fraction = duration > 0 ? active_left / duration : 0;
  } else if (cooling) {
    a->remaining = cooldown_left;
    a->fraction = cooldown > 0 ? cooldown_left / cooldown : 0;
  }
  // Keeps the fraction within 0 to 1 even if the time left exceeds the full length.
  a->fraction = fminf(1.0f, fmaxf(0.0f, a->fraction));
}

void set_numbers(HudAbility* a, const float* numbers, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) a->numbers[i] = numbers[i];
  a->number_count = count;
}

// The top of a figure's head over its feet at size 1 (metres), the hat's
// brim included.
const float kBossHeadHeight = 1.2f;

// A ground point in layout units, lifted `lift` units up the screen.
void project(const GameApp* app, int32_t fb_w, int32_t fb_h, float scale, float x, float z, float lift, float* ox,
             float* oy) {
  float px, py;
  // The lift is subtracted after dividing by the scale, so it is in layout units whatever the
  // framebuffer size. A pointer y of 300 at scale 1.5 with lift 40 gives 160.
  if (scale > 0 && game_view_ground_to_pointer(&app->view, fb_w, fb_h, x, z, &px, &py)) {
    *ox = px / scale;
    *oy = py / scale - lift;
  } else {
    *ox = *oy = -1.0f;
  }
}

}  // namespace

void hud_view_from_game(const GameApp* app, int32_t fb_w, int32_t fb_h, float scale, HudView* out) {
  memset(out, 0, sizeof *out);
  const GameplayView& v = app->sim.snapshot;
  const GameWorld& w = app->world;
  out->money = wallet_balance(&app->sim);
  out->population = v.population;
  out->population_cap = v.population_cap;
  out->hint_timer = w.hint_timer;
  out->hint_number = w.hint_number;
  ability(&out->golden, v.golden_unlocked, v.golden_active, v.golden_cooling, v.golden_active_left,
          v.golden_cooldown_left, v.golden_duration, v.golden_cooldown);
  // The tooltips' numbers come from the abilities module, which applies them.
  const float golden[3] = {(float)ABILITY_GOLDEN_REWARD_FACTOR, v.golden_duration, v.golden_cooldown};
  set_numbers(&out->golden, golden, 3);
  ability(&out->snacks, v.snacks_unlocked, v.snacks_active, v.snacks_cooling, v.snacks_active_left,
          v.snacks_cooldown_left, v.snacks_duration, v.snacks_cooldown);
  out->snacks_kind = v.snacks_mode;
  if (v.snacks_mode == SNACKS_MODE_SODA) {
    const float soda[5] = {(float)ABILITY_SNACKS_SPAWN_FACTOR, (float)ABILITY_SNACKS_CAP_FACTOR,
                           ABILITY_SNACKS_WALK_FACTOR, v.snacks_duration, v.snacks_cooldown};
    set_numbers(&out->snacks, soda, 5);
  } else {
    const float chips[3] = {ABILITY_SNACKS_LURE_RADIUS, v.snacks_duration, v.snacks_cooldown};
    set_numbers(&out->snacks, chips, 3);
  }
  out->lever_charge = w.lever_energy;
  out->lever_speed = tram_speed_factor(&w) * (w.tuning.tram_speed_mult > 0 ? w.tuning.tram_speed_mult : 1.0f);
  TutorialGate gate = tutorial_gate(&v);
  out->lever_prompt = !w.tram_running && (gate.lever || gate.full_play);
  project(app, fb_w, fb_h, scale, TRAM_LEVER_X, TRAM_LEVER_Z, 40.0f, &out->lever_x, &out->lever_y);
  {
    // The loop's nearest rail point lies straight behind the lever; its
    // outer rail and sleepers reach 0.45 m further out.
    float rx, rz, unused;
    track_point(3.14159265f, &rx, &rz);
    project(app, fb_w, fb_h, scale, TRAM_LEVER_X, rz - 0.45f, 0.0f, &unused, &out->track_front_y);
  }
  // A rail point on the near side, right of the lever (x grows to the
  // screen's left), clear of the tram's stop, and the
  // pavement halfway to the loop's centre behind it.
  float rx, rz;
  track_point(-0.8f * 3.14159265f, &rx, &rz);
  project(app, fb_w, fb_h, scale, rx, rz, 0.0f, &out->drag_to_x, &out->drag_to_y);
  project(app, fb_w, fb_h, scale, 0.5f * rx, 0.5f * (rz + 0.6f) - 0.6f, 0.0f, &out->drag_from_x, &out->drag_from_y);
  out->boss_present = w.boss.alive && w.boss.act >= 0;
  out->boss_hp = w.boss.hp;
  out->boss_hp_max = w.boss.max_hp;
  if (out->boss_present) {
    // The bar rests just over the boss's head, however large the boss and
    // the view: a point at the head's height lies, for this orthographic
    // view, where the ground point cot(e) times that height further back
    // does.
    float e = app->view.elevation_deg * 3.14159265f / 180.0f;
    float head = w.boss.lift + kBossHeadHeight * w.boss.size;
    float back = sinf(e) > 0.05f ? head * cosf(e) / sinf(e) : 0.0f;
    project(app, fb_w, fb_h, scale, w.boss.x, w.boss.z + back, 8.0f, &out->boss_x, &out->boss_y);
  }
  RankProgress rank = ranks_progress();
  out->rank = rank.rank;
  out->rank_progress = rank.progress;
  out->rank_goal = rank.goal;
  out->rank_maxed = rank.maxed;
  out->rank_x = out->rank_y = -1.0f;
  out->choice_waiting = gate.full_play && choice_screens_waiting(&v, nav_modal_open());
  out->boss_transition = app->sim.boss_transition.state == 1;
  out->boss_transition_time = app->sim.boss_transition.time;
  out->can_upgrades = gate.upgrades || gate.full_play;
  out->full_play = gate.full_play;
  out->coin_top_shown = gate.full_play || w.tram_running || v.onboarding_step >= 2 || v.onboarding_done;
  out->upgrades_open = nav_is_shown("upgrades");
  out->settings_open = nav_is_shown("settings");
  out->ladder_open = nav_is_shown("trolley_ladder");
  out->ladder_available = gate.full_play && v.onboarding_done;
}
