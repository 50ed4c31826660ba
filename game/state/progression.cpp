// Progression tracks: catalogue registration, buying, automatic and
// threshold level-ups, set and reset, grants and their events.
#include "game/state/progression.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "game/save/save_handler.h"
#include "game/state/doc_progression.h"
#include "game/state/state_events_emit.h"

// Turns a registered table of level ladders into stored progress, paid for with items or with xp.
// The catalogue and the payment scope are held here, while level and xp live in the progression
// document and are looked up by track name on each call. Manual and automatic steps go through one
// payment routine; threshold steps consume xp instead. A step taken writes the level, emits its
// event, then hands out the row's grants, and the save is marked dirty after a change. Until a
// catalogue is set, the count is zero and every track index is refused.
static const int64_t kXpCeiling = 9000000000000000000LL;

// The track table is borrowed and must outlive its use here. The scope is a copy, so a caller that
// later edits its own scope struct has to bind it again.
static struct {
  const progression_track_def* tracks;
  int count;
  items_scope scope;
  bool bound;
} s_prog;

// >>catalogue
static void bad_catalogue(const char* name, const char* what) {
  char text[160];
  snprintf(text, sizeof text, "track %s: %s", name ? name : "(null)", what);
  qv_fatal("progression_set_catalogue", text);
}

// A null list is accepted only with a count of zero. An amount of zero passes; a negative one
// aborts.
static void check_pairs(const char* name, const items_cost* pairs, int count, const char* what) {
  if (count < 0 || (count > 0 && !pairs)) bad_catalogue(name, what);
  for (int i = 0; i < count; ++i)
    if (!pairs[i].def || pairs[i].amount < 0) bad_catalogue(name, what);
}

// Both fields are assigned only after the whole table has passed, so later code can index rows and
// compare names without checking them again.
void progression_set_catalogue(const progression_track_def* tracks, int count) {
  if (count < 0 || count > PROGRESSION_TRACK_CAP || (count > 0 && !tracks))
    qv_fatal("progression_set_catalogue", "a catalogue holds 0 to 96 tracks");
  for (int i = 0; i < count; ++i) {
    const progression_track_def* t = &tracks[i];
    if (!t->name || !t->name[0] || strlen(t->name) >= PROGRESSION_KEY_CAP) bad_catalogue(t->name, "bad name");
    if (t->max_level < 0 || t->max_level > PROGRESSION_MAX_LEVEL || (t->max_level > 0 && !t->levels))
      bad_catalogue(t->name, "bad max_level or levels");
    // Names are the keys of stored entries, so two tracks with one name would share a level and
    // xp. Looking only at earlier tracks covers each pair once, and their names have already
    // passed the null check.
    for (int j = 0; j < i; ++j)
      if (strcmp(tracks[j].name, t->name) == 0) bad_catalogue(t->name, "name used twice");
    for (int l = 0; l < t->max_level; ++l) {
      const progression_level_row* row = &t->levels[l];
      check_pairs(t->name, row->costs, row->cost_count, "bad costs");
      check_pairs(t->name, row->grants, row->grant_count, "bad grants");
      if (row->xp_threshold < 0) bad_catalogue(t->name, "negative xp threshold");
    }
  }
  s_prog.tracks = tracks;
  s_prog.count = count;
}

int progression_track_count(void) { return s_prog.count; }

const progression_track_def* progression_track(int track) {
  return track >= 0 && track < s_prog.count ? &s_prog.tracks[track] : nullptr;
}

int progression_find_track(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < s_prog.count; ++i)
    if (strcmp(s_prog.tracks[i].name, name) == 0) return i;
  return -1;
}

const char* progression_mode_name(int mode) {
  switch (mode) {
    case PROGRESSION_MANUAL:
      return "manual";
    case PROGRESSION_AUTO:
      return "auto";
    case PROGRESSION_THRESHOLD:
      return "threshold";
  }
  return "unknown";
}

