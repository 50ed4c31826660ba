// Ranks: every kill (people, boxes, bosses) is counted; new kills become
// experience on the threshold track "t.rank", and every rank level the track
// reaches hands out one rank command (17), which makes that rank's choice
// pending (choices.h).
//
// Not here: counting kills of people (command 4 in the runtime), the
// threshold level-ups (game/state progression).
// Error policy: nothing fails; kills saturate at 2000000000. Main thread only.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_records.h"

// Adds `count` kills (boxes and bosses; people come through command 4).
void ranks_add_kills(GameplayRuntime* rt, int32_t count);
// kills above kills_credited become "t.rank" experience ("progress:kills").
// True when experience was added.
bool ranks_experience_from_kills(GameplayRuntime* rt);
// Reaches every rank of a "t.rank" level above rank_level_seen (what command
// 17 does, straight into the choices). True when that changed the state.
bool ranks_commands_from_levels(GameplayRuntime* rt);
// The rank level of "t.rank" (screens show it + 1).
int32_t ranks_level(void);

// The rank as the screens show it: level + 1 (1 at the start, 10 at the
// top), the kills counted towards the next rank and how many it needs.
typedef struct RankProgress {
  int32_t rank;
  int32_t progress;  // 0 ... goal
  int32_t goal;      // 0 at the top rank
  bool maxed;
} RankProgress;
RankProgress ranks_progress(void);
