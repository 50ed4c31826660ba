// Element trees and the rectangles they lay out to: every sizing mode,
// clamping, grow sharing, percent, padding and gap, alignment, nested
// directions, text wrapping, floating attach points and scroll offsets.
#include "tests/ui_layout/layout_fixture.h"

namespace {

// Checks layout results mostly through a table: each TreeCase pairs a function that declares
// elements with the rectangles they should end up with. TreeTest supplies a fresh 800 by 600
// context per case, runs the builder between qv_layout_begin and qv_layout_end, requires that no
// error was reported, then compares the listed names. Separate tests cover what rectangles alone
// cannot show: content size and clip data, which frame a query reads, and the id hash.
struct Expect {
  const char* name;
  float x, y, w, h;
};

// The builder is a plain function pointer, so its lambda cannot capture and must reach everything
// through f. Elements left out of expect are simply not checked.
struct TreeCase {
  const char* name;
  void (*build)(LayoutFixture& f);
  std::vector<Expect> expect;
};

using A = qv_layout_sizing_axis;
A fix(float v) { return qv_layout_fixed(v); }
// A max of 0 means no upper limit: fit(200) yields a width of 200 below rather than being clamped
// to nothing.
A fit(float mn = 0, float mx = 0) { return qv_layout_fit(mn, mx); }
A grow(float mn = 0, float mx = 0) { return qv_layout_grow(mn, mx); }
A pct(float p) { return qv_layout_percent(p); }

// An element without ttb places its children left to right, and an axis given no sizing fits its
// content.
const TreeCase kTrees[] = {
    {"fixed",
     [](LayoutFixture& f) { f.leaf(D("a").size(100, 50)); },
     {{"a", 0, 0, 100, 50}}},
    {"fit_with_padding_and_gap",
     [](LayoutFixture& f) {
       // Width is 10 + 30 + 5 + 40 + 10 = 95 and height is 10 + 20 + 10 = 40, from the taller
       // child. The second child starts at 10 + 30 + 5 = 45.
       f.open(D("p").pad(10).gap(5));
       f.leaf(D("c1").size(30, 20));
       f.leaf(D("c2").size(40, 10));
       f.close();
     },
     {{"p", 0, 0, 95, 40}, {"c1", 10, 10, 30, 20}, {"c2", 45, 10, 40, 10}}},
    {"fit_min_clamps_up",
     [](LayoutFixture& f) {
       // The minimum lifts the content width of 50 to 200, while the maximum cuts the content
       // height of 30 to 15. The fixed child keeps its 30 and overflows.
       f.open(D("p").w(fit(200)).h(fit(0, 15)));
       f.leaf(D("c").size(50, 30));
       f.close();
     },
     {{"p", 0, 0, 200, 15}, {"c", 0, 0, 50, 30}}},
    {"fit_max_clamps_down_fixed_child_keeps_size",
     [](LayoutFixture& f) {
       f.open(D("p").w(fit(0, 60)));
       f.leaf(D("c").size(100, 10));
       f.close();
     },
     {{"p", 0, 0, 60, 10}, {"c", 0, 0, 100, 10}}},
    {"grow_shares_remaining_space",
     [](LayoutFixture& f) {
       // The fixed child leaves 400 - 100 = 300, split into 150 each. Across the row, "a" grows to
       // the full height.
       f.open(D("row").size(400, 100));
       f.leaf(D("a").w(fix(100)).h(grow()));
       f.leaf(D("b").w(grow()).h(fix(10)));
       f.leaf(D("c").w(grow()).h(fix(10)));
       f.close();
     },
     {{"a", 0, 0, 100, 100}, {"b", 100, 0, 150, 10}, {"c", 250, 0, 150, 10}}},
    {"grow_respects_max",
     [](LayoutFixture& f) {
       // The gap leaves 390, an even share of 195. "a" stops at its maximum of 50 and the unused
       // part goes to "b": 390 - 50 = 340.
       f.open(D("row").size(400, 100).gap(10));
       f.leaf(D("a").w(grow(0, 50)).h(fix(10)));
       f.leaf(D("b").w(grow()).h(fix(10)));
       f.close();
     },
     {{"a", 0, 0, 50, 10}, {"b", 60, 0, 340, 10}}},
    {"grow_evens_out_smallest_first",
     [](LayoutFixture& f) {
       // "a" starts at its content width of 100 and "b" at 0, leaving 200. The smaller one is
       // raised to 100 first, then the last 100 is split, giving 150 each.
       f.open(D("row").size(300, 50));
       f.open(D("a").w(grow()));
       f.leaf(D("a_in").size(100, 10));
       f.close();
       f.leaf(D("b").w(grow()).h(fix(10)));
       f.close();
     },
     {{"a", 0, 0, 150, 10}, {"b", 150, 0, 150, 10}, {"a_in", 0, 0, 100, 10}}},
    {"grow_unequal_content_keeps_larger",
     [](LayoutFixture& f) {
       // With "a" already at 250, the 50 left over goes entirely to "b", which never catches up.
       // Equal shares of 150 would have cut into the content of "a".
       f.open(D("row").size(300, 50));
       f.open(D("a").w(grow()));
       f.leaf(D("a_in").size(250, 10));
       f.close();
       f.leaf(D("b").w(grow()).h(fix(10)));
       f.close();
     },
     {{"a", 0, 0, 250, 10}, {"b", 250, 0, 50, 10}}},
    {"grow_min_is_not_shrunk",
     [](LayoutFixture& f) {
       // The minimums add up to 160 in a row of 100, so the row overflows and "b" still starts at
       // 80.
       f.open(D("row").size(100, 50));
       f.leaf(D("a").w(grow(80)).h(fix(10)));
       f.leaf(D("b").w(grow(80)).h(fix(10)));
       f.close();
     },
     {{"a", 0, 0, 80, 10}, {"b", 80, 0, 80, 10}}},
    {"fit_children_shrink_largest_first",
     [](LayoutFixture& f) {
       // The content wants 140 + 30 = 170, which is 70 too much. "a" is the larger and gives up
       // the whole 70, staying above its longest word of 40, while "b" is already at its minimum.
       f.open(D("row").size(100, 100));
       f.open(D("a").w(fit()).h(fix(10)));
       f.text("aaaa aaaa aaaa");  // 140 wide, words of 40
       f.close();
       f.leaf(D("b").w(fit(30)).h(fix(10)));
       f.close();
     },
     {{"a", 0, 0, 70, 10}, {"b", 70, 0, 30, 10}}},
    {"percent_along_axis_after_gaps",
     [](LayoutFixture& f) {
       // Percentages apply to what is left after padding and gap: 420 - 20 - 20 = 380, so 95 and
       // 190. "b" starts at 10 + 95 + 20 = 125.
       f.open(D("row").size(420, 50).pad(10, 10, 0, 0).gap(20));
       f.leaf(D("a").w(pct(0.25f)).h(fix(10)));
       f.leaf(D("b").w(pct(0.5f)).h(pct(1.0f)));
       f.close();
     },
     {{"a", 10, 0, 95, 10}, {"b", 125, 0, 190, 50}}},
    {"percent_across_axis",
     [](LayoutFixture& f) {
       // Across the column the base is the padded width: half of 200 - 20 is 90.
       f.open(D("col").size(200, 100).ttb().pad(10));
       f.leaf(D("a").w(pct(0.5f)).h(fix(10)));
       f.close();
     },
     {{"a", 10, 10, 90, 10}}},
    {"align_center_center",
     [](LayoutFixture& f) {
       // The free space is halved on each axis: (200 - 50) / 2 = 75 and (100 - 20) / 2 = 40.
       f.open(D("p").size(200, 100).align(QV_LAYOUT_ALIGN_CENTER, QV_LAYOUT_ALIGN_CENTER));
       f.leaf(D("c").size(50, 20));
       f.close();
     },
     {{"c", 75, 40, 50, 20}}},
    {"align_end_end_with_padding_and_two_children",
     [](LayoutFixture& f) {
       // Along the row the children move as one block of 50 + 10 + 30 = 90 ending at 195, so it
       // starts at 105. Across it each child is aligned by itself to the bottom edge at 95, giving
       // 75 and 55.
       f.open(D("p").size(200, 100).pad(5).gap(10).align(QV_LAYOUT_ALIGN_END, QV_LAYOUT_ALIGN_END));
       f.leaf(D("c1").size(50, 20));
       f.leaf(D("c2").size(30, 40));
       f.close();
     },
     {{"c1", 105, 75, 50, 20}, {"c2", 165, 55, 30, 40}}},
    {"align_column_center_across",
     [](LayoutFixture& f) {
       // Each child is centered by its own width, so the left edges differ: 25 for the wide one
       // and 40 for the narrow one.
       f.open(D("col").size(100, 200).ttb().gap(4).align(QV_LAYOUT_ALIGN_CENTER, QV_LAYOUT_ALIGN_START));
       f.leaf(D("c1").size(50, 20));
       f.leaf(D("c2").size(20, 20));
       f.close();
     },
     {{"c1", 25, 0, 50, 20}, {"c2", 40, 24, 20, 20}}},
    {"nested_directions",
     [](LayoutFixture& f) {
       // Sizes are built from the inside out. The row is 20 + 5 + 20 = 45 wide, the column 45 + 4
       // = 49 wide and 2 + 20 + 10 + 30 + 2 = 64 high.
       f.open(D("col").ttb().gap(10).pad(2));
       f.open(D("row").gap(5));
       f.leaf(D("r1").size(20, 20));
       f.leaf(D("r2").size(20, 10));
       f.close();
       f.leaf(D("below").size(30, 30));
       f.close();
     },
     {{"col", 0, 0, 49, 64}, {"row", 2, 2, 45, 20}, {"r1", 2, 2, 20, 20}, {"r2", 27, 2, 20, 10},
      {"below", 2, 32, 30, 30}}},
    {"grow_across_axis_fills_inner",
     [](LayoutFixture& f) {
       // Across the column each growing child fills the inner width of 180 by itself, unless
       // capped as "b" is at 50. Along it, "b" takes 280 - 20 = 260.
       f.open(D("col").size(200, 300).ttb().pad(10));
       f.leaf(D("a").w(grow()).h(fix(20)));
       f.leaf(D("b").w(grow(0, 50)).h(grow()));
       f.close();
     },
     {{"a", 10, 10, 180, 20}, {"b", 10, 30, 50, 260}}},
    {"root_children_grow_to_layout",
     [](LayoutFixture& f) { f.leaf(D("full").w(grow()).h(grow())); },
     {{"full", 0, 0, 800, 600}}},
    {"text_wraps_at_spaces_in_fixed_row",
     [](LayoutFixture& f) {
       // The text is 140 wide and "aaaa bbbb" needs 90, so it breaks into two lines. The element
       // reports the 100 it was shrunk to, not the 90 of its longest line.
       f.open(D("row").size(100, 200));
       f.text("aaaa bbbb cccc", QV_LAYOUT_WRAP_WORDS, 0, "t");
       f.close();
     },
     {{"t", 0, 0, 100, 40}}},
    {"text_wraps_in_column_and_parent_height_follows",
     [](LayoutFixture& f) {
       // Heights are settled after wrapping: at width 95 the text takes two lines, so the column
       // becomes 40 + 10 = 50 high.
       f.open(D("col").w(fix(95)).ttb().pad(0, 0, 5, 5));
       f.text("aaaa bbbb cccc dd", QV_LAYOUT_WRAP_WORDS, 0, "t");
       f.close();
     },
     {{"col", 0, 0, 95, 50}, {"t", 0, 5, 95, 40}}},
    {"text_newlines_only",
     [](LayoutFixture& f) {
       // Breaking only at newlines leaves "cde" at 30, wider than the row of 20.
       f.open(D("row").size(20, 200));
       f.text("ab\ncde", QV_LAYOUT_WRAP_NEWLINES, 0, "t");
       f.close();
     },
     {{"t", 0, 0, 30, 40}}},
    {"text_no_wrap_overflows",
     [](LayoutFixture& f) {
       f.open(D("row").size(50, 200));
       f.text("abc def\nxy", QV_LAYOUT_WRAP_NONE, 0, "t");
       f.close();
     },
     {{"t", 0, 0, 100, 20}}},
    {"text_line_height",
     [](LayoutFixture& f) {
       f.open(D("row").size(60, 200));
       f.text("aaa bbb", QV_LAYOUT_WRAP_WORDS, 30, "t");
       f.close();
     },
     {{"t", 0, 0, 60, 60}}},
    {"long_word_keeps_its_width",
     [](LayoutFixture& f) {
       // Text does not shrink below its longest word, here 8 bytes or 80, even though the row is
       // 50 wide.
       f.open(D("row").size(50, 200));
       f.text("abcdefgh ij", QV_LAYOUT_WRAP_WORDS, 0, "t");
       f.close();
     },
     {{"t", 0, 0, 80, 40}}},
    {"floating_attach_points_and_offset",
     [](LayoutFixture& f) {
       // The element's own point is laid on the parent's point and the offset added, with padding
       // ignored. "br" lands at 100 + 5 and 100 + 6; "above" hangs its bottom center on (50, 0),
       // giving 30 and -10.
       f.open(D("p").size(100, 100).pad(20));
       f.leaf(D("c").size(10, 10));
       f.leaf(D("br").size(20, 20).floating(QV_LAYOUT_FLOAT_PARENT, QV_LAYOUT_ATTACH_LEFT_TOP,
                                            QV_LAYOUT_ATTACH_RIGHT_BOTTOM, 5, 6));
       f.leaf(D("cc").size(20, 10).floating(QV_LAYOUT_FLOAT_PARENT, QV_LAYOUT_ATTACH_CENTER_CENTER,
                                            QV_LAYOUT_ATTACH_CENTER_CENTER));
       f.leaf(D("above").size(40, 10).floating(QV_LAYOUT_FLOAT_PARENT, QV_LAYOUT_ATTACH_CENTER_BOTTOM,
                                               QV_LAYOUT_ATTACH_CENTER_TOP));
       f.close();
     },
     {{"p", 0, 0, 100, 100}, {"c", 20, 20, 10, 10}, {"br", 105, 106, 20, 20}, {"cc", 40, 45, 20, 10},
      {"above", 30, -10, 40, 10}}},
    {"floating_does_not_size_its_parent",
     [](LayoutFixture& f) {
       f.open(D("p"));
       f.leaf(D("c").size(10, 10));
       f.leaf(D("fl").size(50, 50).floating(QV_LAYOUT_FLOAT_PARENT, 0, 0));
       f.close();
     },
     {{"p", 0, 0, 10, 10}, {"fl", 0, 0, 50, 50}}},
    {"floating_to_root_and_to_element",
     [](LayoutFixture& f) {
       // The root's bottom center is (400, 600), so "toast" sits at 400 - 100 and 600 - 50 - 10.
       // "menu" hangs from the anchor's lower left corner at (300, 40).
       f.open(D("bar").size(800, 40).pad(0));
       f.leaf(D("gap").size(300, 40));
       f.leaf(D("anchor").size(100, 40));
       f.close();
       f.leaf(D("toast").size(200, 50).floating(QV_LAYOUT_FLOAT_ROOT, QV_LAYOUT_ATTACH_CENTER_BOTTOM,
                                                QV_LAYOUT_ATTACH_CENTER_BOTTOM, 0, -10));
       f.leaf(D("menu").size(120, 60).parent("anchor").floating(QV_LAYOUT_FLOAT_ELEMENT, QV_LAYOUT_ATTACH_LEFT_TOP,
                                                                QV_LAYOUT_ATTACH_LEFT_BOTTOM));
     },
     {{"toast", 300, 540, 200, 50}, {"menu", 300, 40, 120, 60}}},
    {"floating_attached_to_element_declared_later",
     [](LayoutFixture& f) {
       // The target does not exist yet when "tip" is declared, so the attachment has to be
       // resolved after the tree is complete. "late" ends up at (0, 100) and 30 wide, putting its
       // right top at (30, 100).
       f.leaf(D("tip").size(10, 10).parent("late").floating(QV_LAYOUT_FLOAT_ELEMENT, QV_LAYOUT_ATTACH_LEFT_TOP,
                                                            QV_LAYOUT_ATTACH_RIGHT_TOP));
       f.open(D("col").ttb());
       f.leaf(D("spacer").size(10, 100));
       f.leaf(D("late").size(30, 30));
       f.close();
     },
     {{"tip", 30, 100, 10, 10}}},
    {"floating_grow_takes_parent_size",
     [](LayoutFixture& f) {
       f.open(D("p").size(120, 80));
       f.leaf(D("overlay").w(grow()).h(grow()).floating(QV_LAYOUT_FLOAT_PARENT, 0, 0));
       f.close();
     },
     {{"overlay", 0, 0, 120, 80}}},
    {"scroll_offset_moves_children_and_keeps_content",
     [](LayoutFixture& f) {
       // The offset shifts positions only. The 120 of content is not squeezed into 50, because the
       // column clips along that axis.
       f.open(D("list").size(100, 50).ttb().clip(false, true, 0, -30));
       f.leaf(D("i0").size(100, 40));
       f.leaf(D("i1").size(100, 40));
       f.leaf(D("i2").size(100, 40));
       f.close();
     },
     {{"list", 0, 0, 100, 50}, {"i0", 0, -30, 100, 40}, {"i1", 0, 10, 100, 40}, {"i2", 0, 50, 100, 40}}},
    {"clip_axis_does_not_shrink_children",
     [](LayoutFixture& f) {
       // The same text in an unclipped row of 100 wraps to two lines; clipping horizontally lets
       // it keep its full 140.
       f.open(D("list").size(100, 50).clip(true, false));
       f.leaf(D("a").w(fit()).h(fix(10)));
       f.text("aaaa bbbb cccc", QV_LAYOUT_WRAP_WORDS, 0, "t");
       f.close();
     },
     {{"t", 0, 0, 140, 20}}},
};

class TreeTest : public LayoutFixture, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TreeTest, LaysOutToExpectedRectangles) {
  const TreeCase& c = GetParam();
  qv_layout_begin(ctx);
  c.build(*this);
  qv_layout_end(ctx);
  EXPECT_TRUE(errors.types.empty()) << c.name << ": " << (errors.messages.empty() ? "" : errors.messages[0]);
  for (const Expect& e : c.expect) {
    // Names the case and element in a failure, since the comparison macro reports only its own
    // expressions.
    SCOPED_TRACE(std::string(c.name) + " / " + e.name);
    EXPECT_RECT(rect(e.name), e.x, e.y, e.w, e.h);
  }
}

