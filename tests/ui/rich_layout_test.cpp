// Rich-text layout: words fill lines, long words break between code points,
// alignment, line heights, inline images and fragments across runs.
#include "tests/ui/rich_fixture.h"

namespace {

struct RichLayoutFixture : RichFixture {
  void lay(const char* s, float width, const qv_rich_tagset* tags = nullptr) {
    parse(s, tags);
    qv_rich_layout(&doc, &base, &fonts, width, &block);
  }
  std::string frag_text(uint32_t i) const {
    return std::string(doc.text + block.frags[i].start, block.frags[i].length);
  }
  std::string line_text(uint32_t l) const {
    std::string out;
    for (uint32_t f = 0; f < block.lines[l].frag_count; ++f) out += frag_text(block.lines[l].first_frag + f);
    return out;
  }
};

TEST_F(RichLayoutFixture, WordsFillLinesInsideTheWidth) {
  lay("aaa bbb ccc dd", 75);
  ASSERT_EQ(block.line_count, 2u);
  EXPECT_EQ(line_text(0), "aaa bbb ");
  EXPECT_EQ(line_text(1), "ccc dd");
  EXPECT_FLOAT_EQ(block.lines[0].width, 70);  // the trailing space does not count
  EXPECT_FLOAT_EQ(block.lines[0].height, 20);
  EXPECT_FLOAT_EQ(block.lines[1].top, 20);
  EXPECT_FLOAT_EQ(block.lines[1].baseline, 36);
  EXPECT_FLOAT_EQ(block.width, 70);
  EXPECT_FLOAT_EQ(block.height, 40);
}

TEST_F(RichLayoutFixture, ALongWordIsBrokenInsideTheWord) {
  lay("abcdefghij x", 45);
  ASSERT_EQ(block.line_count, 3u);
  EXPECT_EQ(line_text(0), "abcd");
  EXPECT_EQ(line_text(1), "efgh");
  EXPECT_EQ(line_text(2), "ij x");
  // The second line starts in the middle of abcdefghij, so its first fragment must not count as a
  // word start.
  EXPECT_FALSE(block.frags[block.lines[1].first_frag].word_start);
}

TEST_F(RichLayoutFixture, BreaksBetweenCodePointsNotBytes) {
  lay("\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3", 25);  // four two-byte letters
  // 25 units hold two letters of 10 each; a break counted in bytes could split a pair and leave
  // broken UTF-8.
  ASSERT_EQ(block.line_count, 2u);
  EXPECT_EQ(line_text(0), "\xD0\xB0\xD0\xB1");
  EXPECT_EQ(line_text(1), "\xD0\xB2\xD0\xB3");
}

TEST_F(RichLayoutFixture, AWordSpansRunsAndMovesWhole) {
  // "aaaa b" alone needs 60 of the 55 units, and a change of run is no place to break, so b, c and
  // d move down together.
  lay("aaaa b<b>c</b>d", 55);
  ASSERT_EQ(block.line_count, 2u);
  EXPECT_EQ(line_text(1), "bcd");
  EXPECT_EQ(block.lines[1].frag_count, 3u);
  EXPECT_FLOAT_EQ(block.frags[block.lines[1].first_frag + 2].x, 20);
  // glyph_index counts through the whole text, not per line: aaaa, the space and b come before c,
  // which gives 6.
  EXPECT_EQ(block.frags[block.lines[1].first_frag + 1].glyph_index, 6u);
}

TEST_F(RichLayoutFixture, ScaledRunsMakeTallerLinesAndNewlinesBreak) {
  base.line_gap = 4;
  lay("a<scale=2>B</scale>\nc", 0);
  ASSERT_EQ(block.line_count, 2u);
  EXPECT_FLOAT_EQ(block.lines[0].height, 40 + 4);
  EXPECT_FLOAT_EQ(block.lines[0].baseline, 32);
  EXPECT_FLOAT_EQ(block.frags[1].width, 20);
  EXPECT_FLOAT_EQ(block.lines[1].height, 24);
  // The gap is added to both lines, the last one included: 44 + 24.
  EXPECT_FLOAT_EQ(block.height, 68);
}

struct AlignCase {
  uint8_t align;
  float x_first_line, x_second_word;
};

class AlignTest : public RichLayoutFixture, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignTest, PlacesLinesWithinTheWidth) {
  base.align = GetParam().align;
  lay("aa bb cccccc", 100);  // "aa bb " (50) then "cccccc"
  ASSERT_EQ(block.line_count, 2u);
  // The first line measures 50 without its trailing space, which leaves 50. Centring puts half of
  // that in front, right alignment all of it, and justify adds it to the one gap, moving bb from
  // 30 to 80.
  EXPECT_FLOAT_EQ(block.frags[0].x, GetParam().x_first_line);
  EXPECT_FLOAT_EQ(block.frags[1].x, GetParam().x_second_word);
  if (GetParam().align != QV_RICH_ALIGN_LEFT) {
    // An aligned block reports the full width, not the 60 of its widest line.
    EXPECT_FLOAT_EQ(block.width, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Alignments, AlignTest,
                         ::testing::Values(AlignCase{QV_RICH_ALIGN_LEFT, 0, 30}, AlignCase{QV_RICH_ALIGN_CENTER, 25, 55},
                                           AlignCase{QV_RICH_ALIGN_RIGHT, 50, 80},
                                           AlignCase{QV_RICH_ALIGN_JUSTIFY, 0, 80}));

TEST_F(RichLayoutFixture, InlineImagesTakeTheirScaledSize) {
  base.default_atlas = 3;
  lay("a<img=coin scale=2/>b<img=coin valign=top/>", 0);
  ASSERT_EQ(block.frag_count, 4u);
  EXPECT_FLOAT_EQ(block.frags[1].width, 32);
  EXPECT_FLOAT_EQ(block.frags[1].ascent, 32);   // on the baseline
  EXPECT_FLOAT_EQ(block.frags[3].ascent, 16);   // top at the font's ascent
  EXPECT_FLOAT_EQ(block.frags[3].descent, 0);
  // The doubled coin rises 32 above the baseline, and the text still needs 4 below it.
  EXPECT_FLOAT_EQ(block.lines[0].height, 32 + 4);
  EXPECT_FLOAT_EQ(block.frags[2].x, 42);
}

TEST_F(RichLayoutFixture, EmptyTextIsOneEmptyLine) {
  lay("", 100);
  EXPECT_EQ(block.line_count, 1u);
  EXPECT_FLOAT_EQ(block.height, 20);
  EXPECT_FLOAT_EQ(block.width, 0);
}

}  // namespace
