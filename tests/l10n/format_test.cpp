// Number formatting and templates: the game's examples in both languages,
// plural picks, the brace rules and the contract checks.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "game/l10n/l10n_format.h"
#include "game/state/doc_settings.h"

namespace {

// Language indices in the built-in table. Russian is also the language in force right after
// l10n_init, so tests that begin in Russian do not select it.
constexpr int kRu = 0;
constexpr int kEn = 1;
constexpr int32_t kAbbreviated = SETTINGS_NOTATION_ABBREVIATED;
constexpr int32_t kScientific = SETTINGS_NOTATION_SCIENTIFIC;

// Sets up the frame arena, the built-in string table and the abbreviated notation before each
// test. A test may install its own table or switch language, since the next SetUp calls l10n_init
// again.
class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv_frame_arena_create(1 << 16);
    l10n_init(l10n_builtin_table());
    settings_live()->number_notation = SETTINGS_NOTATION_ABBREVIATED;
  }
  void TearDown() override {
    // The live settings are shared and outlast the fixture, so the notation is put back for
    // whichever test runs next.
    settings_live()->number_notation = SETTINGS_NOTATION_ABBREVIATED;
    qv_frame_arena_destroy();
  }
};

// Formats into a buffer of the size meant for compact numbers and returns a copy. Each call also
// checks that the returned length is the text's length without the terminator.
std::string compact(int64_t v, const char* sep, int32_t notation) {
  char buf[L10N_COMPACT_BYTES];
  size_t n = format_compact(v, buf, sizeof buf, sep, notation);
  EXPECT_EQ(n, strlen(buf));
  return buf;
}

// Values above INT64_MAX cannot pass through compact(), so the unsigned entry point has its own
// helper.
std::string compact_unsigned(uint64_t v, const char* sep, int32_t notation) {
  char buf[L10N_COMPACT_BYTES];
  format_compact_unsigned(v, buf, sizeof buf, sep, notation);
  return buf;
}

// `size` is what the formatter is told, and may be smaller than the real buffer to force the cases
// that do not fit. It must not exceed 64. The longest result, INT64_MIN with Russian groups, is 26
// characters.
std::string grouped(int64_t v, int language, size_t size = 64) {
  char buf[64];
  size_t n = format_grouped(v, buf, size, language);
  EXPECT_EQ(n, strlen(buf));
  return buf;
}

