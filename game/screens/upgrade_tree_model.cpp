#include "game/screens/upgrade_tree_model.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/systems/abilities.h"
#include "game/systems/hands.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"

namespace {

// Copies the terminator too. A failed allocation gives an empty string, so callers never get null.
const char* scratch_copy(const char* text) {
  size_t n = strlen(text);
  char* out = (char*)qv_frame_arena_alloc(n + 1, 1);
  if (!out) return "";
  memcpy(out, text, n + 1);
  return out;
}

const char* scratch_printf(const char* format, const char* a, const char* b) {
  char buffer[256];
  snprintf(buffer, sizeof buffer, format, a, b);
  return scratch_copy(buffer);
}

}  // namespace

// Binary search, which needs the table's rows sorted by key in strcmp order. An empty table starts
// with hi at -1 and falls straight through to -1.
int32_t screens_text_row(const char* key) {
  const l10n_table* t = l10n_builtin_table();
  int32_t lo = 0, hi = t->row_count - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int c = strcmp(t->rows[mid].key, key);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

UpgradeNodeInfo upgrade_node_info(int32_t card) {
  if (card < 0 || card >= UPGRADE_CARD_COUNT) qv_fatal("upgrade_node_info", "card outside the catalogue");
  const UpgradeCard& c = kUpgradeCards[card];
  UpgradeNodeInfo n = {};
  n.card = card;
  n.effect_kind = c.pair_count > 0 ? c.pair[0].kind : -1;
  n.max_level = c.max_level;
  n.next_cost = -1;
  char name_key[96], desc_key[96];
  upgrade_card_keys(card, name_key, sizeof name_key, desc_key, sizeof desc_key);
  n.name_row = screens_text_row(name_key);
  n.desc_row = screens_text_row(desc_key);
  n.track = progression_find_track(c.track);
  if (n.track < 0) {
    n.status = UPGRADE_NODE_SOON;
    return n;
  }
  n.level = progression_level(n.track);
  int32_t channel = c.pair_count > 0 ? c.pair[0].channel : 3;
  n.current_value = upgrade_stat(n.track, channel, n.level);
  n.has_next = n.level < n.max_level;
  n.next_value = n.has_next ? upgrade_stat(n.track, channel, n.level + 1) : n.current_value;
  for (int32_t o = 0; o < UPGRADE_CARD_COUNT; ++o) {
    const UpgradeCard& oc = kUpgradeCards[o];
    if (o == card || oc.pair_count < 1 || oc.pair[0].kind != n.effect_kind) continue;
    int32_t t = progression_find_track(oc.track);
    if (t >= 0) n.kind_others += upgrade_stat(t, oc.pair[0].channel, progression_level(t));
  }
  if (!n.has_next) {
    n.status = UPGRADE_NODE_MAXED;
    return n;
  }
  n.next_cost = upgrade_next_cost(c.track);
  bool parent_ok = c.parent < 0 || progression_level(progression_find_track(kUpgradeCards[c.parent].track)) > 0;
  if (!parent_ok) n.status = UPGRADE_NODE_LOCKED;
  else if (upgrade_can_buy(c.track)) n.status = UPGRADE_NODE_AFFORDABLE;
  else n.status = UPGRADE_NODE_AVAILABLE;
  return n;
}

const char* upgrade_node_suffix(const UpgradeNodeInfo* node) {
  switch (node->status) {
    case UPGRADE_NODE_MAXED: return "/max";
    case UPGRADE_NODE_SOON: return "/soon";
    default: return node->level > 0 ? "/paid" : "";
  }
}

const char* upgrade_effect_value_text(int32_t kind, double value) {
  int32_t row = L10N_KEY_UPGRADES_PREVIEW_PERCENT;
  bool integer = false;
  double shown = value;
  switch (kind) {
    case EFF_DRAG_CAPACITY:
    case EFF_NPC_COUNT: row = L10N_KEY_UPGRADES_PREVIEW_PEOPLE; integer = true; break;
    case EFF_HAND_COUNT: row = L10N_KEY_UPGRADES_PREVIEW_HANDS; integer = true; break;
    case EFF_DRAG_REACH:
    case EFF_BLADE_SIZE: row = L10N_KEY_UPGRADES_PREVIEW_METERS; break;
    case EFF_LEVER_ENERGY:
    case EFF_STICKY_RAILS:
    case EFF_HAND_SPEED:
    case EFF_BLADE_COOLDOWN:
    case EFF_BLADE_DURATION:
    case EFF_OVERCHARGE_DURATION: row = L10N_KEY_UPGRADES_PREVIEW_SECONDS; break;
    case EFF_TRAM_SPEED: row = L10N_KEY_UPGRADES_PREVIEW_SPEED; break;
    case EFF_COIN_MULT:
    // The stored value is the bonus over one, so 0.4 is shown as 1.4.
    case EFF_OVERCHARGE_DAMAGE: row = L10N_KEY_UPGRADES_PREVIEW_MULTIPLIER; shown = 1.0 + value; break;
    case EFF_RESPAWN: row = L10N_KEY_UPGRADES_PREVIEW_SPAWN_RATE; break;
    case EFF_COIN_NORMAL:
    case EFF_COIN_RICH:
    case EFF_COIN_VIP: row = L10N_KEY_UPGRADES_PREVIEW_COINS_PER_PERSON; break;
    case EFF_TRAM_BASE_DAMAGE: row = L10N_KEY_UPGRADES_PREVIEW_DAMAGE; break;
    case EFF_RAIL_DANGER: shown = 100.0 * value; integer = true; break;
    default:  // weights and unlock flags: a plain percentage of the step
      // The condition is the whole "or" expression: values above 1 and kinds before
      // EFF_TRAM_UNLOCK are shown as they are, the rest as a fraction of 100. For a later kind
      // 0.25 gives 25 and 1.0 gives 100.
      shown = value > 1.0 || kind < EFF_TRAM_UNLOCK ? value : 100.0 * value;
      integer = true;
      break;
  }
  // The cast cuts toward zero, so half is added away from zero first: 2.5 becomes 3 and -2.5
  // becomes -3.
  l10n_arg arg = integer ? l10n_arg_int((int64_t)(shown + (shown < 0 ? -0.5 : 0.5))) : l10n_arg_number(shown);
  int32_t plural = integer ? 0 : -1;
  return l10n_format(row, plural, &arg, 1);
}

namespace {

// A pause shortened by the kind's total: what the player waits, as the
// systems that apply the kind compute it.
bool resulting_pause(int32_t kind, double total, double* pause) {
  if (kind == EFF_HAND_SPEED) *pause = hands_phase_duration(HAND_PHASE_COOLDOWN, (float)total);
  else if (kind == EFF_BLADE_COOLDOWN) *pause = abilities_blades_rest((float)total);
  else return false;
  return true;
}

const char* shown_value(const UpgradeNodeInfo* node, double value) {
  double pause;
  if (resulting_pause(node->effect_kind, node->kind_others + value, &pause)) {
    l10n_arg arg = l10n_arg_number(pause);
    return l10n_format(L10N_KEY_UPGRADES_PREVIEW_SECONDS, -1, &arg, 1);
  }
  return upgrade_effect_value_text(node->effect_kind, value);
}

}  // namespace

UpgradeEffectLine upgrade_effect_line(const UpgradeNodeInfo* node) {
  UpgradeEffectLine line = {};
  const char* label = node->name_row >= 0 ? l10n_text(node->name_row) : kUpgradeCards[node->card].track;
  line.head = scratch_printf("%s: %s", label, shown_value(node, node->current_value));
  if (node->has_next) {
    line.change = " \xe2\x86\x92 ";
    line.next = shown_value(node, node->next_value);
  }
  return line;
}

void upgrade_panel_reset(UpgradePanelState* s) { *s = UpgradePanelState{UPGRADE_NODE_NONE, UPGRADE_NODE_NONE, 0.0f}; }

void upgrade_panel_step(UpgradePanelState* s, float dt) {
  s->denied = s->denied > dt ? s->denied - dt : 0.0f;
}

// Fits a sheet of 540 x 600 with margins of 24 and 104 and never enlarges it. 1280 x 720 gives 1,
// while 1280 x 404 gives 300 / 600 = 0.5. The negated tests also catch NaN.
float upgrade_panel_scale(float width, float height) {
  if (!(width > 0) || !(height > 0)) {
    width = 1280;
    height = 720;
  }
  float w = (width - 24) / 540.0f;
  if (w > 1) w = 1;
  float u = (height - 104) / 600.0f;
  return u < w ? u : w;
}

bool upgrade_panel_may_close(int32_t tutorial_gate_mode) { return tutorial_gate_mode != 3; }

bool upgrade_panel_buy(UpgradePanelState* s, GameplayRuntime* rt) {
  // With no card selected nothing is bought and no flash starts; the flash is for a refused
  // purchase.
  if (s->selected < 0 || s->selected >= UPGRADE_CARD_COUNT) return false;
  if (upgrade_buy(rt, kUpgradeCards[s->selected].track)) return true;
  s->denied = UPGRADE_DENIED_FLASH;
  return false;
}
