// Loot boxes: spawning, tram contact, hits and payouts.
#include "game/systems/boxes.h"

#include <math.h>
#include <string.h>

#include "engine/core/hash.h"
#include "game/events/game_event_names.h"
#include "game/events/game_events.h"
#include "game/systems/abilities.h"
#include "game/systems/act_table.h"
#include "game/systems/population.h"
#include "game/systems/ranks.h"
#include "game/systems/tram.h"

namespace {

// Keeps a fixed array of boxes and takes each one through spawn, contact and removal. Spawning
// turns elapsed time into a budget and pays one unit per box. The tram step reports contact for
// each live box to boxes_command_hit, which applies boxes_hit and queues the rewards. A destroyed
// box is zeroed in place, so a place is free when its live flag is false. Publishing copies the
// boxes that are left into the world.
uint64_t destroyed_type(void) {
  static const uint64_t kType = qv_hash64_str("boxes.destroyed");
  return kType;
}

}  // namespace

GameplayBox* boxes_find(GameplayBoxes* boxes, uint64_t id) {
  // Id 0 means no box: cleared places hold it, and boxes_spawn stops rather than hand it out.
  if (id == 0) return nullptr;
  for (GameplayBox& b : boxes->box) {
    if (b.live && b.id == id) return &b;
  }
  return nullptr;
}

int32_t boxes_count_live(const GameplayBoxes* boxes) {
  int32_t n = 0;
  for (const GameplayBox& b : boxes->box) n += b.live ? 1 : 0;
  return n;
}

void boxes_spawn(GameplayRuntime* rt, double dt, double rate, int32_t max_live, float hp) {
  if (!isfinite(dt) || !(dt > 0.0) || !isfinite(rate) || !(rate > 0.0) || !isfinite(hp) || !(hp > 0.0f)) return;
  GameplayBoxes& bx = rt->boxes;
  // The budget grows even while the live limit blocks spawning, so owed boxes appear as soon as
  // places free up. At rate 0.45 and dt 1 it runs 0.45, 0.90, 1.35, then pays for one box and
  // keeps about 0.35.
  bx.spawn_budget = fmin(1000000.0, bx.spawn_budget + rate * dt);
  int32_t limit = max_live < GAME_BOX_CAP ? max_live : GAME_BOX_CAP;
  int32_t live = boxes_count_live(&bx);
  while (bx.spawn_budget + 1e-9 >= 1.0 && live < limit && bx.next_id != 0) {
    GameplayBox* place = nullptr;
    for (GameplayBox& b : bx.box) {
      if (!b.live) {
        place = &b;
        break;
      }
    }
    if (!place) break;
    place->id = (uint64_t)bx.next_id;
    bx.next_id += 1;
    place->hp = hp;
    double angle = (double)rng_next(rt, kGameplayRngIds[RNG_BOXES]) * (1.0 / 4294967296.0) * 6.283185307179586;
    place->x = (float)(6.48 * sin(angle));
    place->z = (float)(4.32 * cos(angle) - 0.6);
    place->claimed = false;
    place->live = true;
    // The tolerance above lets a budget a hair below 1 pay for a box: the
    // rest must not go negative.
    bx.spawn_budget = fmax(0.0, bx.spawn_budget - 1.0);
    live += 1;
    gameplay_effect_push(rt, EFFECT_BOX_SPAWNED, place->id, 0, 0);
  }
}

void boxes_spawn_step(GameplayRuntime* rt, double dt) {
  int32_t cap = population_cap(rt);  // doubled while snacks crowd the block
  // A tenth of the population cap, rounded down but at least one: 45 allows 4 boxes, 9 still
  // allows 1.
  int32_t max_live = (int32_t)floor(0.1 * (double)cap);
  if (max_live < 1) max_live = 1;
  float hp = (float)act_row(rt->campaign.active_act)->hp[TIER_NORMAL] * 0.1f;
  boxes_spawn(rt, dt, BOXES_RATE, max_live, hp);
}