TEST_F(FormatTest, CompactAbbreviatedAndScientific) {
  struct Case {
    int64_t value;
    const char* sep;
    const char* abbreviated;
    const char* scientific;
  };
  // Magnitudes below 100000 print in full. From there on the value is cut to one decimal: 1234567
  // is 1.234567 million, giving "1,2M" or "1,2e6". Cutting means 999999 stays "999,9K" and does
  // not move up to the next suffix. INT64_MIN is here because its magnitude does not fit in
  // int64_t, and the null separator in the last row shows that "." is the default.
  const Case cases[] = {
      {0, ",", "0", "0"},
      {99999, ",", "99999", "99999"},
      {100000, ",", "100,0K", "1,0e5"},
      {1234567, ",", "1,2M", "1,2e6"},
      {1999999, ",", "1,9M", "1,9e6"},  // truncated, never rounded
      {-2500000000, ",", "-2,5B", "-2,5e9"},
      {999999, ",", "999,9K", "9,9e5"},
      {1000000000000, ",", "1,0T", "1,0e12"},
      {1000000000000000, ",", "1,0aa", "1,0e15"},
      {1000000000000000000, ",", "1,0ab", "1,0e18"},
      {INT64_MAX, ",", "9,2ab", "9,2e18"},
      {INT64_MIN, ",", "-9,2ab", "-9,2e18"},
      {-99999, ",", "-99999", "-99999"},
      {-100000, ".", "-100.0K", "-1.0e5"},
      {100000, ".", "100.0K", "1.0e5"},
      {1234567, ".", "1.2M", "1.2e6"},
      {1999999, ".", "1.9M", "1.9e6"},
      {-2500000000, ".", "-2.5B", "-2.5e9"},
      {1234567, nullptr, "1.2M", "1.2e6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact(c.value, c.sep, kAbbreviated), c.abbreviated) << c.value;
    EXPECT_EQ(compact(c.value, c.sep, kScientific), c.scientific) << c.value;
  }
  // Any notation other than scientific is abbreviated.
  EXPECT_EQ(compact(1234567, ",", 7), "1,2M");
  // The whole unsigned range: 10^18 and above all use "ab" and the exponent 18.
  EXPECT_EQ(compact_unsigned(1000000000000000000ull, ",", kAbbreviated), "1,0ab");
  // UINT64_MAX is 18446744073709551615. Divided by 10^18 and cut it gives 18,4, so two digits can
  // stand before the separator, in the scientific form too.
  EXPECT_EQ(compact_unsigned(UINT64_MAX, ",", kAbbreviated), "18,4ab");
  EXPECT_EQ(compact_unsigned(UINT64_MAX, ",", kScientific), "18,4e18");
  EXPECT_EQ(compact_unsigned(UINT64_MAX, ".", kAbbreviated), "18.4ab");
  EXPECT_EQ(compact_unsigned(99999, ",", kScientific), "99999");
}

TEST_F(FormatTest, CompactThatDoesNotFitIsEmpty) {
  char buf[6];
  EXPECT_EQ(format_compact(100000, buf, sizeof buf, ",", kAbbreviated), 0u);  // "100,0K" needs 7 bytes
  EXPECT_STREQ(buf, "");
  // Exactly six characters and the terminator. One byte less gives an empty string, never a
  // shortened number that could be read as a different value.
  char big[7];
  EXPECT_EQ(format_compact(100000, big, sizeof big, ",", kAbbreviated), 6u);
  EXPECT_STREQ(big, "100,0K");
  // A null buffer is accepted together with size 0, where not even the terminator can be written.
  EXPECT_EQ(format_compact(1, nullptr, 0, ",", kAbbreviated), 0u);
}

TEST_F(FormatTest, Grouping) {
  struct Case {
    int64_t value;
    const char* ru;
    const char* en;
  };
  // Russian puts a space between groups of three once there are five digits, so 1234 stays whole.
  // English shows no group marks at any length.
  const Case cases[] = {
      {0, "0", "0"},
      {1234, "1234", "1234"},
      {12345, "12 345", "12345"},
      {99999, "99 999", "99999"},
      {100000, "100 000", "100000"},
      {-12345, "-12 345", "-12345"},  // the sign is not a digit
      {-1234, "-1234", "-1234"},
      {-1234567, "-1 234 567", "-1234567"},
      {1234567, "1 234 567", "1234567"},
      {INT64_MIN, "-9 223 372 036 854 775 808", "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grouped(c.value, kRu), c.ru) << c.value;
    EXPECT_EQ(grouped(c.value, kEn), c.en) << c.value;
  }
  // Too small for the groups: the plain digits when they fit, else nothing.
  EXPECT_EQ(grouped(12345, kRu, 7), "12 345");
  // "12 345" takes 7 bytes with its terminator. With 6 the space is dropped and "12345" just fits;
  // with 5 the digits do not fit either and the result is empty.
  EXPECT_EQ(grouped(12345, kRu, 6), "12345");
  EXPECT_EQ(grouped(12345, kRu, 5), "");
}

TEST_F(FormatTest, DisplayNumberInBothLanguagesAndNotations) {
  struct Case {
    int64_t value;
    int32_t notation;
    const char* ru;
    const char* en;
  };
  // Under 100000 in magnitude the number is grouped for the language, whatever the notation: 12345
  // is "12 345" in scientific too. From 100000 on it takes the compact form, with the language's
  // own decimal separator.
  const Case cases[] = {
      {12345, kAbbreviated, "12 345", "12345"},
      {1234, kAbbreviated, "1234", "1234"},
      {99999, kAbbreviated, "99 999", "99999"},
      {-99999, kAbbreviated, "-99 999", "-99999"},
      {100000, kAbbreviated, "100,0K", "100.0K"},
      {1234567, kAbbreviated, "1,2M", "1.2M"},
      {-2500000000, kAbbreviated, "-2,5B", "-2.5B"},
      {1234567, kScientific, "1,2e6", "1.2e6"},
      {12345, kScientific, "12 345", "12345"},
      {INT64_MIN, kAbbreviated, "-9,2ab", "-9.2ab"},
  };
  for (const Case& c : cases) {
    // Notation and language are not parameters of format_display_number. It reads them from shared
    // state, so both have to be set before each call.
    settings_live()->number_notation = (uint32_t)c.notation;
    l10n_set_language(kRu);
    EXPECT_STREQ(format_display_number(c.value), c.ru) << c.value;
    l10n_set_language(kEn);
    EXPECT_STREQ(format_display_number(c.value), c.en) << c.value;
  }
}

TEST_F(FormatTest, PluralPicks) {
  struct Case {
    int language;
    int row;
    int64_t n;
    const char* text;
  };
  const int hands = L10N_KEY_UPGRADES_PREVIEW_HANDS;
  const int people = L10N_KEY_UPGRADES_PREVIEW_PEOPLE;
  // Russian goes by the last digits: 1 takes "one" and 2 to 4 take "few", except that 11 to 14
  // take "many", as does the rest. So 21 is "рука" but 11 and 111 are "рук", and 104 is "руки".
  // The sign does not count, so -21 is treated like 21. English uses "one" for 1 only, and 0 is
  // plural.
  const Case cases[] = {
      {kRu, hands, 1, "1 рука"},       {kRu, hands, 2, "2 руки"},       {kRu, hands, 5, "5 рук"},
      {kRu, hands, 11, "11 рук"},      {kRu, hands, 21, "21 рука"},     {kRu, hands, 22, "22 руки"},
      {kRu, hands, 25, "25 рук"},      {kRu, hands, 111, "111 рук"},    {kRu, hands, 12, "12 рук"},
      {kRu, hands, 104, "104 руки"},   {kRu, hands, 0, "0 рук"},        {kRu, hands, -21, "-21 рука"},
      {kRu, people, 1, "1 человек"},   {kRu, people, 3, "3 человека"},  {kRu, people, 25, "25 человек"},
      {kEn, hands, 1, "1 hand"},       {kEn, hands, 2, "2 hands"},      {kEn, hands, 0, "0 hands"},
      {kEn, hands, 21, "21 hands"},    {kEn, people, 1, "1 person"},    {kEn, people, 2, "2 people"},
  };
  for (const Case& c : cases) {
    l10n_set_language(c.language);
    const l10n_arg arg = l10n_arg_int(c.n);
    // The second parameter is the index of the argument that picks the form. The same argument
    // also fills {0}.
    EXPECT_STREQ(l10n_format(c.row, 0, &arg, 1), c.text) << c.n;
  }
  EXPECT_EQ(l10n_missing_count(), 0);
  EXPECT_TRUE(l10n_was_looked_up(hands));
  // The categories themselves.
  EXPECT_EQ(l10n_plural_category(L10N_PLURAL_RUSSIAN, 14), L10N_FORM_MANY);
  // 1001 ends in 01, so it counts like 1.
  EXPECT_EQ(l10n_plural_category(L10N_PLURAL_RUSSIAN, 1001), L10N_FORM_ONE);
  EXPECT_EQ(l10n_plural_category(L10N_PLURAL_RUSSIAN, INT64_MIN), L10N_FORM_MANY);  // ...808
  EXPECT_EQ(l10n_plural_category(L10N_PLURAL_ENGLISH, -1), L10N_FORM_ONE);
  // This rule does not look at the number: even 1 gives "other".
  EXPECT_EQ(l10n_plural_category(L10N_PLURAL_OTHER, 1), L10N_FORM_OTHER);
}

TEST_F(FormatTest, PluralWithoutAnIntegerArgument) {
  // The row has "one", "few" and "many" in Russian but no "other", and has "other" in English. The
  // checks below depend on that difference.
  const int hands = L10N_KEY_UPGRADES_PREVIEW_HANDS;
  // No plural argument: the form of 0.
  EXPECT_STREQ(l10n_format(hands, -1, nullptr, 0), "{0} рук");
  l10n_set_language(kEn);
  // Zero takes "many" in Russian and "other" in English. With no arguments passed, {0} has nothing
  // to stand for and is kept as written.
  EXPECT_STREQ(l10n_format(hands, -1, nullptr, 0), "{0} hands");
  // A fractional argument takes "other".
  const l10n_arg half = l10n_arg_fixed1(1.5);
  EXPECT_STREQ(l10n_format(hands, 0, &half, 1), "1.5 hands");
  EXPECT_EQ(l10n_missing_count(), 0);
  // Russian has no "other": the first present form stands in, and the row
  // counts as missing that form.
  l10n_set_language(kRu);
  EXPECT_STREQ(l10n_format(hands, 0, &half, 1), "1,5 рука");
  // The fractional value is the first request here for a form the row lacks, so the count rises
  // from 0 to 1.
  EXPECT_EQ(l10n_missing_count(), 1);
}

TEST_F(FormatTest, ArgumentTypes) {
  struct Case {
    l10n_arg arg;
    const char* ru;
    const char* en;
  };
  // The argument's type decides the look: 12345 as an int has no groups, while a grouped value
  // follows the language. Rounding -0.04 to one decimal gives zero but keeps the minus sign. The
  // general number type drops needless decimals, so 3.0 prints as "3". Null text prints as
  // nothing.
  const Case cases[] = {
      {l10n_arg_int(-5), "-5", "-5"},
      {l10n_arg_int(12345), "12345", "12345"},
      {l10n_arg_grouped(1234567), "1 234 567", "1234567"},
      {l10n_arg_fixed1(2.5), "2,5", "2.5"},
      {l10n_arg_fixed1(-0.04), "-0,0", "-0.0"},
      {l10n_arg_fixed2(3.14159), "3,14", "3.14"},
      {l10n_arg_number(0.25), "0,25", "0.25"},
      {l10n_arg_number(3.0), "3", "3"},
      {l10n_arg_number(1e20), "1e+20", "1e+20"},
      {l10n_arg_fixed1(1e300), "1e+300", "1e+300"},  // too long for "%.1f": the general form
      {l10n_arg_text("VIP"), "VIP", "VIP"},
      {l10n_arg_text(nullptr), "", ""},
      {l10n_arg{.type = 9, .i = 0, .d = 0.5, .s = nullptr}, "0,5", "0.5"},  // unknown types print as "%g"
  };
  for (const Case& c : cases) {
    l10n_set_language(kRu);
    // The template is a multiplication sign followed by {0}, so what remains after the sign is the
    // formatted argument.
    EXPECT_STREQ(l10n_format(L10N_KEY_UPGRADES_PREVIEW_MULTIPLIER, -1, &c.arg, 1), (std::string("×") + c.ru).c_str());
    l10n_set_language(kEn);
    EXPECT_STREQ(l10n_format(L10N_KEY_UPGRADES_PREVIEW_MULTIPLIER, -1, &c.arg, 1), (std::string("×") + c.en).c_str());
  }
}

TEST_F(FormatTest, GameTemplates) {
  const l10n_arg ints[3] = {l10n_arg_int(1), l10n_arg_int(2), l10n_arg_int(3)};
  EXPECT_STREQ(l10n_format(L10N_KEY_GAMEPLAY_BOSS_PROGRESS, -1, ints, 3), "АКТ 1   БОСС 2/3");
  const l10n_arg golden[3] = {l10n_arg_number(2.5), l10n_arg_int(20), l10n_arg_int(120)};
  EXPECT_STREQ(l10n_format(L10N_KEY_ABILITY_GOLDEN_TOOLTIP, -1, golden, 3),
               "ЗОЛОТЫЕ РЕЛЬСЫ\n×2,5 монет\n20 с, откат 120 с");
  const l10n_arg need = l10n_arg_grouped(12345);
  EXPECT_STREQ(l10n_format(L10N_KEY_UPGRADES_SHORT_BY, -1, &need, 1), "нужно 12 345");
  // The same argument objects are used again. They hold values, not text, and the language is
  // applied during formatting: 2.5 turns from "2,5" into "2.5" and 12345 from "12 345" into
  // "12345".
  l10n_set_language(kEn);
  EXPECT_STREQ(l10n_format(L10N_KEY_ABILITY_GOLDEN_TOOLTIP, -1, golden, 3), "GOLDEN RAILS\n×2.5 coins\n20s, 120s cooldown");
  EXPECT_STREQ(l10n_format(L10N_KEY_UPGRADES_SHORT_BY, -1, &need, 1), "need 12345");
  // {3} with only two arguments stays as it is; so do {2} and {4}.
  const l10n_arg two[2] = {l10n_arg_number(2.5), l10n_arg_int(2)};
  EXPECT_STREQ(l10n_format(L10N_KEY_ABILITY_SNACKS_SODA_TOOLTIP, -1, two, 2),
               "SODA\n×2.5 spawn, ×2 cap, ×{2} speed\n{3}s, {4}s cooldown");
  EXPECT_TRUE(l10n_was_looked_up(L10N_KEY_ABILITY_SNACKS_SODA_TOOLTIP));
}

// Brace rules on a table of one template per case.
TEST_F(FormatTest, BraceRules) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Doubled braces are read from left to right. "{{{0}}}" is "{{" giving "{", then {0} giving 7,
  // then "}}" giving "}". In "{0}}" the last brace has no partner and stays. "{00}" is still index
  // 0. Anything that is not a usable index, including a number too long for an integer, is copied
  // unchanged.
  const Case cases[] = {
      {"{{", "{"},
      {"}}", "}"},
      {"{{0}}", "{0}"},
      {"{{{0}}}", "{7}"},
      {"{0}{1}", "7x"},
      {"{1}-{0}-{1}", "x-7-x"},
      {"{3}", "{3}"},
      {"{2}", "{2}"},
      {"a{b", "a{b"},
      {"}", "}"},
      {"{", "{"},
      {"{0", "{0"},
      {"{x}", "{x}"},
      {"{-1}", "{-1}"},
      {"{}", "{}"},
      {"{00}", "7"},
      {"{99999999999999999999999}", "{99999999999999999999999}"},
      {"{0}}", "7}"},
      {"100%", "100%"},
  };
  const int n = (int)(sizeof cases / sizeof cases[0]);
  std::vector<std::string> keys(n);
  std::vector<l10n_row> rows(n);
  // The rows point into `keys` and `texts`, so all three vectors get their full size up front.
  // Growing one later could move its contents and leave the pointers dangling.
  std::vector<const char*> texts(2 * n);
  for (int i = 0; i < n; ++i) {
    char key[16];
    // Zero-padded because l10n_init refuses rows that are not sorted by key: "k10" would sort
    // before "k2", but "k002" comes before "k010".
    snprintf(key, sizeof key, "k%03d", i);
    keys[i] = key;
    texts[2 * i] = cases[i].text;
    // Both languages get the same text, so no case depends on the language in force or on the
    // fallback.
    texts[2 * i + 1] = cases[i].text;
    rows[i] = l10n_row{keys[i].c_str(), &texts[2 * i], nullptr, false};
  }
  const l10n_table t = {l10n_builtin_table()->languages, 2, rows.data(), n, 0};
  l10n_init(&t);
  const l10n_arg args[2] = {l10n_arg_int(7), l10n_arg_text("x")};
  for (int i = 0; i < n; ++i) EXPECT_STREQ(l10n_format(i, -1, args, 2), cases[i].expected) << cases[i].text;
}

TEST_F(FormatTest, MissingTemplateFallsBack) {
  const char* const russian_only[2] = {"{0} из {1}", nullptr};
  const l10n_row rows[] = {{"k", russian_only, nullptr, false}};
  const l10n_table t = {l10n_builtin_table()->languages, 2, rows, 1, 0};
  l10n_init(&t);
  l10n_set_language(kEn);
  // 1.25 is exact in binary and lies halfway between 1.2 and 1.3. The rounding goes to the even
  // digit, hence "1.2".
  const l10n_arg args[2] = {l10n_arg_fixed1(1.25), l10n_arg_int(3)};
  EXPECT_STREQ(l10n_format(0, -1, args, 2), "1.2 из 3");  // English numbers in the Russian fallback text
  EXPECT_EQ(l10n_missing_count(), 1);
  EXPECT_STREQ(l10n_format(0, -1, args, 2), "1.2 из 3");
  // Formatting the same row again does not raise the count: it counts rows, not lookups.
  EXPECT_EQ(l10n_missing_count(), 1);
}

using FormatDeathTest = FormatTest;

// The alias reuses the fixture under a suite name ending in DeathTest, which GoogleTest runs ahead
// of the other suites.
TEST_F(FormatDeathTest, ContractViolationsStopTheProcess) {
  l10n_arg nine[9] = {};
  const l10n_arg one = l10n_arg_int(1);
  // L10N_KEY_COUNT is one past the last row, the first index to be refused.
  EXPECT_DEATH(l10n_format(L10N_KEY_COUNT, -1, nullptr, 0), "l10n_format: row index outside the table");
  EXPECT_DEATH(l10n_format(0, -1, nine, 9), "l10n_format: more than 8 arguments");
  EXPECT_DEATH(l10n_format(0, -1, nullptr, 1), "l10n_format: arguments missing");
  EXPECT_DEATH(l10n_format(0, 1, &one, 1), "l10n_format: plural argument index outside");
  // -1 is the one negative value allowed and means that no argument picks the form. With no
  // arguments at all, index 0 is outside as well.
  EXPECT_DEATH(l10n_format(0, -2, &one, 1), "l10n_format: plural argument index outside");
  EXPECT_DEATH(l10n_format(0, 0, nullptr, 0), "l10n_format: plural argument index outside");
  char buf[8];
  EXPECT_DEATH(format_grouped(1, buf, sizeof buf, 2), "format_grouped: language index outside the table");
}

}  // namespace
