/*
 * Runs the choice overlay as a small state machine and derives the journal's row states from the
 * gameplay view. Opening waits for a pick, an accepted pick starts resolving, and stepping counts
 * the resolve down to idle, from where a decision can be reopened. No campaign state changes here:
 * choice_select_command only builds the command, from the had_side flag that the pick reported.
 */
#include "game/screens/choice_select.h"

#include "game/systems/choices.h"

namespace {

bool valid_side(int32_t side) { return side == CHOICE_SIDE_LEFT || side == CHOICE_SIDE_RIGHT; }

}  // namespace

void choice_select_open(ChoiceSelect* s, int32_t choice, int32_t current_side) {
  *s = ChoiceSelect{};
  s->state = CHOICE_SELECT_WAITING;
  s->choice = choice;
  s->side = valid_side(current_side) ? current_side : CHOICE_SIDE_NONE;
}

void choice_select_close(ChoiceSelect* s) { *s = ChoiceSelect{}; }

ChoicePickResult choice_select_pick(ChoiceSelect* s, int32_t side) {
  ChoicePickResult r = {};
  // The side already held is refused, so reopening a decision and picking the same side again
  // starts no animation.
  if (s->state != CHOICE_SELECT_WAITING || !valid_side(side) || side == s->side) return r;
  r.changed = true;
  r.had_side = s->side != CHOICE_SIDE_NONE;
  s->state = CHOICE_SELECT_RESOLVING;
  s->side = side;
  s->resolve_timer = 0.0f;
  s->resolve_steps = CHOICE_RESOLVE_STEPS;
  return r;
}

void choice_select_step(ChoiceSelect* s, float dt) {
  // The negated test also rejects a NaN dt, which would otherwise stay in both timers.
  if (!(dt > 0)) return;
  s->reveal_timer += dt;
  if (s->state != CHOICE_SELECT_RESOLVING) return;
  s->resolve_timer += dt;
  float t = s->resolve_timer / CHOICE_RESOLVE_SECONDS;
  // At 0.4 s of the 1.6 s, t is 0.25, so 64 steps are done and 192 are left.
  int32_t done = t >= 1 ? CHOICE_RESOLVE_STEPS : (int32_t)(t * (float)CHOICE_RESOLVE_STEPS);
  s->resolve_steps = CHOICE_RESOLVE_STEPS - done;
  if (s->resolve_steps <= 0) {
    s->resolve_steps = 0;
    s->state = CHOICE_SELECT_IDLE;
  }
}

bool choice_select_reopen(ChoiceSelect* s) {
  if (s->state != CHOICE_SELECT_IDLE || s->choice == 0 || !valid_side(s->side)) return false;
  s->state = CHOICE_SELECT_WAITING;
  s->hovered_side = CHOICE_SIDE_NONE;
  return true;
}

float choice_select_progress(const ChoiceSelect* s) {
  if (s->state == CHOICE_SELECT_RESOLVING)
    return (float)(CHOICE_RESOLVE_STEPS - s->resolve_steps) / (float)CHOICE_RESOLVE_STEPS;
  if (s->state == CHOICE_SELECT_IDLE && valid_side(s->side)) return 1.0f;
  return 0.0f;
}

int32_t choice_select_considered_side(const ChoiceSelect* s) {
  int32_t side = s->state == CHOICE_SELECT_WAITING && valid_side(s->hovered_side) ? s->hovered_side : s->side;
  return valid_side(side) ? side : CHOICE_SIDE_LEFT;
}

GameplayCommand choice_select_command(int32_t choice, int32_t side, bool had_side) {
  GameplayCommand c = {};
  // The final choice has no switch, so it goes out as a take even if a side was held.
  c.kind = had_side && choice != CHOICE_FINAL ? GAMEPLAY_CMD_SWITCH_CHOICE : GAMEPLAY_CMD_TAKE_CHOICE;
  c.i0 = choice;
  c.i1 = side;
  return c;
}

int32_t journal_row_status(const GameplayView* v, int32_t n) {
  if (n < 1 || n > CHOICE_FINAL) return JOURNAL_ROW_LOCKED;
  int32_t d = v->decision[n];
  if (n == CHOICE_FINAL) {
    // An ending seals the row even when no side is recorded.
    if (valid_side(d) || v->ending != ENDING_NONE) return JOURNAL_ROW_SEALED;
    return v->offered_choice == CHOICE_FINAL ? JOURNAL_ROW_READY : JOURNAL_ROW_FINAL_LOCKED;
  }
  if (d == CHOICE_SIDE_LEFT) return JOURNAL_ROW_CHOSEN_LEFT;
  if (d == CHOICE_SIDE_RIGHT) return JOURNAL_ROW_CHOSEN_RIGHT;
  // Choice n is bit n - 1 of the mask, so choice 3 tests bit 2.
  if ((v->pending_mask >> (n - 1)) & 1) return v->offered_choice == n ? JOURNAL_ROW_READY : JOURNAL_ROW_QUEUED;
  return JOURNAL_ROW_LOCKED;
}

bool journal_may_change(const GameplayView* v, int32_t n) {
  if (n < 1 || n >= CHOICE_FINAL) return false;
  return valid_side(v->decision[n]);
}