int32_t boxes_hit(GameplayBoxes* boxes, uint64_t id, bool touching, float damage) {
  GameplayBox* b = boxes_find(boxes, id);
  if (!b) return BOX_HIT_NOTHING;
  // The claimed flag holds for the whole contact, so a pass costs one hit however many steps it
  // lasts. With hp 10 and damage 4, three separate contacts are needed: 6, 2, gone.
  if (!touching) {
    if (!b->claimed) return BOX_HIT_NOTHING;
    b->claimed = false;
    return BOX_HIT_CHANGED;
  }
  if (b->claimed || !isfinite(damage) || !(damage > 0.0f)) return BOX_HIT_NOTHING;
  b->claimed = true;
  if (damage < b->hp) {
    b->hp -= damage;
    return BOX_HIT_CHANGED;
  }
  memset(b, 0, sizeof *b);
  return BOX_HIT_DESTROYED;
}

int64_t boxes_coins(const GameplayRuntime* rt) {
  double coins = (double)rt->params.coin_mult * (double)act_row(rt->campaign.active_act)->coin_multiplier * 25.0 *
                 abilities_golden_reward_factor(rt);
  if (!isfinite(coins) || coins <= 0.0) return 0;
  // The effects carry the amount as uint32_t, so a larger payout is held at its maximum instead of
  // wrapping.
  if (coins > 4294967295.0) return 4294967295LL;
  return (int64_t)nearbyint(coins);  // ties to even: 62.5 pays 62
}

bool boxes_command_hit(GameplayRuntime* rt, uint64_t id, bool touching, float damage) {
  int32_t r = boxes_hit(&rt->boxes, id, touching, damage);
  if (r == BOX_HIT_NOTHING) return false;
  if (r == BOX_HIT_DESTROYED) {
    ranks_add_kills(rt, 1);
    int64_t coins = boxes_coins(rt);
    gameplay_effect_push(rt, EFFECT_BOX_DESTROYED, id, 0, (uint32_t)coins);
    if (coins > 0) gameplay_effect_push(rt, EFFECT_COIN_PAYOUT, id, 3, (uint32_t)coins);
  }
  return true;
}

bool boxes_tram_step(GameplayRuntime* rt, GameWorld* world) {
  if (!tram_active(world)) return false;
  bool changed = false;
  float damage = tram_damage(world);
  for (GameplayBox& b : rt->boxes.box) {
    if (!b.live) continue;
    // Copied before the hit, because a destroyed box is zeroed and can no longer tell where it
    // stood.
    uint64_t id = b.id;
    float x = b.x, z = b.z;
    float nx, nz;
    float d2 = tram_hit_test(world, x, z, &nx, &nz);
    // Contact starts below 0.7225 (0.85 squared) but ends only at 1.0, so a box near the edge is
    // not hit repeatedly: 0.8 keeps a contact going but does not start one.
    bool touching = b.claimed ? d2 < 1.0f : d2 < 0.7225f;
    if (boxes_command_hit(rt, id, touching, damage)) changed = true;
    if (!boxes_find(&rt->boxes, id)) {
      BoxDestroyedPayload p;
      memset(&p, 0, sizeof p);
      p.box_id = (int32_t)(uint32_t)id;
      p.x = (double)x;
      p.z = (double)z;
      game_events_emit(destroyed_type(), &p, (uint32_t)sizeof p, 8);
    }
  }
  return changed;
}

void boxes_publish(const GameplayRuntime* rt, GameWorld* world) {
  world->box_count = 0;
  for (int32_t slot = 0; slot < GAME_BOX_CAP; ++slot) {
    const GameplayBox& b = rt->boxes.box[slot];
    if (!b.live) continue;
    WorldBoxVisual& v = world->box[world->box_count++];
    v.id = b.id;
    v.x = b.x;
    v.z = b.z;
    v.hp = b.hp;
    v.slot = slot;
  }
}
