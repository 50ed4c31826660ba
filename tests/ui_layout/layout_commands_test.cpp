// Render commands (order, z, clipping, borders, text lines, culling), the
// error handler for every error, and hover from the pointer state.
#include "tests/ui_layout/layout_fixture.h"

namespace {

// Declares small element trees and compares what the layout engine makes of them with exact
// expected values. Trees are declared between qv_layout_begin and qv_layout_end with the fixture's
// open, leaf, text and close; the end call returns the command list that the drawing tests read.
// The error tests are a table of small scenarios run by one parameterized test, which looks at
// what the fixture's handler recorded. The hover tests set a pointer after the layout has ended
// and ask which elements lie under it.
std::vector<uint8_t> types_of(qv_layout_commands c) {
  std::vector<uint8_t> t;
  for (uint32_t i = 0; i < c.count; ++i) t.push_back(c.items[i].type);
  return t;
}

// Three elements give three commands: the panel's background, the child's, and the panel's border
// last, so that it is drawn over the children.
TEST_F(LayoutFixture, CommandsFollowTreeOrderWithBordersAfterChildren) {
  qv_layout_begin(ctx);
  open(D("panel").size(200, 100).bg().border(2));
  leaf(D("child").size(20, 20).bg());
  leaf(D("invisible").size(20, 20));  // no background: no command
  close();
  cmds = qv_layout_end(ctx);
  ASSERT_EQ(cmds.count, 3u);
  EXPECT_EQ(cmds.items[0].type, QV_LAYOUT_CMD_RECTANGLE);
  EXPECT_EQ(cmds.items[0].id, lid("panel"));
  EXPECT_EQ(cmds.items[1].type, QV_LAYOUT_CMD_RECTANGLE);
  EXPECT_EQ(cmds.items[1].id, lid("child"));
  EXPECT_EQ(cmds.items[2].type, QV_LAYOUT_CMD_BORDER);
  EXPECT_EQ(cmds.items[2].border_left, 2);
  EXPECT_RECT(cmds.items[2].rect, 0, 0, 200, 100);
}

// The base tree counts as z 0, so a floating child with -1 comes before its own parent. top_a and
// top_b share z 5 and keep their order of declaration, although one hangs on the parent and the
// other on the root.
TEST_F(LayoutFixture, FloatingTreesAreSortedByZStably) {
  qv_layout_begin(ctx);
  open(D("base").size(100, 100).bg());
  leaf(D("top_a").size(10, 10).bg().floating(QV_LAYOUT_FLOAT_PARENT, 0, 0, 0, 0, 5));
  leaf(D("below").size(10, 10).bg().floating(QV_LAYOUT_FLOAT_PARENT, 0, 0, 0, 0, -1));
  close();
  leaf(D("top_b").size(10, 10).bg().floating(QV_LAYOUT_FLOAT_ROOT, 0, 0, 0, 0, 5));
  leaf(D("mid").size(10, 10).bg().floating(QV_LAYOUT_FLOAT_ROOT, 0, 0, 0, 0, 2));
  cmds = qv_layout_end(ctx);
  std::vector<uint32_t> order;
  std::vector<int> z;
  for (uint32_t i = 0; i < cmds.count; ++i) {
    order.push_back(cmds.items[i].id);
    z.push_back(cmds.items[i].z_index);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{lid("below"), lid("base"), lid("mid"), lid("top_a"), lid("top_b")}));
  EXPECT_EQ(z, (std::vector<int>{-1, 0, 2, 5, 5}));
}

TEST_F(LayoutFixture, ClippingBracketsChildrenWithScissors) {
  qv_layout_begin(ctx);
  // Clips y only and shifts the children by -10, so the row starts at -10. The unclipped x axis
  // gets a practically endless scissor, from -1e30 and 2e30 wide. The list's background stays
  // outside the scissor pair, its border inside.
  open(D("list").size(100, 50).ttb().bg().clip(false, true, 0, -10).border(1));
  leaf(D("row").size(100, 40).bg());
  close();
  leaf(D("after").size(10, 10).bg());
  cmds = qv_layout_end(ctx);
  EXPECT_EQ(types_of(cmds), (std::vector<uint8_t>{QV_LAYOUT_CMD_RECTANGLE, QV_LAYOUT_CMD_SCISSOR_START,
                                                  QV_LAYOUT_CMD_RECTANGLE, QV_LAYOUT_CMD_BORDER,
                                                  QV_LAYOUT_CMD_SCISSOR_END, QV_LAYOUT_CMD_RECTANGLE}));
  EXPECT_RECT(cmds.items[1].rect, -1e30f, 0, 2e30f, 50);
  EXPECT_RECT(cmds.items[2].rect, 0, -10, 100, 40);
}