// >>scope
void progression_bind_scope(const items_scope* scope) {
  if (!scope || scope->count <= 0) {
    // Clears the copy along with the flag, so progression_scope hands out a zeroed scope while
    // nothing is bound.
    memset(&s_prog.scope, 0, sizeof s_prog.scope);
    s_prog.bound = false;
    return;
  }
  if (scope->count > ITEMS_SCOPE_CAP) qv_fatal("progression_bind_scope", "a scope holds at most 8 containers");
  s_prog.scope = *scope;
  s_prog.bound = true;
}

bool progression_scope(items_scope* out) {
  if (out) *out = s_prog.scope;
  return s_prog.bound;
}

// >>entries
static progression_track_state* find_entry(const progression_track_def* t) {
  return progression_entry_find(progression_live(), t->name);
}

// Null when all 96 slots are taken.
static progression_track_state* find_or_create(const progression_track_def* t, bool* created) {
  // Reports through `created` whether the entry is new, which lets pay_step take back an entry it
  // added when the payment fails.
  progression_track_state* e = find_entry(t);
  if (created) *created = false;
  if (e) return e;
  e = progression_entry_put(progression_live(), t->name);
  if (e && created) *created = true;
  return e;
}

// Reads without creating an entry, so asking for the level of an untouched track does not use up a
// slot.
int progression_level(int track) {
  const progression_track_def* t = progression_track(track);
  const progression_track_state* e = t ? find_entry(t) : nullptr;
  return e ? e->level : 0;
}

int64_t progression_xp(int track) {
  const progression_track_def* t = progression_track(track);
  const progression_track_state* e = t ? find_entry(t) : nullptr;
  return e ? e->xp : 0;
}

// >>events
static void emit_levelup(const progression_track_def* t, const char* reason, int64_t old_level, int64_t new_level,
                         int64_t xp_cost, int64_t xp_before, const progression_level_row* paid_row) {
  if (!game_state_events_enabled()) return;
  // Static storage keeps the large payload buffer off the stack. Each call overwrites it, which
  // relies on the main-thread rule.
  static game_state_payload p;
  game_state_payload_begin(&p, sizeof(progression_levelup_payload));
  int cost_count = paid_row ? paid_row->cost_count : 0;
  if (cost_count > PROGRESSION_COST_CAP) cost_count = PROGRESSION_COST_CAP;
  // The cost array has to be reserved before any text is added, because it sits right after the
  // fixed part. With two costs the 56-byte fixed part is followed by 48 bytes of elements, and the
  // texts start at 104.
  uint32_t array = game_state_payload_reserve(&p, (uint32_t)(cost_count * sizeof(items_cost_element)));
  progression_levelup_payload f = {};
  f.track = game_state_payload_add_text(&p, t->name);
  f.mode = game_state_payload_add_text(&p, progression_mode_name(t->mode));
  f.reason = game_state_payload_add_text(&p, reason);
  f.old_level = old_level;
  f.new_level = new_level;
  f.xp_cost = xp_cost;
  f.xp_before = xp_before;
  f.cost_count = (uint32_t)cost_count;
  f.cost_offset = array;
  for (int i = 0; i < cost_count; ++i) {
    const items_cost* c = &paid_row->costs[i];
    // The balance before paying: what the scope holds now, plus the amount.
    int64_t balance = 0;
    // The items have already been paid at this point, so the earlier balance is rebuilt: 70 left
    // after a cost of 30 is reported as 100. The sums stop at INT64_MAX instead of overflowing.
    if (s_prog.bound) {
      for (int s = 0; s < s_prog.scope.count; ++s) {
        if (!items_container_valid(s_prog.scope.containers[s])) continue;
        int64_t n = items_count(s_prog.scope.containers[s], c->def);
        balance = n > INT64_MAX - balance ? INT64_MAX : balance + n;
      }
    }
    items_cost_element el = {};
    el.def_id = game_state_payload_add_text(&p, c->def);
    el.amount = c->amount;
    el.before = c->amount > INT64_MAX - balance ? INT64_MAX : balance + c->amount;
    memcpy(p.bytes + array + i * sizeof el, &el, sizeof el);
  }
  // Copied last, once the text offsets and the array offset in `f` are known.
  game_state_payload_set_fixed(&p, &f);
  game_state_emit(GAME_STATE_EVENT_LEVELUP, &p, 8);
}