// The case name becomes part of the gtest test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, TreeTest, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST_F(LayoutFixture, ScrollContentSizeIsReported) {
  qv_layout_begin(ctx);
  open(D("list").size(100, 50).ttb().pad(5).gap(2).clip(false, true));
  leaf(D("i0").size(80, 40));
  leaf(D("i1").size(120, 40));
  close();
  qv_layout_end(ctx);
  qv_layout_element_data d = qv_layout_element(ctx, lid("list"));
  ASSERT_TRUE(d.found);
  // Content includes padding and gap and may exceed the element's own size: 5 + 120 + 5 = 130 and
  // 5 + 40 + 2 + 40 + 5 = 92.
  EXPECT_NEAR(d.content.width, 130, 0.01);
  EXPECT_NEAR(d.content.height, 92, 0.01);
  qv_layout_element_data child = qv_layout_element(ctx, lid("i1"));
  EXPECT_EQ(child.clip_parent, lid("list"));
  EXPECT_EQ(child.parent_id, lid("list"));
  // Only the vertical axis clips, so the horizontal range is left practically unbounded, from
  // -1e30 to 1e30.
  EXPECT_RECT(child.clip, -1e30f, 0, 2e30f, 50);
}

TEST_F(LayoutFixture, ElementDataIsTheLastFinishedLayoutWhileDeclaring) {
  qv_layout_begin(ctx);
  leaf(D("a").size(10, 20));
  qv_layout_end(ctx);
  qv_layout_begin(ctx);
  // Still the previous frame's rectangle until this frame ends.
  EXPECT_RECT(rect("a"), 0, 0, 10, 20);
  leaf(D("b").size(5, 5));
  qv_layout_end(ctx);
  // An element that is not declared again disappears once the next layout finishes.
  EXPECT_FALSE(qv_layout_element(ctx, lid("a")).found);
  EXPECT_TRUE(qv_layout_element(ctx, lid("b")).found);
}