TEST_F(LayoutFixture, FloatingClippedToParentGetsItsOwnScissor) {
  qv_layout_begin(ctx);
  open(D("view").size(100, 50).clip(true, true));
  // The floating tree is emitted after the view's scissor pair has already closed, so clipping to
  // the parent needs a second pair with the view's rectangle.
  leaf(D("tip").size(30, 30).bg().clip_to_parent().floating(QV_LAYOUT_FLOAT_PARENT, 0, 0, 0, 0, 3));
  close();
  cmds = qv_layout_end(ctx);
  EXPECT_EQ(types_of(cmds), (std::vector<uint8_t>{QV_LAYOUT_CMD_SCISSOR_START, QV_LAYOUT_CMD_SCISSOR_END,
                                                  QV_LAYOUT_CMD_SCISSOR_START, QV_LAYOUT_CMD_RECTANGLE,
                                                  QV_LAYOUT_CMD_SCISSOR_END}));
  EXPECT_RECT(cmds.items[2].rect, 0, 0, 100, 50);
}

TEST_F(LayoutFixture, TextEmitsOneCommandPerLineAligned) {
  qv_layout_begin(ctx);
  open(D("box").size(100, 200));
  // A character measures 10 wide here: all 14 would need 140 of the 100 available, so the third
  // word wraps. The lines are 90 and 40 wide and start at x 10 and 60. The space at the break is
  // dropped.
  text("aaaa bbbb cccc", QV_LAYOUT_WRAP_WORDS, 30, "t", QV_LAYOUT_ALIGN_END);
  close();
  cmds = qv_layout_end(ctx);
  ASSERT_EQ(cmds.count, 2u);
  // The characters are taken with their length because a line is a slice of the whole text, with
  // no terminator of its own.
  EXPECT_EQ(std::string(cmds.items[0].text.chars, (size_t)cmds.items[0].text.length), "aaaa bbbb");
  EXPECT_EQ(std::string(cmds.items[1].text.chars, (size_t)cmds.items[1].text.length), "cccc");
  // Right-aligned in the 100-wide element; the 20-high line centred in its 30.
  EXPECT_RECT(cmds.items[0].rect, 10, 5, 90, 20);
  EXPECT_RECT(cmds.items[1].rect, 60, 35, 40, 20);
  EXPECT_EQ(cmds.items[0].text_config->font_size, 20);
}

TEST_F(LayoutFixture, ImageCustomAndBetweenChildrenBorders) {
  int image_payload = 0, custom_payload = 0;
  qv_layout_begin(ctx);
  // The children cover x 0 to 20 and 30 to 50. The 2-wide border between them is centred in the
  // gap at 25, which gives x 24.
  D row = D("row").size(100, 20).gap(10).border(0, 2);
  open(row);
  // An image with a background still yields a single command, and the custom element yields one
  // without any background.
  D img = D("img").size(20, 20).bg();
  img.d.image = &image_payload;
  leaf(img);
  D cus = D("cus").size(20, 20);
  cus.d.custom = &custom_payload;
  leaf(cus);
  close();
  cmds = qv_layout_end(ctx);
  ASSERT_EQ(cmds.count, 3u);
  EXPECT_EQ(cmds.items[0].type, QV_LAYOUT_CMD_IMAGE);
  EXPECT_EQ(cmds.items[0].payload, &image_payload);
  EXPECT_EQ(cmds.items[1].type, QV_LAYOUT_CMD_CUSTOM);
  EXPECT_EQ(cmds.items[1].payload, &custom_payload);
  EXPECT_EQ(cmds.items[2].type, QV_LAYOUT_CMD_RECTANGLE);
  EXPECT_RECT(cmds.items[2].rect, 24, 0, 2, 20);
}

TEST_F(LayoutFixture, ElementsOutsideTheLayoutAreCulled) {
  qv_layout_begin(ctx);
  leaf(D("off").size(10, 10).bg().floating(QV_LAYOUT_FLOAT_ROOT, 0, 0, 900, 0));
  leaf(D("on").size(10, 10).bg());
  cmds = qv_layout_end(ctx);
  ASSERT_EQ(cmds.count, 1u);
  EXPECT_EQ(cmds.items[0].id, lid("on"));
  // Culling drops only the draw command; the element is still laid out and can be looked up.
  EXPECT_TRUE(qv_layout_element(ctx, lid("off")).found);
}

