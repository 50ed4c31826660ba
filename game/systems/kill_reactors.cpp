// Kill reactors: coins, coin bursts, impact flashes, death stains.
#include "game/systems/kill_reactors.h"

#include <math.h>
#include <string.h>

#include "engine/core/hash.h"
#include "game/events/game_event_names.h"
#include "game/records/game_world.h"
#include "game/systems/wallet.h"
#include "game/systems/kill.h"

namespace {

// Turns kill, boss and box events into wallet coins, coin bursts, impact flashes and death stains.
// Each pass reads the events through its own cursor, so the four advance independently and one
// kill can feed them all. The passes fill fixed-size pools in GameSim, and the update functions
// age the entries and free them when their time is up. Bursts take one step more: the pass only
// queues them, and kill_reactors_bursts_update starts them as places become free.
const float kTwoPi = 6.28318530717958647692f;

uint64_t boss_defeated_type() {
  static const uint64_t kType = qv_hash64_str("gameplay.boss_defeated");
  return kType;
}

uint64_t boxes_destroyed_type() {
  static const uint64_t kType = qv_hash64_str("boxes.destroyed");
  return kType;
}

bool read_kill(const game_event& e, CrowdKillPayload* out) {
  // A longer payload is accepted and only its leading part is read; a shorter one is refused,
  // because the copy would run past its end.
  if (e.type != kill_event_type() || e.size < sizeof *out) return false;
  memcpy(out, e.payload, sizeof *out);
  return true;
}

void pending_push(CoinBursts* b, uint64_t id, double x, double z, int32_t coins, float clock) {
  if (b->pending_count > 1024) return;  // an overfull ring drops new entries
  // The write place follows from head and count, so there is no separate tail to keep in step:
  // head 5 with 3 waiting writes entry 8.
  CoinBurstPending& p = b->pending[(b->pending_head + b->pending_count) % COIN_BURST_PENDING_CAP];
  p.id = id;
  p.x = (float)x;
  p.z = (float)z;
  p.coins = coins;
  p.clock = clock;
  b->pending_count += 1;
}

void place_flash(ImpactFlashes* f, uint64_t id, double x, double z, int32_t kind) {
  if (!isfinite(x) || !isfinite(z)) return;
  int place = -1;
  for (int i = 0; i < IMPACT_FLASH_CAP; ++i) {
    if (!f->flash[i].active) {
      place = i;
      break;
    }
  }
  if (place < 0) {
    float oldest = -1.0f;
    for (int n = 0; n < IMPACT_FLASH_CAP; ++n) {
      // The scan begins at start and replaces only on a strictly greater age, so among equally old
      // flashes the first from start is taken. Moving start past the chosen place makes the next
      // tie fall on another flash.
      int i = (int)((f->start + n) % IMPACT_FLASH_CAP);
      if (f->flash[i].age > oldest) {
        oldest = f->flash[i].age;
        place = i;
      }
    }
    f->start = (uint32_t)(place + 1) % IMPACT_FLASH_CAP;
  }
  ImpactFlash& fl = f->flash[place];
  fl.id = id;
  fl.x = (float)x;
  fl.z = (float)z;
  fl.age = 0.0f;
  fl.kind = kind;
  fl.active = true;
}

// Looks for a place in three steps: a free active entry, else the oldest active one, whose old
// stain moves to the fading list, else, with that list full too, a merge into the nearest active
// stain.
void add_stain(DeathStains* s, uint64_t id, float x, float z) {
  int place = -1;
  for (int i = 0; i < DEATH_STAIN_CAP; ++i) {
    if (!s->active[i].active) {
      place = i;
      break;
    }
  }
  if (place < 0) {
    float oldest = -1.0f;
    for (int i = 0; i < DEATH_STAIN_CAP; ++i) {
      if (s->active[i].age > oldest) {
        oldest = s->active[i].age;
        place = i;
      }
    }
  }
  DeathStain& chosen = s->active[place];
  // Still active means no entry was free and this one is being evicted.
  if (chosen.active) {
    int fade = -1;
    for (int i = 0; i < DEATH_STAIN_CAP; ++i) {
      if (!s->fading[i].active) {
        fade = i;
        break;
      }
    }
    if (fade < 0) {
      // No room to evict: merge the kill into the nearest active stain.
      int nearest = 0;
      float best = INFINITY;
      for (int i = 0; i < DEATH_STAIN_CAP; ++i) {
        float dx = s->active[i].cx - x, dz = s->active[i].cz - z;
        float d2 = dx * dx + dz * dz;
        if (d2 < best) {
          best = d2;
          nearest = i;
        }
      }
      DeathStain& m = s->active[nearest];
      m.min_x = fminf(m.min_x, x);
      m.max_x = fmaxf(m.max_x, x);
      m.min_z = fminf(m.min_z, z);
      m.max_z = fmaxf(m.max_z, z);
      m.cx = 0.5f * (m.min_x + m.max_x);
      m.cz = 0.5f * (m.min_z + m.max_z);
      // The size grows with the bounding box but never shrinks: a width of 0.72 asks for 2, and
      // from 1.152 on the cap of 3.2 holds.
      m.size1 = fminf(3.2f, fmaxf(m.size1, (m.max_x - m.min_x) / 0.36f));
      m.size2 = fminf(3.2f, fmaxf(m.size2, (m.max_z - m.min_z) / 0.36f));
      m.merged = true;
      m.serial = ++s->serial;
      // Must come before the age is reset, because the visible alpha depends on age. A stain of
      // alpha 0.92 at age 18 shows 0.46 and continues from 0.54.
      m.alpha = fminf(1.0f, kill_reactors_stain_alpha(&m) + 0.08f);
      m.age = 0.0f;
      return;
    }
    DeathStain& f = s->fading[fade];
    f = chosen;
    // Storing the visible alpha with age 16, where fading begins, lets the evicted stain carry on
    // at its present strength and vanish over the next 4 seconds.
    f.alpha = kill_reactors_stain_alpha(&chosen);
    f.age = 16.0f;
  }
  memset(&chosen, 0, sizeof chosen);
  chosen.id = id;
  chosen.serial = ++s->serial;
  chosen.min_x = chosen.max_x = chosen.cx = x;
  chosen.min_z = chosen.max_z = chosen.cz = z;
  chosen.age = 0.0f;
  kill_reactors_stain_shape(id, &chosen.size1, &chosen.size2, &chosen.rotation, &chosen.variant);
  chosen.alpha = 0.92f;
  chosen.merged = false;
  chosen.active = true;
}

}  // namespace

