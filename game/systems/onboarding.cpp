// Onboarding: tutorial commands, step actions, the gate, seeding, load rules.
#include "game/systems/onboarding.h"

#include <math.h>
#include <string.h>

#include "game/records/gameplay_commands.h"
#include "game/systems/wallet.h"
#include "game/systems/boss.h"
#include "game/systems/crowd.h"
#include "game/systems/track.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/doc_gameplay_onboarding.h"
#include "game/state/progression.h"

namespace {

// Runs the tutorial as a state machine kept in rt->onboarding. onboarding_step_actions looks in
// the world for what the current step waits for and sends the matching command; onboarding_command
// checks it against the step and moves on, so a command that comes at the wrong step changes
// nothing. The last step ends through the shop's purchase command, and both that and a skip go
// through finish, which marks the tutorial done and then asks for the boss. The seeded people are
// recognised by role and cohort, and tutorial_gate works from the view alone.
bool finish(GameplayRuntime* rt) {
  rt->onboarding.done = true;
  rt->onboarding.step = ONBOARDING_STEP_DONE;
  boss_spawn_current(rt);
  return true;
}

// The scan offers the same tied people again on every tick, so an id already stored must be
// refused. With ids 7, 7, 9, 4 the second 7 returns false, and 4 makes the count 3 and moves on to
// the lever step.
bool count_resident(GameplayOnboarding& o, uint64_t id) {
  for (int32_t k = 0; k < o.counted_count; ++k) {
    if (o.counted[k] == id) return false;
  }
  if (o.counted_count >= ONBOARDING_COUNT_GOAL) return false;
  o.counted[o.counted_count++] = id;
  o.progress = o.counted_count;
  if (o.counted_count == ONBOARDING_COUNT_GOAL) o.step = ONBOARDING_STEP_LEVER;
  return true;
}

}  // namespace

bool onboarding_command(GameplayRuntime* rt, const GameplayCommand* cmd) {
  GameplayOnboarding& o = rt->onboarding;
  if (o.done) return false;
  switch (cmd->kind) {
    case GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT:
      // Id 0 is refused so that it can't use up one of the three places.
      if (o.step != ONBOARDING_STEP_PLACE || cmd->id0 == 0) return false;
      return count_resident(o, cmd->id0);
    case GAMEPLAY_CMD_ONBOARDING_LEVER:
      if (o.step != ONBOARDING_STEP_LEVER) return false;
      o.step = ONBOARDING_STEP_RUN_OVER;
      return true;
    case GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE:
      if (cmd->i0 != 1 || o.step != ONBOARDING_STEP_RUN_OVER) return false;
      o.step = ONBOARDING_STEP_UPGRADE;
      // progress still holds the 3 from counting residents, so it is cleared for the new step.
      o.progress = 0;
      return true;
    case GAMEPLAY_CMD_ONBOARDING_UPGRADE:
      if (o.step != ONBOARDING_STEP_UPGRADE) return false;
      return finish(rt);
    case GAMEPLAY_CMD_ONBOARDING_SKIP:
      o.progress = 0;
      return finish(rt);
    default: return false;
  }
}

bool onboarding_step_actions(GameplayRuntime* rt, GameWorld* world) {
  GameplayOnboarding& o = rt->onboarding;
  if (o.done) return false;
  bool changed = false;
  switch (o.step) {
    case ONBOARDING_STEP_PLACE: {
      const CrowdPeople& p = world->people;
      // The step is tested again on each pass because the third counted person moves it to the
      // lever step inside the loop.
      for (int32_t i = 0; i < world->person_count && o.step == ONBOARDING_STEP_PLACE; ++i) {
        // Seeded tutorial people are tied too, but with PROVENANCE_TUTORIAL, so only people the
        // player placed count.
        if (p.phase[i] != PHASE_TIED || p.provenance[i] != PROVENANCE_PLAYER) continue;
        GameplayCommand cmd = gameplay_cmd_onboarding_count_resident(p.stable_id[i]);
        if (onboarding_command(rt, &cmd)) changed = true;
      }
      break;
    }
    case ONBOARDING_STEP_LEVER:
      if (world->tram_running) {
        GameplayCommand cmd = gameplay_cmd_onboarding_lever();
        changed = onboarding_command(rt, &cmd);
      }
      break;
    case ONBOARDING_STEP_RUN_OVER:
      // None alive is also true when none were seeded, so this step relies on tutorial_seed having
      // run before it.
      if (onboarding_seeded_alive(world, TUTORIAL_COHORT) == 0) {
        GameplayCommand cmd = gameplay_cmd_onboarding_seeded_gone(1);
        changed = onboarding_command(rt, &cmd);
      }
      break;
    case ONBOARDING_STEP_UPGRADE: {
      // The first purchase is always affordable: top the wallet up to the
      // price of the next level.
      const progression_track_def* t = progression_track(progression_find_track(ONBOARDING_FIRST_UPGRADE));
      int32_t level = progression_level(progression_find_track(ONBOARDING_FIRST_UPGRADE));
      if (!t || !rt->sim || level >= t->max_level) break;
      // The current level is the index of the next level's row, so the max_level test above has to
      // come first.
      const progression_level_row& row = t->levels[level];
      for (int32_t c = 0; c < row.cost_count; ++c) {
        if (strcmp(row.costs[c].def, GAMEPLAY_COIN_ITEM) != 0) continue;  // the wallet holds coins only
        int64_t have = wallet_balance(rt->sim);
        // Only the shortfall is given: with a price of 35 and 20 coins the gift is 15. Once the
        // balance covers the price, nothing more is credited.
        if (have < row.costs[c].amount) {
          wallet_credit(rt->sim, row.costs[c].amount - have, ONBOARDING_GIFT_REASON);
          changed = true;
        }
      }
      break;
    }
    default: break;
  }
  return changed;
}

