// Markup: every message of the parser with the text that survives, the
// style stack, the tag set, the stock effects, and the limits that keep
// huge values finite.
#include <math.h>

#include <cmath>

#include "engine/core/hash.h"
#include "tests/ui/rich_fixture.h"

namespace {

// Runs markup through the parser and checks the runs and warnings it yields, then calls the stock
// effects directly and compares the glyph values. The message table feeds one parameterized test,
// which pairs a markup string with its first warning and the text that survives. The style tests
// read doc.runs by index, so they rely on text on either side of a tag landing in separate runs.
// For the parser tests, parse() fills doc and warnings, and a second parse replaces the runs of
// the first. Tag sets are local to a test and are cleared before anything is added.
struct MessageCase {
  const char* markup;
  bool tagset;
  const char* message;  // the first warning, exactly
  const char* plain;    // the text that is kept
};

// Several markups appear twice, with and without a tag set, because the parser reports a missing
// set differently from a name the set does not hold. Bad UTF-8 costs the whole text segment, not
// just the bad byte: in the row with \xC3 the following '(' is no continuation byte, and the a and
// b around it go too. Image and object rows expect empty text even where the image is kept with a
// default, since they add no letters.
const MessageCase kMessages[] = {
    {"x<y", false, "rich markup: unterminated tag (no '>') -- truncated", "x"},
    {"a<>b", false, "rich markup: empty tag <> -- skipped", "ab"},
    {"a</zz>b", false, "rich markup: unknown close tag '</zz>' -- skipped", "ab"},
    {"a<b>b</i>c", false, "rich markup: mismatched close '</i>' -- closing the open tag instead", "abc"},
    {"a</b>b", false, "rich markup: close tag '</b>' with no open -- skipped", "ab"},
    {"<blink>a</blink>", false, "rich markup: unknown tag 'blink' -- skipped", "a"},
    {"<color=sky>a</color>", true, "rich markup: unknown color name 'sky' -- skipped", "a"},
    {"<color=sky>a</color>", false, "rich markup: named <color=sky> needs a tagset -- skipped", "a"},
    {"<color=>a</color>", false, "rich markup: <color=> needs a value -- skipped", "a"},
    {"<color=#FFF>a</color>", false, "rich markup: <color=#hex> must be #RRGGBB, got '#FFF' -- skipped", "a"},
    {"<color=#GG0000>a</color>", false, "rich markup: malformed hex in <color=#GG0000> -- skipped", "a"},
    {"<scale=0>a</scale>", false, "rich markup: <scale=0> must be finite > 0 -- using 1.0", "a"},
    {"<font=mono>a</font>", true, "rich markup: unknown font name 'mono' -- skipped", "a"},
    {"<font=mono>a</font>", false, "rich markup: <font=mono> needs a tagset + name -- skipped", "a"},
    {"<link=a><link=b>x</link></link>", false, "rich markup: nested <link=b> is not allowed -- skipped", "x"},
    {"<link=>x</link>", false, "rich markup: <link=> needs an id -- skipped", "x"},
    {"<fx=>x</fx>", true, "rich markup: <fx=> empty effect name -- skipped", "x"},
    {"<fx=mine amp=2>x</fx>", true, "rich markup: <fx=mine k=v> params apply to STOCK effects only -- params ignored",
     "x"},
    {"<fx=zap>x</fx>", true, "rich markup: unknown effect name 'zap' -- skipped", "x"},
    {"<fx=wave>x</fx>", false, "rich markup: <fx=wave> needs a tagset + name -- skipped", "x"},
    {"<fx=wave q=1>x</fx>", true, "rich markup: <fx=name k=v> unknown param key 'q' (use amp|speed) -- skipped", "x"},
    {"<fx=wave amp>x</fx>", true, "rich markup: <fx=name k=v> param needs key=value, got 'amp' -- skipped", "x"},
    {"<layer=x1>a</layer>", false, "rich markup: <layer=x1> must be a decimal uint -- using AUTO", "a"},
    {"<layer=255>a</layer>", false, "rich markup: <layer=255> exceeds 254 (255 is the AUTO sentinel) -- using AUTO",
     "a"},
    {"<layer=>a</layer>", false, "rich markup: <layer=> needs a value -- using AUTO", "a"},
    {"<outline w>a</outline>", false, "rich markup: <outline/shadow k=v> attr needs key=value, got 'w' -- skipped",
     "a"},
    {"<shadow q=1>a</shadow>", false, "rich markup: <outline/shadow k=v> unknown attr key 'q' -- skipped", "a"},
    {"<fx=wave amp=>x</fx>", true, "rich markup: empty numeric value -- using 0", "x"},
    {"<fx=wave amp=-.>x</fx>", true, "rich markup: numeric value '-.' had no digits -- using 0", "x"},
    {"<fx=wave amp=3px>x</fx>", true, "rich markup: non-numeric value '3px' -- using 0", "x"},
    {"a<b/>b", false, "rich markup: only <img=.../> or <obj=.../> self-close, got 'b' -- skipped", "ab"},
    {"<obj=coin/>", false, "rich markup: <obj=coin/> needs a tagset -- skipped", ""},
    {"<obj=coin/>", true, "rich markup: unknown <obj=coin/> -- skipped", ""},
    {"<obj/>", true, "rich markup: <obj/> needs a name -- skipped", ""},
    {"<img=coin/>", false, "rich markup: <img=coin/> needs a base style (no default_atlas) -- skipped", ""},
    {"<img scale=2/>", false, "rich markup: <img=scale=2/> needs a region before any attrs -- skipped", ""},
    {"<img=ui:coin/>", false, "rich markup: <img=ui:coin/> alias needs a tagset -- skipped", ""},
    {"<img=ui:/>", true, "rich markup: <img=ui:/> has an empty region after the alias -- skipped", ""},
    {"<img=hud:coin/>", true, "rich markup: unknown <img> atlas alias 'hud' -- skipped", ""},
    {"<img=ui:coin s/>", true, "rich markup: <img k=v> attr needs key=value, got 's' -- skipped", ""},
    {"<img=ui:coin valign=up/>", true,
     "rich markup: <img valign=up> must be baseline|middle|top|bottom -- kept default", ""},
    {"<img=ui:coin w=2/>", true, "rich markup: <img k=v> unknown attr key 'w' (use scale|oy|valign) -- skipped", ""},
    {"<img=ui:coin scale=-1/>", true, "rich markup: <img=ui:coin/> scale must be finite > 0 -- using 1.0", ""},
    {"<img/>", false, "rich markup: <img=...> needs a region -- skipped", ""},
    {"<color=#FF0000>x", false, "rich markup: 1 unclosed tag(s) at end of string -- ignored", "x"},
    {"a\xC3(b", false, "rich markup: invalid UTF-8 in text -- segment skipped", ""},
    {"ab\xE2\x82", false, "rich markup: truncated UTF-8 sequence in text -- segment skipped", ""},
};

class MessageTest : public RichFixture, public ::testing::WithParamInterface<MessageCase> {};

// Serves to make "mine" a custom effect: it is found by name but takes no amp or speed, which
// leads to the "STOCK effects only" row instead of the unknown-name row.
void custom_fx(uint32_t, float, qv_rich_glyph_fx* fx, void*) { fx->dx += 1.0f; }

TEST_P(MessageTest, LogsTheMessageAndKeepsTheText) {
  const MessageCase& c = GetParam();
  qv_rich_tagset tags;
  // The set is an uninitialized local, so its counts mean nothing until this call.
  qv_rich_tagset_clear(&tags);
  qv_rich_tagset_add_stock_effects(&tags);
  qv_rich_tagset_add_effect(&tags, "mine", {0, custom_fx, nullptr});
  // With "ui" registered, the ui: rows get past the alias lookup and reach the later checks, while
  // hud: stops at the alias.
  qv_rich_tagset_add_atlas(&tags, "ui", 7);
  parse(c.markup, c.tagset ? &tags : nullptr);
  // Must be an ASSERT: without a warning, the warnings[0] below would read past an empty vector.
  ASSERT_FALSE(warnings.empty()) << c.markup;
  EXPECT_EQ(warnings[0], c.message) << c.markup;
  EXPECT_EQ(plain(), c.plain) << c.markup;
  // The count kept in the document must agree with the messages logged, including those after the
  // first.
  EXPECT_EQ(doc.warnings, (uint32_t)warnings.size());
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageTest, ::testing::ValuesIn(kMessages));

TEST_F(RichFixture, NestingDeeperThan32IsSkipped) {
  std::string s;
  // 32 levels fit, so only the last of the 33 tags is refused. It is not pushed either, which is
  // why the second warning counts 32 unclosed tags and not 33.
  for (int i = 0; i < 33; ++i) s += "<b>";
  s += "x";
  parse(s.c_str());
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "rich markup: tag nesting too deep (> 32) -- tag 'b' skipped");
  EXPECT_EQ(warnings[1], "rich markup: 32 unclosed tag(s) at end of string -- ignored");
  EXPECT_EQ(plain(), "x");
}