// Serves the payloads that consist of two text offsets followed by 64-bit values from byte 8.
// `size` must equal 8 + 8 * value_count (32 for three values, 24 for two), and the values must
// follow the field order of the payload struct.
static void emit_pair(int event, uint32_t size, const progression_track_def* t, const char* reason,
                      const int64_t* values, int value_count) {
  if (!game_state_events_enabled()) return;
  static game_state_payload p;
  game_state_payload_begin(&p, size);
  uint32_t head[2];
  head[0] = game_state_payload_add_text(&p, t->name);
  head[1] = game_state_payload_add_text(&p, reason);
  memcpy(p.bytes, head, sizeof head);
  memcpy(p.bytes + 8, values, (size_t)value_count * sizeof(int64_t));
  game_state_emit(event, &p, 8);
}

// >>steps
static void grant(const progression_track_def* t, const progression_level_row* row) {
  if (row->grant_count <= 0) return;
  if (!s_prog.bound || !items_container_valid(s_prog.scope.containers[0])) {
    qv_log(QV_LOG_WARN, nullptr, "progression: %s granted nothing -- no payment scope is bound", t->name);
    return;
  }
  // Each grant is tried on its own: a refusal is logged and the loop goes on, and the level
  // already taken stays.
  for (int i = 0; i < row->grant_count; ++i) {
    const items_cost* g = &row->grants[i];
    int code = items_add(s_prog.scope.containers[0], g->def, g->amount, -1, "loot:levelup", nullptr, nullptr);
    if (code != ITEMS_OK)
      qv_log(QV_LOG_WARN, nullptr, "progression: %s granted %lld %s but the container refused it (%d)", t->name,
             (long long)g->amount, g->def, code);
  }
}

// Pays a level row from the bound scope; the track's entry, or null on any
// refusal (nothing changed then).
static progression_track_state* pay_step(const progression_track_def* t, const progression_level_row* row,
                                         const char* reason) {
  if (row->cost_count > PROGRESSION_COST_CAP) {
    qv_log(QV_LOG_WARN, nullptr, "progression: %s prices a level in %d items, over the payment cap of %u", t->name,
           row->cost_count, (unsigned)PROGRESSION_COST_CAP);
    return nullptr;
  }
  const items_scope* scope = s_prog.bound ? &s_prog.scope : nullptr;
  // Asks before touching the document, so an unaffordable step leaves no empty entry behind.
  if (items_can_pay(scope, row->costs, row->cost_count) != ITEMS_OK) return nullptr;
  bool created = false;
  // The entry is secured before the items are taken; paying first could cost the player items with
  // no slot left to store the level.
  progression_track_state* e = find_or_create(t, &created);
  if (!e) return nullptr;
  if (items_pay(scope, row->costs, row->cost_count, reason) != ITEMS_OK) {
    // Removes only an entry added by this call. One that existed before keeps its level and xp.
    if (created) progression_entry_remove(progression_live(), t->name);
    return nullptr;
  }
  return e;
}

// Treats a missing entry or a negative stored level as 0, so the result never indexes in front of
// the level rows.
static int current_level(const progression_track_def* t) {
  const progression_track_state* e = find_entry(t);
  return e && e->level > 0 ? e->level : 0;
}

bool progression_buy_level(int track, const char* reason) {
  const progression_track_def* t = progression_track(track);
  if (!t || t->mode != PROGRESSION_MANUAL) return false;
  int level = current_level(t);
  if (level >= t->max_level) return false;
  // Row `level` describes the step to level + 1, so a track at level 3 pays levels[3]. The maximum
  // check above must come first, since levels[max_level] lies past the end.
  const progression_level_row* row = &t->levels[level];
  progression_track_state* e = pay_step(t, row, reason);
  if (!e) return false;
  e->level = level + 1;
  // Must run before the grants: the event derives the balances from what the scope holds now, and
  // items just granted would inflate them.
  emit_levelup(t, reason, level, level + 1, row->xp_threshold, 0, row);
  grant(t, row);
  game_save_mark_dirty();
  return true;
}