TutorialGate tutorial_gate(const GameplayView* view) {
  TutorialGate g;
  memset(&g, 0, sizeof g);
  // A null view counts as a fresh tutorial: step 0, not done, first interaction pending, which
  // gives mode 1 with dragging allowed.
  g.first_interaction_pending = view ? !view->first_interaction : true;
  int32_t step = view ? view->onboarding_step : 0;
  bool done = view ? view->onboarding_done : false;
  if (done || step == ONBOARDING_STEP_DONE) {
    g.mode = 4;
    g.drag_people = g.lever = g.upgrades = g.full_play = true;
  } else if (step == ONBOARDING_STEP_PLACE) {
    g.mode = 1;
    g.drag_people = true;
  } else if (step == ONBOARDING_STEP_LEVER) {
    g.mode = 2;
    g.lever = true;
  } else if (step == ONBOARDING_STEP_UPGRADE) {
    g.mode = 3;
    g.upgrades = true;
  } else {
    // The run-over step lands here: no permission is given while the tram does its work.
    g.mode = 0;
  }
  return g;
}

int32_t onboarding_seeded_alive(const GameWorld* world, int32_t cohort) {
  const CrowdPeople& p = world->people;
  int32_t n = 0;
  for (int32_t i = 0; i < world->person_count; ++i) {
    if (p.tutorial_role[i] == TUTORIAL_ROLE_SEEDED && p.tutorial_cohort_id[i] == cohort && crowd_alive(world, i)) n++;
  }
  return n;
}

int32_t tutorial_seed(GameWorld* world, int32_t cohort, int32_t count) {
  CrowdPeople& p = world->people;
  int32_t have = onboarding_seeded_alive(world, cohort);
  int32_t seeded = 0;
  // Takes people already in the world instead of creating them, so fewer than count may result
  // when too few are free.
  for (int32_t i = 0; i < world->person_count && have < count; ++i) {
    if (!crowd_alive(world, i) || p.queue_index[i] >= 0 || p.tutorial_role[i] != TUTORIAL_ROLE_NONE) continue;
    uint8_t ph = p.phase[i];
    if (ph == PHASE_QUEUED || ph == PHASE_TO_QUEUE || ph == PHASE_MILLING || ph == PHASE_CARRIED) continue;
    // Spreads the places evenly about angle pi, where x is 0 and z is -4.6. For a count of 7 the
    // offsets run from -0.48 to 0.48 radians in steps of 0.16.
    float theta = 3.14159265358979323846f + 0.16f * ((float)have - (float)(count - 1) * 0.5f);
    float x, z;
    track_point(theta, &x, &z);
    crowd_tie_at(world, i, x, z, PROVENANCE_TUTORIAL);
    p.tutorial_role[i] = TUTORIAL_ROLE_SEEDED;
    p.tutorial_cohort_id[i] = cohort;
    have += 1;
    seeded += 1;
  }
  return seeded;
}

void onboarding_after_documents(GameplayRuntime* rt, GameWorld* world) {
  const GameplayOnboarding& o = rt->onboarding;
  if (!o.done && o.step <= ONBOARDING_STEP_LEVER) tutorial_seed(world, TUTORIAL_COHORT, TUTORIAL_SEEDED_COUNT);
  if (o.done && !rt->boss.alive) boss_spawn_current(rt);  // refused when the act's boss fell
}

bool onboarding_document_requires_restart(void) {
  const gameplay_onboarding_state* doc = gameplay_onboarding_live();
  if (doc->done) return false;
  // Tested after done, so a finished tutorial of an older revision is left alone, while an
  // unfinished one restarts even from the upgrade step.
  if (doc->tutorial_revision < ONBOARDING_REVISION) return true;  // migrated to step 0
  return doc->step <= ONBOARDING_STEP_RUN_OVER;
}