// Mixes the id into pseudo-random bits, so the same id gives the same shape each time and nothing
// is drawn from a random stream. size1 lies in 1.32 to 1.74, size2 in 1.2 to 1.58, rotation in 0
// to a full turn and variant in 0 to 3. Id 0 gives the lowest value of each.
void kill_reactors_stain_shape(uint64_t id, float* size1, float* size2, float* rotation, int32_t* variant) {
  uint32_t x = (uint32_t)id ^ (uint32_t)(id >> 32);
  x ^= x >> 16;
  uint32_t g = x * 0x7feb352du;
  g ^= g >> 15;
  g *= 0x846ca68bu;
  uint32_t h = g ^ (g >> 16);
  *size1 = 1.32f + 0.42f * (float)(h & 1023u) / 1023.0f;
  *size2 = 1.2f + 0.38f * (float)((h >> 10) & 1023u) / 1023.0f;
  *rotation = (float)((g >> 20) & 1023u) / 1023.0f * kTwoPi;
  *variant = (int32_t)(h & 3u);
}

float kill_reactors_stain_alpha(const DeathStain* s) {
  if (s->age <= 16.0f) return s->alpha;
  if (s->age < 20.0f) {
    // Eases from full strength at 16 seconds to nothing at 20. At age 18, u is 0.5 and the factor
    // 0.25 * 2 = 0.5.
    float u = fminf(1.0f, (20.0f - s->age) * 0.25f);
    return s->alpha * u * u * (3.0f - 2.0f * u);
  }
  return 0.0f;
}

void kill_reactors_reset(GameSim* sim) {
  memset(&sim->bursts, 0, sizeof sim->bursts);
  memset(&sim->flashes, 0, sizeof sim->flashes);
  memset(&sim->stains, 0, sizeof sim->stains);
  // The cursors sit inside the structures just zeroed, so they must be moved to the present after
  // the memsets; otherwise the clearing would undo the skip.
  game_events_cursor_skip_to_now(&sim->bursts.cursor);
  game_events_cursor_skip_to_now(&sim->flashes.cursor);
  game_events_cursor_skip_to_now(&sim->stains.cursor);
}

// >>reactor pass
void kill_reactors_coin_pass(GameSim* sim) {
  // Taken before the bound check, so kills that arrive while no wallet is bound are consumed and
  // not paid out later.
  game_event_span span = game_events_cursor_take(&sim->coins.cursor);
  const GameWorld* world = sim->runtime.world;
  if (!sim->coins.bound || !world) return;
  KillCoinInputs in = {world->tuning.coin_mult, world->tuning.coin_bonus_normal, world->tuning.coin_bonus_rich,
                       world->tuning.coin_bonus_vip};
  for (uint32_t i = span.begin; i < span.end; ++i) {
    CrowdKillPayload k;
    if (!read_kill(span.entries[i], &k)) continue;
    // Counts kills worth no coins as well.
    sim->coins.kills_seen += 1;
    int64_t coins = kill_coins(k.reward_factor, k.tier, k.variant, &in);
    if (coins > 0) wallet_credit(sim, coins, "loot:crowd_kill");
  }
}