// >>errors
struct ErrorCase {
  const char* name;
  int type;
  // A plain function pointer, so the table's lambdas cannot capture anything and get the fixture
  // as an argument.
  void (*run)(LayoutFixture& f);
};

const ErrorCase kErrors[] = {
    {"too_many_elements", QV_LAYOUT_ERROR_TOO_MANY_ELEMENTS,
     [](LayoutFixture& f) {
       f.make(4);
       qv_layout_begin(f.ctx);
       for (int i = 0; i < 3; ++i) f.leaf(D());
       f.open(D("over"));
       f.leaf(D("inner"));  // closes stay balanced while refused
       f.close();
       f.leaf(D("after"));
       qv_layout_end(f.ctx);
       // The layout's root takes one of the four places and the three leaves take the rest; all
       // later elements are refused.
       EXPECT_EQ(qv_layout_element_count(f.ctx), 4u);
     }},
    {"duplicate_id", QV_LAYOUT_ERROR_DUPLICATE_ID,
     [](LayoutFixture& f) {
       qv_layout_begin(f.ctx);
       f.leaf(D("same").size(10, 10));
       f.leaf(D("same").size(20, 20));
       qv_layout_end(f.ctx);
       // The first declaration keeps the id, so the lookup finds 10 x 10 and not 20 x 20.
       EXPECT_RECT(f.rect("same"), 0, 0, 10, 10);
     }},
    {"floating_parent_not_found", QV_LAYOUT_ERROR_FLOATING_PARENT_NOT_FOUND,
     [](LayoutFixture& f) {
       qv_layout_begin(f.ctx);
       f.leaf(D("lost").size(10, 10).parent("nowhere").floating(QV_LAYOUT_FLOAT_ELEMENT, 0, 0, 7, 8));
       qv_layout_end(f.ctx);
       EXPECT_RECT(f.rect("lost"), 7, 8, 10, 10);  // falls back to the layout
     }},
    {"percent_over_1", QV_LAYOUT_ERROR_PERCENT_OVER_1,
     [](LayoutFixture& f) {
       qv_layout_begin(f.ctx);
       f.open(D("p").size(100, 10));
       f.leaf(D("c").w(qv_layout_percent(1.5f)).h(qv_layout_fixed(10)));
       f.close();
       qv_layout_end(f.ctx);
       // The share is limited to 1, so the child is 100 wide instead of 150.
       EXPECT_RECT(f.rect("c"), 0, 0, 100, 10);
     }},
    {"unbalanced_close", QV_LAYOUT_ERROR_UNBALANCED,
     [](LayoutFixture& f) {
       qv_layout_begin(f.ctx);
       f.close();
       qv_layout_end(f.ctx);
     }},
    {"end_with_open_elements", QV_LAYOUT_ERROR_UNBALANCED,
     [](LayoutFixture& f) {
       qv_layout_begin(f.ctx);
       f.open(D("left_open").size(5, 5));
       qv_layout_end(f.ctx);
       // The element left open is reported but still laid out.
       EXPECT_TRUE(qv_layout_element(f.ctx, lid("left_open")).found);
     }},
    {"measure_missing", QV_LAYOUT_ERROR_MEASURE_MISSING,
     [](LayoutFixture& f) {
       qv_layout_set_measure(f.ctx, nullptr, nullptr);
       qv_layout_begin(f.ctx);
       f.text("abc");
       qv_layout_end(f.ctx);
     }},
    {"text_lines_full", QV_LAYOUT_ERROR_TOO_MANY_TEXT_LINES,
     [](LayoutFixture& f) {
       f.make(2);
       qv_layout_begin(f.ctx);
       std::string many(200, '\n');
       static std::string keep;
       // The layout is given a pointer to the characters, so they are kept in a static that
       // outlives this function.
       keep = many;
       qv_layout_text_config cfg{};
       cfg.wrap = QV_LAYOUT_WRAP_NEWLINES;
       qv_layout_text_element(f.ctx, {keep.data(), (int32_t)keep.size()}, &cfg, 0);
       qv_layout_end(f.ctx);
     }},
    {"arena_too_small", QV_LAYOUT_ERROR_ARENA_FULL,
     [](LayoutFixture& f) {
       qv_layout_desc desc{};
       desc.max_elements = 64;
       desc.on_error = record_error;
       desc.error_user = &f.errors;
       // One byte below the minimum for 64 elements. The handler is passed in the description,
       // since no context exists to report through.
       std::vector<uint8_t> small(qv_layout_min_memory(64) - 1);
       EXPECT_EQ(qv_layout_create(small.data(), small.size(), &desc), nullptr);
     }},
};

