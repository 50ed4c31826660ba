// Lookups: languages, fallback and the missing record, plural rows read
// plainly, the looked-up record, and the contract checks.
#include <gtest/gtest.h>

#include "game/l10n/l10n.h"

namespace {

// A small table with the holes the built-in one has none of.
const l10n_language_info kLanguages[] = {
    {.code = "ru", .group_separator = " ", .decimal_separator = ",", .grouping_from = 5,
     .plural_rule = L10N_PLURAL_RUSSIAN},
    {.code = "en", .group_separator = "", .decimal_separator = ".", .grouping_from = 4,
     .plural_rule = L10N_PLURAL_ENGLISH},
};
// One entry per language in the order of kLanguages, Russian first; a null entry means the text is
// missing.
const char* const kBoth[2] = {"Оба", "Both"};
const char* const kRussianOnly[2] = {"Только русский", nullptr};
const char* const kNeither[2] = {nullptr, nullptr};
// Russian has "one", "few" and "many", English has nothing, so an English lookup has to fall back
// for the whole row.
const l10n_forms kNoEnglishForms[2] = {
    {{nullptr, "{0} рука", nullptr, "{0} руки", "{0} рук", nullptr}},
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
};
// Sorted by key, as l10n_init demands. The enum below repeats this order, so a new row has to go
// into both at the same position.
const l10n_row kRows[] = {
    {"a.both", kBoth, nullptr, false},
    {"b.neither", kNeither, nullptr, false},
    {"c.plural", nullptr, kNoEnglishForms, true},
    {"d.russian_only", kRussianOnly, nullptr, false},
};
// The counts are 2 languages and 4 rows. The last field makes language 0, Russian, the fallback.
const l10n_table kFixture = {kLanguages, 2, kRows, 4, 0};

enum { kBothRow, kNeitherRow, kPluralRow, kRussianOnlyRow };

TEST(L10nLookup, FindLanguage) {
  l10n_init(&kFixture);
  struct Case {
    const char* code;
    int index;
  };
  // What follows a hyphen is ignored, so "en-GB" finds "en". An underscore does not separate, and
  // neither a part of a code such as "e" nor an empty part before the hyphen matches.
  const Case cases[] = {
      {"ru", 0}, {"en", 1}, {"en-GB", 1}, {"ru-RU", 0}, {"de", -1}, {"en_GB", -1}, {"", -1}, {"e", -1}, {"-en", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(l10n_find_language(c.code), c.index) << c.code;
  EXPECT_EQ(l10n_find_language(nullptr), -1);
  EXPECT_EQ(l10n_language_count(), 2);
  EXPECT_STREQ(l10n_language_code(1), "en");
}

TEST(L10nLookup, ApplyingALanguageCodeFallsBackToTheFirst) {
  l10n_init(&kFixture);
  struct Case {
    const char* code;
    int language;
  };
  const Case cases[] = {{"en", 1}, {"de", 0}, {"en-GB", 1}, {"ru", 0}, {"en_GB", 0}, {"", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    // Starts from the other language (1 - 0 is 1, 1 - 1 is 0), so a call that changed nothing
    // would be noticed.
    l10n_set_language(1 - c.language);
    l10n_settings_applier(0, c.code, nullptr);
    EXPECT_EQ(l10n_language(), c.language) << (c.code ? c.code : "(null)");
  }
  // "de" leaves a Russian game Russian.
  l10n_init(&kFixture);
  l10n_apply_language_code("de");
  EXPECT_EQ(l10n_language(), 0);
  EXPECT_STREQ(l10n_text(kBothRow), "Оба");
}

TEST(L10nLookup, MissingEnglishFallsBackToRussianCountedOnce) {
  l10n_init(&kFixture);
  l10n_set_language(1);
  EXPECT_STREQ(l10n_text(kBothRow), "Both");
  EXPECT_EQ(l10n_missing_count(), 0);
  // Three lookups of one row add one to the missing count.
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(l10n_text(kRussianOnlyRow), "Только русский");
  EXPECT_EQ(l10n_missing_count(), 1);
  // A row with no text anywhere shows its key; it counts as missing too.
  EXPECT_STREQ(l10n_text(kNeitherRow), "b.neither");
  EXPECT_EQ(l10n_missing_count(), 2);
  // A plural row without English forms reads the Russian first present form.
  EXPECT_STREQ(l10n_text(kPluralRow), "{0} рука");
  EXPECT_EQ(l10n_missing_count(), 3);
  l10n_set_language(0);
  EXPECT_STREQ(l10n_text(kRussianOnlyRow), "Только русский");
  // The Russian text is present, so nothing is added. Switching language does not clear the count
  // either.
  EXPECT_EQ(l10n_missing_count(), 3);
}

TEST(L10nLookup, LookedUpRecordCountsRowsOnceAndResets) {
  l10n_init(&kFixture);
  EXPECT_EQ(l10n_looked_up_count(), 0);
  l10n_text(kBothRow);
  l10n_text(kBothRow);
  l10n_text(kPluralRow);
  // Three lookups touched two different rows.
  EXPECT_EQ(l10n_looked_up_count(), 2);
  EXPECT_TRUE(l10n_was_looked_up(kBothRow));
  EXPECT_FALSE(l10n_was_looked_up(kNeitherRow));
  EXPECT_TRUE(l10n_was_looked_up(kPluralRow));
  l10n_reset_looked_up();
  EXPECT_EQ(l10n_looked_up_count(), 0);
  EXPECT_FALSE(l10n_was_looked_up(kBothRow));
  // Re-initialising clears both records.
  l10n_set_language(1);
  // This row has no English text, so the one call leaves an entry in both records, and the
  // language is not the first. All of it has to be gone after the next l10n_init.
  l10n_text(kRussianOnlyRow);
  l10n_init(&kFixture);
  EXPECT_EQ(l10n_missing_count(), 0);
  EXPECT_EQ(l10n_language(), 0);
}

// Without a number to choose by, a plural row reads as its "other" form, or as the first form
// present when there is no "other".
TEST(L10nLookup, BuiltInPluralRowsReadPlainly) {
  l10n_init(l10n_builtin_table());
  EXPECT_STREQ(l10n_text(L10N_KEY_UPGRADES_PREVIEW_HANDS), "{0} рука");  // Russian has no "other"
  EXPECT_STREQ(l10n_text(L10N_KEY_UPGRADES_PREVIEW_PEOPLE), "{0} человек");
  l10n_set_language(1);
  EXPECT_STREQ(l10n_text(L10N_KEY_UPGRADES_PREVIEW_HANDS), "{0} hands");
  EXPECT_STREQ(l10n_text(L10N_KEY_UPGRADES_PREVIEW_PEOPLE), "{0} people");
  l10n_set_language(0);
  EXPECT_STREQ(l10n_text(L10N_KEY_UPGRADES_PREVIEW_HANDS), "{0} рука");
  // Standing in for "other" within the same language is not counted here, whereas l10n_format does
  // count it when a fractional argument asks for that form.
  EXPECT_EQ(l10n_missing_count(), 0);
}

TEST(L10nLookup, DecimalSeparatorFollowsTheLanguage) {
  const l10n_language_info none[] = {
      {.code = "xx", .group_separator = nullptr, .decimal_separator = nullptr, .grouping_from = 4,
       .plural_rule = L10N_PLURAL_OTHER},
  };
  // The rows hold two texts each, but with one language declared only the first is within range.
  const l10n_table t = {none, 1, kRows, 4, 0};
  l10n_init(&kFixture);
  EXPECT_STREQ(l10n_decimal_separator(), ",");
  l10n_set_language(1);
  EXPECT_STREQ(l10n_decimal_separator(), ".");
  l10n_init(&t);
  // A language without a decimal separator gets ".".
  EXPECT_STREQ(l10n_decimal_separator(), ".");
}

TEST(L10nLookupDeathTest, ContractViolationsStopTheProcess) {
  l10n_init(&kFixture);
  // The fixture has rows 0 to 3, so 4 and -1 are the nearest indices outside on either side.
  EXPECT_DEATH(l10n_text(4), "l10n_text: row index outside the table");
  EXPECT_DEATH(l10n_text(-1), "l10n_text: row index outside the table");
  EXPECT_DEATH(l10n_set_language(2), "l10n_set_language: language index outside the table");
  EXPECT_DEATH(l10n_language_code(-1), "l10n_language_code: language index outside the table");
  const l10n_table no_languages = {kLanguages, 0, kRows, 4, 0};
  const l10n_table no_rows = {kLanguages, 2, kRows, 0, 0};
  // With two languages the valid fallbacks are 0 and 1, so 2 is just outside.
  const l10n_table bad_fallback = {kLanguages, 2, kRows, 4, 2};
  // Puts "b.neither" before "a.both" and so breaks the order by key. The other tables here also
  // break one rule each, so each message belongs to one check.
  const l10n_row unsorted[] = {kRows[1], kRows[0]};
  const l10n_table bad_order = {kLanguages, 2, unsorted, 2, 0};
  EXPECT_DEATH(l10n_init(&no_languages), "l10n_init: the table needs at least one language");
  EXPECT_DEATH(l10n_init(&no_rows), "l10n_init: the table needs at least one row");
  EXPECT_DEATH(l10n_init(&bad_fallback), "l10n_init: fallback language outside the table");
  EXPECT_DEATH(l10n_init(&bad_order), "l10n_init: rows are not sorted by key");
  EXPECT_DEATH(l10n_init(nullptr), "l10n_init: no table");
}

}  // namespace