TEST_F(RichFixture, MismatchedCloseLeavesTheLastLetterPlain) {
  // The wrong </i> still pops the <b>, so c falls back to the base style and nothing is left open
  // at the end.
  parse("a<b>b</i>c");
  ASSERT_EQ(doc.run_count, 3u);
  EXPECT_EQ(doc.runs[0].style.flags, 0);
  EXPECT_EQ(doc.runs[1].style.flags, QV_RICH_BOLD);
  EXPECT_EQ(run_text(2), "c");
  EXPECT_EQ(doc.runs[2].style.flags, 0);
}

TEST_F(RichFixture, UnclosedColourStillColoursItsText) {
  parse("<color=#FF0000>x");
  ASSERT_EQ(doc.run_count, 1u);
  // Colours are packed with red in the lowest byte and alpha in the highest, so #FF0000 becomes
  // 0xFF0000FF with full alpha.
  EXPECT_EQ(doc.runs[0].style.color, 0xFF0000FFu);
  EXPECT_EQ(warnings.back(), "rich markup: 1 unclosed tag(s) at end of string -- ignored");
}

TEST_F(RichFixture, FailedValuesStillOpenSoTheirCloseMatches) {
  // A tag with a bad value still takes a level on the stack and inherits the style around it. If
  // it were dropped, its close tag would raise a second warning. The letters a, c and e are runs
  // 0, 2 and 4.
  parse("<color=#12>a</color>b<scale=0>c</scale>d<layer=255>e</layer>");
  EXPECT_EQ(warnings.size(), 3u);  // no mismatch or unclosed warnings follow
  EXPECT_EQ(plain(), "abcde");
  EXPECT_EQ(doc.runs[0].style.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(doc.runs[2].style.scale, 1.0f);
  EXPECT_EQ(doc.runs[4].style.layer, QV_RICH_LAYER_AUTO);
}

TEST_F(RichFixture, StylesStackAndPop) {
  qv_rich_tagset tags;
  qv_rich_tagset_clear(&tags);
  qv_rich_tagset_add_color(&tags, "gold", 0xFF00D7FFu);
  qv_rich_tagset_add_font(&tags, "mono", 2);
  qv_rich_tagset_add_stock_effects(&tags);
  // Mixed case is deliberate: <B> is closed by </b> and <SCALE> by </scale>. The short keys w, c,
  // a and sp are accepted beside color, dx and dy.
  parse("<B><I>a<color=gold><scale=2><SCALE=1.5>b</scale></scale></color></i></b>"
        "<u><s>c</s></u><font=mono>d</font><layer=12>e</layer>"
        "<outline w=0.1 c=#00FF00>f</outline><shadow dx=0.05 dy=-0.1 color=#000080>g</shadow>"
        "<link=buy>h</link><fx=wave a=5 sp=2>i</fx>",
        &tags);
  // The streamed warnings[0] is evaluated only when the check fails, so an empty vector is not
  // indexed here.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  ASSERT_EQ(doc.run_count, 9u);
  EXPECT_EQ(doc.runs[0].style.flags, QV_RICH_BOLD | QV_RICH_ITALIC);
  EXPECT_EQ(doc.runs[1].style.color, 0xFF00D7FFu);
  // Nested scales multiply: 2 * 1.5.
  EXPECT_FLOAT_EQ(doc.runs[1].style.scale, 3.0f);
  EXPECT_EQ(doc.runs[2].style.flags, QV_RICH_UNDERLINE | QV_RICH_STRIKE);
  EXPECT_EQ(doc.runs[3].style.font, 2u);
  EXPECT_EQ(qv_rich_run_font(&doc.runs[3], &base), 2u);
  EXPECT_EQ(doc.runs[4].style.layer, 12);
  EXPECT_FLOAT_EQ(doc.runs[5].style.outline_width, 0.1f);
  EXPECT_EQ(doc.runs[5].style.outline_color, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(doc.runs[6].style.shadow_dy, -0.1f);
  // #000080 puts its 0x80 in the blue byte, the third from the bottom, under an alpha of 0xFF.
  EXPECT_EQ(doc.runs[6].style.shadow_color, 0xFF800000u);
  // A run keeps the 32-bit hash of the link's id, not the string, so callers compare hashes.
  EXPECT_EQ(doc.runs[7].style.link, qv_hash32("buy", 3));
  EXPECT_EQ(doc.runs[8].style.effect.stock, QV_RICH_FX_WAVE);
  EXPECT_TRUE(doc.runs[8].style.has_amp && doc.runs[8].style.has_speed);
  EXPECT_FLOAT_EQ(doc.runs[8].style.amp, 5.0f);
  EXPECT_FLOAT_EQ(doc.runs[8].style.speed, 2.0f);
  // Everything popped: plain text after the tags uses the base style again.
  parse("<b><color=#00FF00>x</color></b>y");
  // Run 1 is now the y of the second parse.
  EXPECT_EQ(doc.runs[1].style.flags, 0);
  EXPECT_EQ(doc.runs[1].style.color, 0xFFFFFFFFu);
}

TEST_F(RichFixture, InlineImagesAndObjects) {
  qv_rich_tagset tags;
  qv_rich_tagset_clear(&tags);
  qv_rich_tagset_add_atlas(&tags, "icons", 9);
  qv_rich_tagset_add_object(&tags, "coin", {12, 14, nullptr});
  base.default_atlas = 5;
  // An image without an alias takes the base style's default atlas, 5, while icons: selects atlas
  // 9. The text pieces and inline items alternate as a, star, b, gem, coin, which gives the run
  // indexes used below.
  parse("a<img=star scale=2 oy=-1 valign=middle/>b<img=icons:gem/><obj=coin/>", &tags);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(doc.run_count, 5u);
  EXPECT_EQ(doc.runs[1].kind, QV_RICH_RUN_IMAGE);
  EXPECT_EQ(doc.runs[1].atlas, 5u);
  // The region is a 64-bit hash of the name, unlike the 32-bit hash used for links.
  EXPECT_EQ(doc.runs[1].region, qv_hash64("star", 4));
  EXPECT_FLOAT_EQ(doc.runs[1].image_scale, 2.0f);
  EXPECT_FLOAT_EQ(doc.runs[1].image_oy, -1.0f);
  EXPECT_EQ(doc.runs[1].valign, QV_RICH_VALIGN_MIDDLE);
  EXPECT_EQ(doc.runs[3].atlas, 9u);
  EXPECT_EQ(doc.runs[4].kind, QV_RICH_RUN_OBJECT);
  EXPECT_FLOAT_EQ(doc.runs[4].object.width, 12.0f);
}

TEST(RichTagset, ReplacesAndStopsAtTheSeventeenth) {
  qv_rich_tagset tags;
  qv_rich_tagset_clear(&tags);
  qv_rich_tagset_add_color(&tags, "a", 1);
  // A known name overwrites its value in place and uses no new entry.
  qv_rich_tagset_add_color(&tags, "a", 2);
  EXPECT_EQ(tags.colors.count, 1u);
  EXPECT_EQ(tags.color_values[0], 2u);
  // These 15 names join "a" to fill the 16 entries, so the next new name has nowhere to go.
  for (int i = 0; i < 15; ++i) qv_rich_tagset_add_color(&tags, std::to_string(i).c_str(), 0);
  EXPECT_DEATH(qv_rich_tagset_add_color(&tags, "one too many", 0), "tag set table full");
}

// >>effects
struct FxCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  uint8_t id;
  float amp, speed;
  // While a flag is false the matching amp or speed is ignored and the effect uses its own
  // default, so a 0 in such a row does not mean zero strength.
  bool has_amp, has_speed;
  uint32_t glyph;
  float time;
  qv_rich_glyph_fx expect;
};

// The fields are dx, dy, r, g, b, a, scale, visible. Three different colour values and an alpha
// below 1 show whether an effect mixes with, replaces or leaves what it was given.
const qv_rich_glyph_fx kStart = {0, 0, 0.25f, 0.5f, 0.75f, 0.8f, 1, true};

// Expected values are written as formulas on top of kStart. Reveal scales the incoming alpha, so
// halfway gives 0.8 / 2 = 0.4, and at speed 2 a time of 0.25 reaches the same half. The default
// flash at time 0 is already 0.3 of the way to white: red goes from 0.25 to 0.25 + 0.3 * 0.75 =
// 0.475. Bounce takes minus an absolute sine, so its dy does not rise above zero.
const FxCase kFx[] = {
    {"wave", 1, 0, 0, false, false, 2, 0.1f, {0, 3 * sinf(1.0f + 0.6f), 0.25f, 0.5f, 0.75f, 0.8f, 1, true}},
    {"rainbow_red_at_zero", 3, 0, 0, false, false, 0, 0, {0, 0, 1, 0, 0, 0.8f, 1, true}},
    {"rainbow_third", 3, 0, 0, false, true, 0, 1.0f / 3.0f, {0, 0, 0, 1, 0, 0.8f, 1, true}},
    {"pulse", 4, 0, 0, false, false, 0, 0.25f, {0, 0, 0.25f, 0.5f, 0.75f, 0.8f, 1 + 0.15f * sinf(1.0f), true}},
    {"reveal_hidden", 5, 0, 0, false, false, 10, 0.2f, {0, 0, 0.25f, 0.5f, 0.75f, 0, 1, false}},
    {"reveal_half", 5, 0, 0, false, false, 0, 0.15f, {0, 0, 0.25f, 0.5f, 0.75f, 0.4f, 1, true}},
    {"reveal_speed", 5, 0, 2, false, true, 0, 0.25f, {0, 0, 0.25f, 0.5f, 0.75f, 0.4f, 1, true}},
    {"bounce", 6, 2, 0, true, false, 1, 0, {0, -2 * fabsf(sinf(0.5f)), 0.25f, 0.5f, 0.75f, 0.8f, 1, true}},
    {"flash_full", 7, 1, 0, true, false, 0, 0.5235988f,
     {0, 0, 1, 1, 1, 0.8f, 1, true}},
    {"flash_default_at_zero", 7, 0, 0, false, false, 0, 0,
     {0, 0, 0.25f + 0.3f * 0.75f, 0.5f + 0.3f * 0.5f, 0.75f + 0.3f * 0.25f, 0.8f, 1, true}},
    {"sway", 8, 0, 1, false, true, 0, 0.5f, {4 * sinf(0.5f), 0, 0.25f, 0.5f, 0.75f, 0.8f, 1, true}},
};

class FxTest : public ::testing::TestWithParam<FxCase> {};

TEST_P(FxTest, MatchesItsFormula) {
  const FxCase& c = GetParam();
  // The effect edits the glyph in place, so each case starts from a fresh copy.
  qv_rich_glyph_fx fx = kStart;
  // rainbow_third: speed 1 so that h = 1/3 (green).
  float speed = c.has_speed && c.speed == 0 ? 1.0f : c.speed;
  qv_rich_stock_effect(c.id, c.amp, speed, c.has_amp, c.has_speed, c.glyph, c.time, &fx);
  EXPECT_NEAR(fx.dx, c.expect.dx, 1e-4) << c.name;
  EXPECT_NEAR(fx.dy, c.expect.dy, 1e-4) << c.name;
  EXPECT_NEAR(fx.r, c.expect.r, 1e-3) << c.name;
  EXPECT_NEAR(fx.g, c.expect.g, 1e-3) << c.name;
  EXPECT_NEAR(fx.b, c.expect.b, 1e-3) << c.name;
  EXPECT_NEAR(fx.a, c.expect.a, 1e-4) << c.name;
  EXPECT_NEAR(fx.scale, c.expect.scale, 1e-4) << c.name;
  EXPECT_EQ(fx.visible, c.expect.visible) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Stock, FxTest, ::testing::ValuesIn(kFx),
                         [](const ::testing::TestParamInfo<FxCase>& i) { return std::string(i.param.name); });

TEST(RichFx, ShakeStaysInRangeAndHoldsWithinATick) {
  float seen_x = 0;
  for (uint32_t g = 0; g < 64; ++g) {
    qv_rich_glyph_fx a = kStart, b = kStart;
    // 1.001 s and 1.010 s are 30.03 and 30.3 ticks, both inside tick 30. The offset depends on the
    // whole tick, which is why the two dx values can be compared exactly.
    qv_rich_stock_effect(QV_RICH_FX_SHAKE, 0, 0, false, false, g, 1.001f, &a);
    qv_rich_stock_effect(QV_RICH_FX_SHAKE, 0, 0, false, false, g, 1.010f, &b);  // same tick of 1/30 s
    EXPECT_LE(fabsf(a.dx), 2.0f);
    EXPECT_LE(fabsf(a.dy), 2.0f);
    EXPECT_EQ(a.dx, b.dx);
    seen_x += fabsf(a.dx);
  }
  // Zero offsets would pass the range checks too; over 64 glyphs the sum must exceed 10, about
  // 0.16 per glyph.
  EXPECT_GT(seen_x, 10.0f);  // it does move
}

// A 40-digit number, large nested scales, huge effect values: each is
// clamped with a warning, parsing goes on, and the block stays finite.
struct LimitCase {
  const char* name;
  const char* text;
  const char* warning;  // a part of the expected warning
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const char kForty[] = "1000000000000000000000000000000000000000";

class LimitTest : public RichFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, ClampsWarnsAndStaysFinite) {
  const LimitCase& c = GetParam();
  qv_rich_tagset tags;
  qv_rich_tagset_clear(&tags);
  qv_rich_tagset_add_stock_effects(&tags);
  parse(c.text, &tags);
  EXPECT_EQ(plain(), "xy") << c.name;
  bool warned = false;
  for (const std::string& w : warnings) warned = warned || w.find(c.warning) != std::string::npos;
  EXPECT_TRUE(warned) << c.name << ": " << (warnings.empty() ? "(none)" : warnings[0]);
  qv_rich_layout(&doc, &base, &fonts, 0, &block);
  EXPECT_TRUE(std::isfinite(block.width) && std::isfinite(block.height)) << c.name;
  EXPECT_LE(block.width, 2 * 10 * QV_RICH_SCALE_MAX) << c.name;
  for (uint32_t r = 0; r < doc.run_count; ++r) {
    const qv_rich_style& st = doc.runs[r].style;
    EXPECT_GE(st.scale, QV_RICH_SCALE_MIN) << c.name;
    EXPECT_LE(st.scale, QV_RICH_SCALE_MAX) << c.name;
    EXPECT_LE(fabsf(st.outline_width), QV_RICH_EM_MAX) << c.name;
    EXPECT_LE(fabsf(st.shadow_dx), QV_RICH_EM_MAX) << c.name;
    EXPECT_LE(fabsf(st.amp), QV_RICH_EFFECT_MAX) << c.name;
    EXPECT_LE(fabsf(st.speed), QV_RICH_EFFECT_MAX) << c.name;
    for (float t : {0.0f, 1.0f, 1e7f}) {
      qv_rich_glyph_fx fx = kStart;
      qv_rich_stock_effect(st.effect.stock, st.amp, st.speed, st.has_amp, st.has_speed, r, t, &fx);
      for (float v : {fx.dx, fx.dy, fx.r, fx.g, fx.b, fx.a, fx.scale}) EXPECT_TRUE(std::isfinite(v)) << c.name;
      EXPECT_GE(fx.scale, 0.0f) << c.name;
    }
  }
}

const std::string kFortyScale = std::string("<scale=") + kForty + ">x</scale>y";
const std::string kFortyOutline = std::string("<outline w=") + kForty + ">x</outline>y";
const std::string kFortyShadow = std::string("<shadow dx=-") + kForty + ">x</shadow>y";
const std::string kFortySpeed = std::string("<fx=shake speed=") + kForty + ">x</fx>y";
const std::string kFortyAmp = std::string("<fx=pulse amp=-") + kForty + ">x</fx>y";

const LimitCase kLimits[] = {
    {"forty_digit_scale", kFortyScale.c_str(), "out of range"},
    {"nested_large_scales", "<scale=50><scale=50>x</scale></scale>y", "size scale clamped"},
    {"nested_small_scales", "<scale=0.01><scale=0.01><scale=0.01>x</scale></scale></scale>y", "size scale clamped"},
    {"forty_digit_outline", kFortyOutline.c_str(), "out of range"},
    {"forty_digit_shadow", kFortyShadow.c_str(), "out of range"},
    {"huge_shake_speed", kFortySpeed.c_str(), "out of range"},
    {"huge_pulse_amp", kFortyAmp.c_str(), "out of range"},
    {"large_effect_speed", "<fx=wave speed=50000>x</fx>y", "out of range"},
};

INSTANTIATE_TEST_SUITE_P(Limits, LimitTest, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// At a huge tick count (fast shaking late in a long session) the shake
// keeps moving from tick to tick instead of freezing on an overflowed count.
TEST(RichFx, ShakeKeepsMovingAtHugeTickCounts) {
  int changed = 0;
  for (uint32_t g = 0; g < 16; ++g) {
    qv_rich_glyph_fx a = kStart, b = kStart;
    qv_rich_stock_effect(QV_RICH_FX_SHAKE, 0, 1000, false, true, g, 1.0e7f, &a);
    qv_rich_stock_effect(QV_RICH_FX_SHAKE, 0, 1000, false, true, g, 1.0e7f + 8.0f, &b);
    changed += a.dx != b.dx;
  }
  EXPECT_GT(changed, 8);
}

}  // namespace