bool kill_reactors_stain_pass(GameSim* sim) {
  game_event_span span = game_events_cursor_take(&sim->stains.cursor);
  bool took = false;
  for (uint32_t i = span.begin; i < span.end; ++i) {
    CrowdKillPayload k;
    // An infinite or NaN position would spoil the stain's bounding box and the distances used for
    // merging.
    if (!read_kill(span.entries[i], &k) || !isfinite(k.x) || !isfinite(k.z)) continue;
    add_stain(&sim->stains, k.stable_id, (float)k.x, (float)k.z);
    took = true;
  }
  if (took) sim->stains.changed = true;
  return took;
}

void kill_reactors_burst_pass(GameSim* sim) {
  // Coins carried by the burst only; the wallet amount comes from kill_coins in the coin pass.
  static const int32_t kCoinsByTier[4] = {1, 3, 6, 10};
  game_event_span span = game_events_cursor_take(&sim->bursts.cursor);
  float clock = sim->runtime.world ? sim->runtime.world->clock : 0.0f;
  for (uint32_t i = span.begin; i < span.end; ++i) {
    const game_event& e = span.entries[i];
    CrowdKillPayload k;
    if (read_kill(e, &k)) {
      int32_t coins = (k.tier >= 0 && k.tier < 4) ? kCoinsByTier[k.tier] : 1;
      pending_push(&sim->bursts, k.stable_id, k.x, k.z, coins, clock);
    } else if (e.type == boss_defeated_type() && e.size >= sizeof(BossDefeatedPayload)) {
      BossDefeatedPayload b;
      memcpy(&b, e.payload, sizeof b);
      pending_push(&sim->bursts, (uint64_t)(int64_t)b.boss_id, b.x, b.z, 20, clock);
    }
  }
}

void kill_reactors_flash_pass(GameSim* sim) {
  game_event_span span = game_events_cursor_take(&sim->flashes.cursor);
  for (uint32_t i = span.begin; i < span.end; ++i) {
    const game_event& e = span.entries[i];
    CrowdKillPayload k;
    if (read_kill(e, &k)) {
      if (k.cause == 1) place_flash(&sim->flashes, k.stable_id, k.x, k.z, 1);
    } else if (e.type == boxes_destroyed_type() && e.size >= sizeof(BoxDestroyedPayload)) {
      BoxDestroyedPayload b;
      memcpy(&b, e.payload, sizeof b);
      place_flash(&sim->flashes, (uint64_t)(uint32_t)b.box_id, b.x, b.z, 0);
    }
  }
}

// >>per frame
void kill_reactors_stains_update(GameSim* sim, float dt) {
  DeathStains& s = sim->stains;
  for (int i = 0; i < DEATH_STAIN_CAP; ++i) {
    DeathStain* lists[2] = {&s.active[i], &s.fading[i]};
    for (DeathStain* st : lists) {
      if (!st->active) continue;
      st->age += dt;
      // By now the visible alpha has reached 0, so dropping the stain causes no jump.
      if (st->age >= 20.0f) {
        st->active = false;
        s.changed = true;
      }
    }
  }
}

void kill_reactors_bursts_update(GameSim* sim, float dt) {
  CoinBursts& b = sim->bursts;
  for (CoinBurst& c : b.burst) {
    if (!c.active) continue;
    c.age += dt;
    if (c.age >= 0.9f) c.active = false;
  }
  // Runs after the ageing loop, so a place freed in this call can be refilled at once and the new
  // burst starts at age 0. Waiting bursts start in the order they were queued and stay queued
  // while no place is free.
  for (CoinBurst& c : b.burst) {
    if (c.active || b.pending_count == 0) continue;
    const CoinBurstPending& p = b.pending[b.pending_head];
    c.id = p.id;
    c.x = p.x;
    c.z = p.z;
    c.age = 0.0f;
    c.coins = p.coins;
    c.active = true;
    b.pending_head = (b.pending_head + 1) % COIN_BURST_PENDING_CAP;
    b.pending_count -= 1;
  }
}

void kill_reactors_flashes_update(GameSim* sim, float dt) {
  for (ImpactFlash& f : sim->flashes.flash) {
    if (!f.active) continue;
    f.age += dt;
    if (f.age >= 0.75f) f.active = false;
  }
}
