// The upgrade tree's model: each of the 59 cards' status from the
// progression state (locked, available, affordable, maxed, coming soon), the
// status suffix of its element ids, its effect at the current and next level
// and the card's effect line, and the panel's state (hovered and selected
// node, the refused-purchase flash, the tutorial's close rule). No drawing.
//
// Capacities: the 59 cards of the catalogue.
// Error policy: a card index outside 0-58 is a programming error (abort); a
// card whose track the progression does not know is shown as coming soon.
// Main thread only.
#pragma once

#include <stdint.h>

#include "game/runtime/gameplay_runtime.h"

enum {
  UPGRADE_NODE_LOCKED = 0,      // the parent card has no level yet
  UPGRADE_NODE_AVAILABLE = 1,   // can be bought, not enough coins
  UPGRADE_NODE_AFFORDABLE = 2,  // can be bought now
  UPGRADE_NODE_MAXED = 3,
  UPGRADE_NODE_SOON = 4,  // not playable yet
};

enum { UPGRADE_NODE_NONE = -1 };

#define UPGRADE_DENIED_FLASH 0.6f

typedef struct UpgradeNodeInfo {
  int32_t card;
  int32_t track;  // progression track, -1 when coming soon
  int32_t status;
  int32_t level, max_level;
  int64_t next_cost;  // -1 at the maximum
  int32_t effect_kind;
  double current_value;
  double next_value;  // equals current_value at the maximum
  double kind_others;  // what the other cards of the same effect kind add now
  bool has_next;
  int32_t name_row, desc_row;  // string-table rows, -1 when missing
} UpgradeNodeInfo;

UpgradeNodeInfo upgrade_node_info(int32_t card);
// "/max", "/soon", "/paid" (bought at least once) or "".
const char* upgrade_node_suffix(const UpgradeNodeInfo* node);
// The string-table row of a key, -1 when the table has none.
int32_t screens_text_row(const char* key);
// A value of an effect kind with its unit ("1.2 m", "×1.4"), formatted in
// the current language into the frame's scratch.
const char* upgrade_effect_value_text(int32_t effect_kind, double value);
// The card's effect line pieces: "label: current" and, when a next level
// exists, " → " and the next value apart (it is drawn green). Kinds that
// shorten a pause (hand speed, blade cooldown) show the pause that results
// with every card of the kind, not the seconds taken off.
typedef struct UpgradeEffectLine {
  const char* head;     // "label: current"
  const char* change;   // " → " or null
  const char* next;     // the next value or null
} UpgradeEffectLine;
UpgradeEffectLine upgrade_effect_line(const UpgradeNodeInfo* node);

// >>panel state
typedef struct UpgradePanelState {
  int32_t hovered;   // card or UPGRADE_NODE_NONE
  int32_t selected;  // card whose detail card is open, or UPGRADE_NODE_NONE
  float denied;      // seconds left of the refused-purchase flash
} UpgradePanelState;

void upgrade_panel_reset(UpgradePanelState* s);
void upgrade_panel_step(UpgradePanelState* s, float dt);
// The sheet's scale for a layout size (1280 x 720 when not positive).
float upgrade_panel_scale(float width, float height);
// Whether the panel may close now: not while the tutorial asks for its first
// purchase (gate mode 3).
bool upgrade_panel_may_close(int32_t tutorial_gate_mode);
// Buys the next level of the selected card's track. True when bought (the
// caller plays the buy sound); a refusal starts the denied flash.
bool upgrade_panel_buy(UpgradePanelState* s, GameplayRuntime* rt);