TEST(LayoutIds, HashesAreStableNonZeroAndIndexed) {
  EXPECT_EQ(qv_layout_id_cstr("upgrades_panel/toggle/button"), qv_layout_id_cstr("upgrades_panel/toggle/button"));
  EXPECT_NE(qv_layout_id_cstr("a"), qv_layout_id_cstr("b"));
  EXPECT_NE(qv_layout_id("", 0), 0u);
  uint32_t row0 = qv_layout_id_indexed("row", 3, 0), row1 = qv_layout_id_indexed("row", 3, 1);
  EXPECT_NE(row0, row1);
  EXPECT_NE(row0, 0u);
  // The indexed mix, computed by hand for index 1.
  uint32_t x = 1u * 0x9E3779B1u, y = qv_layout_id("row", 3) * 0x85EBCA6Bu;
  // The multiplications rely on uint32_t wrapping around, so wider types here would give a
  // different id.
  uint32_t h = x ^ y;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  EXPECT_EQ(row1, h);
  // Index 0 mixes the name's part alone.
  EXPECT_EQ(qv_layout_id_indexed("row", 3, 0), [] {
    uint32_t yy = qv_layout_id("row", 3) * 0x85EBCA6Bu;
    uint32_t hh = yy;
    hh ^= hh >> 13;
    hh *= 0xC2B2AE35u;
    hh ^= hh >> 16;
    return hh;
  }());
}

}  // namespace
