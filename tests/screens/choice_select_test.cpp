// The choice overlay's selection machine and the journal's rows.
#include <gtest/gtest.h>

#include "game/screens/choice_select.h"
#include "game/systems/choices.h"

namespace {

TEST(ChoiceSelect, PickResolvesThenSettles) {
  ChoiceSelect s;
  choice_select_open(&s, 3, CHOICE_SIDE_NONE);
  EXPECT_EQ(s.state, CHOICE_SELECT_WAITING);
  EXPECT_EQ(choice_select_considered_side(&s), CHOICE_SIDE_LEFT);  // at least side 1
  s.hovered_side = CHOICE_SIDE_RIGHT;
  EXPECT_EQ(choice_select_considered_side(&s), CHOICE_SIDE_RIGHT);
  ChoicePickResult r = choice_select_pick(&s, CHOICE_SIDE_RIGHT);
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(r.had_side);
  EXPECT_EQ(s.state, CHOICE_SELECT_RESOLVING);
  EXPECT_EQ(s.resolve_steps, CHOICE_RESOLVE_STEPS);
  EXPECT_FLOAT_EQ(choice_select_progress(&s), 0.0f);
  s.hovered_side = CHOICE_SIDE_LEFT;  // hovering no longer steers while resolving
  EXPECT_EQ(choice_select_considered_side(&s), CHOICE_SIDE_RIGHT);
  choice_select_step(&s, CHOICE_RESOLVE_SECONDS / 2);
  EXPECT_NEAR(choice_select_progress(&s), 0.5f, 1.0f / (float)CHOICE_RESOLVE_STEPS);
  choice_select_step(&s, CHOICE_RESOLVE_SECONDS);
  EXPECT_EQ(s.state, CHOICE_SELECT_IDLE);
  EXPECT_FLOAT_EQ(choice_select_progress(&s), 1.0f);
  GameplayCommand c = choice_select_command(3, CHOICE_SIDE_RIGHT, r.had_side);
  EXPECT_EQ(c.kind, (uint32_t)GAMEPLAY_CMD_TAKE_CHOICE);
  EXPECT_EQ(c.i0, 3);
  EXPECT_EQ(c.i1, CHOICE_SIDE_RIGHT);
}

TEST(ChoiceSelect, PicksThatDoNotApplyChangeNothing) {
  ChoiceSelect s;
  choice_select_open(&s, 2, CHOICE_SIDE_LEFT);
  // The already-chosen side: nothing to dispatch.
  ChoicePickResult same = choice_select_pick(&s, CHOICE_SIDE_LEFT);
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(s.state, CHOICE_SELECT_WAITING);
  EXPECT_FALSE(choice_select_pick(&s, 7).changed);
  // A switch reports the earlier side and becomes a switch command.
  ChoicePickResult sw = choice_select_pick(&s, CHOICE_SIDE_RIGHT);
  EXPECT_TRUE(sw.changed);
  EXPECT_TRUE(sw.had_side);
  EXPECT_EQ(choice_select_command(2, CHOICE_SIDE_RIGHT, sw.had_side).kind, (uint32_t)GAMEPLAY_CMD_SWITCH_CHOICE);
  // While resolving every pick is ignored.
  ChoicePickResult during = choice_select_pick(&s, CHOICE_SIDE_LEFT);
  EXPECT_FALSE(during.changed);
  EXPECT_EQ(s.side, CHOICE_SIDE_RIGHT);
  // Settled: picks wait for "change", which reopens the machine.
  choice_select_step(&s, 10.0f);
  EXPECT_FALSE(choice_select_pick(&s, CHOICE_SIDE_LEFT).changed);
  ASSERT_TRUE(choice_select_reopen(&s));
  EXPECT_TRUE(choice_select_pick(&s, CHOICE_SIDE_LEFT).changed);
  // The final choice is always taken, never switched.
  EXPECT_EQ(choice_select_command(CHOICE_FINAL, CHOICE_SIDE_LEFT, true).kind, (uint32_t)GAMEPLAY_CMD_TAKE_CHOICE);
}

TEST(ChoiceJournal, RowStatuses) {
  GameplayView v = {};
  v.pending_mask = (1 << 1) | (1 << 2);  // choices 2 and 3 pending
  v.offered_choice = 2;
  v.decision[1] = CHOICE_SIDE_RIGHT;
  struct Row {
    int32_t n;
    int32_t status;
  } rows[] = {{1, JOURNAL_ROW_CHOSEN_RIGHT}, {2, JOURNAL_ROW_READY}, {3, JOURNAL_ROW_QUEUED},
              {4, JOURNAL_ROW_LOCKED},       {10, JOURNAL_ROW_FINAL_LOCKED}};
  for (const Row& r : rows) EXPECT_EQ(journal_row_status(&v, r.n), r.status) << r.n;
  EXPECT_TRUE(journal_may_change(&v, 1));
  EXPECT_FALSE(journal_may_change(&v, 2));

  v.pending_mask = 0;
  v.offered_choice = CHOICE_FINAL;
  EXPECT_EQ(journal_row_status(&v, CHOICE_FINAL), JOURNAL_ROW_READY);
  // Sealed: the final choice never changes.
  v.decision[CHOICE_FINAL] = CHOICE_SIDE_LEFT;
  v.ending = ENDING_ONE_MORE_LOOP;
  v.offered_choice = 0;
  EXPECT_EQ(journal_row_status(&v, CHOICE_FINAL), JOURNAL_ROW_SEALED);
  EXPECT_FALSE(journal_may_change(&v, CHOICE_FINAL));
}

}  // namespace
