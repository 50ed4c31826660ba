// Ranks: kill counting into "t.rank" experience and rank commands.
#include "game/systems/ranks.h"

#include <string.h>

#include "game/systems/choices.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"

namespace {
// Turns kills into experience and rank levels into choices. kills_credited and rank_level_seen
// remember how far each has been handed on, so repeated calls add nothing twice.
int32_t rank_track(void) { return progression_find_track(UPGRADE_RANK_TRACK); }
}  // namespace

void ranks_add_kills(GameplayRuntime* rt, int32_t count) {
  if (count <= 0) return;
  // Added in 64 bits so that the sum can't overflow before it is limited.
  int64_t kills = (int64_t)rt->ranks.kills + count;
  rt->ranks.kills = kills > 2000000000 ? 2000000000 : (int32_t)kills;
}

bool ranks_experience_from_kills(GameplayRuntime* rt) {
  if (rt->ranks.kills <= rt->kills_credited) return false;
  int64_t delta = (int64_t)rt->ranks.kills - rt->kills_credited;
  progression_add_xp(rank_track(), delta, "progress:kills");
  rt->kills_credited = rt->ranks.kills;
  return true;
}

int32_t ranks_level(void) { return progression_level(rank_track()); }

RankProgress ranks_progress(void) {
  RankProgress r = {};
  int32_t track = rank_track();
  const progression_track_def* def = progression_track(track);
  int32_t level = ranks_level();
  r.rank = level + 1;
  r.maxed = !def || level >= def->max_level;
  if (r.maxed) return r;
  int64_t goal = def->levels[level].xp_threshold;
  int64_t xp = progression_xp(track);
  r.goal = goal > 2000000000 ? 2000000000 : (int32_t)goal;
  r.progress = xp < 0 ? 0 : xp > r.goal ? r.goal : (int32_t)xp;
  return r;
}

bool ranks_commands_from_levels(GameplayRuntime* rt) {
  bool changed = false;
  int32_t level = ranks_level();
  while (rt->ranks.rank_level_seen < level) {
    // Goes up one level at a time, so a jump from 2 to 5 reaches ranks 3, 4 and 5. It advances
    // even when choices_reach_rank returns false, so that rank isn't tried again.
    rt->ranks.rank_level_seen += 1;
    if (choices_reach_rank(rt, rt->ranks.rank_level_seen)) changed = true;
  }
  return changed;
}