void progression_add_xp(int track, int64_t amount, const char* reason) {
  const progression_track_def* t = progression_track(track);
  if (!t || t->mode != PROGRESSION_THRESHOLD || amount < 1) return;
  progression_track_state* e = find_or_create(t, nullptr);
  if (!e) return;
  int64_t before = e->xp;
  // Compares against the remaining room so the addition cannot overflow. With xp 100 below the
  // ceiling, adding 250 stores the ceiling, and the event reports a delta of 100.
  e->xp = amount > kXpCeiling - before ? kXpCeiling : before + amount;
  int64_t values[3] = {e->xp - before, before, e->xp};
  emit_pair(GAME_STATE_EVENT_XP_ADDED, sizeof(progression_xp_added_payload), t, reason, values, 3);
  game_save_mark_dirty();
}

void progression_set_level(int track, int level, const char* reason) {
  const progression_track_def* t = progression_track(track);
  if (!t) return;
  // Works for any mode and creates the entry even when the level ends up 0.
  progression_track_state* e = find_or_create(t, nullptr);
  if (!e) return;
  int old = e->level;
  e->level = level < 0 ? 0 : (level > t->max_level ? t->max_level : level);
  // Carries the request as given beside the clamped result: asking for 15 on a track with
  // max_level 10 reports requested 15, new 10.
  int64_t values[3] = {level, old, e->level};
  emit_pair(GAME_STATE_EVENT_LEVEL_SET, sizeof(progression_level_set_payload), t, reason, values, 3);
  game_save_mark_dirty();
}

void progression_reset_track(int track, const char* reason) {
  const progression_track_def* t = progression_track(track);
  progression_track_state* e = t ? find_entry(t) : nullptr;
  if (!e) return;
  // The old values are copied out first because the entry must not be read once it has been
  // removed.
  int64_t values[2] = {e->level, e->xp};
  progression_entry_remove(progression_live(), t->name);
  emit_pair(GAME_STATE_EVENT_TRACK_RESET, sizeof(progression_reset_payload), t, reason, values, 2);
  game_save_mark_dirty();
}

// >>automatic level-ups
static int update_track(const progression_track_def* t) {
  int level = current_level(t);
  int steps = 0;
  while (level < t->max_level) {
    const progression_level_row* row = &t->levels[level];
    int64_t xp_before = 0;
    const char* reason;
    progression_track_state* e;
    if (t->mode == PROGRESSION_AUTO) {
      reason = "level_cost:auto";
      e = pay_step(t, row, reason);
      if (!e) break;
    } else {
      reason = "level_cost:threshold";
      const progression_track_state* have = find_entry(t);
      // A missing entry counts as 0 xp, so it passes only a threshold of 0 and a track that does
      // not qualify gets no entry.
      if (have ? have->xp < row->xp_threshold : row->xp_threshold > 0) break;
      e = find_or_create(t, nullptr);
      if (!e) break;
      xp_before = e->xp;
      // Thresholds are consumed, not cumulative: 250 xp against rows of 100 and 120 leaves 150,
      // then 30, for two levels in one call.
      e->xp -= row->xp_threshold;
    }
    e->level = level + 1;
    // Threshold steps pass no row because they pay no items, which leaves the event's cost list
    // empty.
    emit_levelup(t, reason, level, level + 1, row->xp_threshold, xp_before,
                 t->mode == PROGRESSION_AUTO ? row : nullptr);
    grant(t, row);
    ++level;
    // Bounds the work when many rows are free or cheap. The level is already stored, so the next
    // update carries on from there: 100 free rows take 64 steps, then 36.
    if (++steps == PROGRESSION_LEVELUP_CAP && level < t->max_level) {
      qv_log(QV_LOG_WARN, nullptr, "progression: per-track levelup cap at '%s' (dropped rest this frame)", t->name);
      break;
    }
  }
  return steps;
}

void progression_update(void) {
  for (int i = 0; i < s_prog.count; ++i) {
    const progression_track_def* t = &s_prog.tracks[i];
    // This filter is required, since update_track handles every mode other than automatic as a
    // threshold track.
    if (t->mode != PROGRESSION_AUTO && t->mode != PROGRESSION_THRESHOLD) continue;
    if (update_track(t) > 0) game_save_mark_dirty();
  }
}