class ErrorTest : public LayoutFixture, public ::testing::WithParamInterface<ErrorCase> {};

// Only the first error is compared, so a scenario may cause more after it. The ASSERT guards the
// access to element 0.
TEST_P(ErrorTest, ReportsToTheHandler) {
  const ErrorCase& c = GetParam();
  c.run(*this);
  ASSERT_FALSE(errors.types.empty()) << c.name;
  EXPECT_EQ(errors.types[0], c.type) << c.name << ": " << errors.messages[0];
  EXPECT_FALSE(errors.messages[0].empty());
}

// The table's names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Errors, ErrorTest, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(LayoutCreate, RefusesBadElementCounts) {
  std::vector<uint8_t> mem(1 << 20);
  // No handler is set here, so a refusal shows only in the null or zero result.
  qv_layout_desc desc{};
  EXPECT_EQ(qv_layout_min_memory(0), 0u);
  EXPECT_EQ(qv_layout_min_memory(65536), 0u);
  desc.max_elements = 0;
  EXPECT_EQ(qv_layout_create(mem.data(), mem.size(), &desc), nullptr);
  desc.max_elements = 65536;
  EXPECT_EQ(qv_layout_create(mem.data(), mem.size(), &desc), nullptr);
}

// >>hover
TEST_F(LayoutFixture, PointerHoversTopmostCapturingTreeAndThroughPassthrough) {
  qv_layout_begin(ctx);
  open(D("panel").size(200, 200));
  leaf(D("button").size(50, 50));
  close();
  leaf(D("modal").size(100, 100).floating(QV_LAYOUT_FLOAT_ROOT, 0, 0, 0, 0, 10));
  leaf(D("glass").size(300, 300).passthrough().floating(QV_LAYOUT_FLOAT_ROOT, 0, 0, 0, 0, 20));
  qv_layout_end(ctx);
  // All three floating or nested boxes cover this point. The glass lets the pointer through to the
  // modal, which keeps it from the tree below.
  qv_layout_set_pointer(ctx, {10, 10}, false);
  EXPECT_TRUE(qv_layout_pointer_over(ctx, lid("glass")));
  EXPECT_TRUE(qv_layout_pointer_over(ctx, lid("modal")));
  EXPECT_FALSE(qv_layout_pointer_over(ctx, lid("button")));  // the modal captures
  qv_layout_set_pointer(ctx, {150, 150}, false);
  EXPECT_TRUE(qv_layout_pointer_over(ctx, lid("glass")));
  EXPECT_FALSE(qv_layout_pointer_over(ctx, lid("modal")));
  EXPECT_TRUE(qv_layout_pointer_over(ctx, lid("panel")));
  const uint32_t* ids = nullptr;
  uint32_t n = qv_layout_pointer_over_ids(ctx, &ids);
  // Glass, panel and the layout's root: the button and the modal do not reach (150, 150). The
  // topmost comes first.
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(ids[0], lid("glass"));
}

TEST_F(LayoutFixture, ClippedAwayElementsAreNotHovered) {
  qv_layout_begin(ctx);
  open(D("list").size(100, 50).ttb().clip(false, true));
  leaf(D("visible").size(100, 40));
  leaf(D("hidden").size(100, 40));
  close();
  qv_layout_end(ctx);
  // The hidden row spans y 40 to 80, but the list ends at 50. So 60 is inside the row and clipped
  // away, while 45 is inside both.
  qv_layout_set_pointer(ctx, {10, 60}, false);
  EXPECT_FALSE(qv_layout_pointer_over(ctx, lid("hidden")));
  qv_layout_set_pointer(ctx, {10, 45}, false);
  EXPECT_TRUE(qv_layout_pointer_over(ctx, lid("hidden")));
  // During the next declaration the open element's hover comes from the last layout.
  qv_layout_begin(ctx);
  open(D("list").size(100, 50));
  EXPECT_TRUE(qv_layout_hovered(ctx));
  close();
  qv_layout_end(ctx);
}

}  // namespace
