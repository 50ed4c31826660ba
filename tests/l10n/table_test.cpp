// The built-in table's content: its keys, its texts in both languages, the
// fixed rows, the placeholders, and the accessors generated from it.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "expected_rows.h"
#include "game/l10n/l10n.h"
#include "game/state/doc_settings.h"

namespace {

// Indices into a table's languages and into each row's texts and forms;
// LanguagesAreRussianThenEnglishAndMatchTheSettingsList checks that the table keeps this order.
constexpr int kRu = 0;
constexpr int kEn = 1;

// Installs the table afresh before each test, so a language chosen or a row looked up by one test
// does not carry over into the next.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { l10n_init(l10n_builtin_table()); }
  const l10n_table* table() const { return l10n_builtin_table(); }
};

// The placeholder indices "{N}" a text uses (braces doubled are not one).
std::set<int> placeholders(const char* text) {
  std::set<int> out;
  for (const char* p = text; *p; ++p) {
    // Steps over both braces, so "{{0}}" yields no placeholder: the scan goes on at the digit,
    // which cannot open one.
    if (p[0] == '{' && p[1] == '{') {
      ++p;
      continue;
    }
    if (p[0] != '{' || p[1] < '0' || p[1] > '9') continue;
    int n = 0;
    const char* q = p + 1;
    for (; *q >= '0' && *q <= '9'; ++q) n = n * 10 + (*q - '0');
    // Digits count only when a closing brace follows: "{12}" gives 12, "{12" gives nothing. The
    // set keeps one entry for an index used twice.
    if (*q == '}') out.insert(n);
  }
  return out;
}

// Every text of a row in one language (one for a plain row, the present
// forms of a plural row).
std::vector<const char*> texts_of(const l10n_row& row, int language) {
  std::vector<const char*> out;
  if (!row.plural) {
    // Pushed even when null, so that NoRowIsEmptyInEitherLanguage can report a missing text.
    // Absent plural forms are left out below, because a language need not have them all.
    out.push_back(row.texts[language]);
    return out;
  }
  for (const char* form : row.forms[language].form)
    if (form) out.push_back(form);
  return out;
}

// Position of the row with this key, or -1 when there is none; callers must check before indexing.
int row_of(const l10n_table* t, const char* key) {
  for (int i = 0; i < t->row_count; ++i)
    if (strcmp(t->rows[i].key, key) == 0) return i;
  return -1;
}

TEST_F(TableTest, HoldsExactlyTheGameKeysInByteOrder) {
  const int expected = (int)(sizeof kExpectedKeys / sizeof kExpectedKeys[0]);
  // 296, the ending card's and the locked card's rows, the two save notices,
  // the welcome-back card's eight
  ASSERT_EQ(expected, 317);
  ASSERT_EQ(table()->row_count, expected);
  ASSERT_EQ(L10N_KEY_COUNT, expected);
  for (int i = 0; i < expected; ++i) {
    EXPECT_STREQ(table()->rows[i].key, kExpectedKeys[i]) << "row " << i;
    if (i > 0) {
      EXPECT_LT(strcmp(kExpectedKeys[i - 1], kExpectedKeys[i]), 0) << kExpectedKeys[i];
    }
  }
  // Row ids are positions.
  EXPECT_STREQ(table()->rows[L10N_KEY_HUD_TROLLEY].key, "hud.trolley");
  EXPECT_STREQ(table()->rows[L10N_KEY_UPGRADES_TITLE].key, "upgrades.title");
  EXPECT_EQ(L10N_KEY_UPGRADES_TITLE, 316);
}

TEST_F(TableTest, LanguagesAreRussianThenEnglishAndMatchTheSettingsList) {
  ASSERT_EQ(table()->language_count, 2);
  EXPECT_EQ(table()->fallback, kRu);
  const l10n_language_info& ru = table()->languages[kRu];
  const l10n_language_info& en = table()->languages[kEn];
  EXPECT_STREQ(ru.code, "ru");
  EXPECT_STREQ(ru.group_separator, " ");
  EXPECT_STREQ(ru.decimal_separator, ",");
  EXPECT_EQ(ru.grouping_from, 5);
  EXPECT_EQ(ru.plural_rule, L10N_PLURAL_RUSSIAN);
  EXPECT_STREQ(en.code, "en");
  EXPECT_STREQ(en.group_separator, "");
  EXPECT_STREQ(en.decimal_separator, ".");
  EXPECT_EQ(en.grouping_from, 4);
  EXPECT_EQ(en.plural_rule, L10N_PLURAL_ENGLISH);
  // The settings document matches locales against the same list.
  int count = 0;
  const char* const* codes = settings_language_list(&count);
  ASSERT_EQ(count, table()->language_count);
  for (int i = 0; i < count; ++i) EXPECT_STREQ(codes[i], table()->languages[i].code);
  // The two lookups must agree on regional, unknown, misspelt and empty codes as well; the loop
  // compares their results without fixing what each result is.
  for (const char* code : {"ru", "en", "en-GB", "ru-RU", "de", "en_GB", ""})
    EXPECT_EQ(settings_find_language(code), l10n_find_language(code)) << code;
}

TEST_F(TableTest, NoRowIsEmptyInEitherLanguage) {
  for (int i = 0; i < table()->row_count; ++i) {
    const l10n_row& row = table()->rows[i];
    for (int language : {kRu, kEn}) {
      std::vector<const char*> texts = texts_of(row, language);
      // A plural row with no form at all in a language ends up here as an empty list.
      ASSERT_FALSE(texts.empty()) << row.key << " in " << table()->languages[language].code;
      for (const char* text : texts) {
        ASSERT_NE(text, nullptr) << row.key << " in " << table()->languages[language].code;
        EXPECT_GT(strlen(text), 0u) << row.key;
        // A text that contains its own key is taken as one that was never written.
        EXPECT_EQ(strstr(text, row.key), nullptr) << row.key << " shows its own key";
      }
    }
  }
}

TEST_F(TableTest, EveryRowHasTheSamePlaceholdersInBothLanguages) {
  int templates = 0;
  for (int i = 0; i < table()->row_count; ++i) {
    const l10n_row& row = table()->rows[i];
    std::set<int> first = placeholders(texts_of(row, kRu)[0]);
    for (int language : {kRu, kEn})
      for (const char* text : texts_of(row, language))
        EXPECT_EQ(placeholders(text), first) << row.key << ": \"" << text << "\"";
    if (!first.empty()) templates += 1;
    // Arguments are numbered from 0 without gaps.
    int expected = 0;
    for (int n : first) EXPECT_EQ(n, expected++) << row.key;
  }
  // The 51 fixed templates, the two plural rows, the ending card's three, the
  // locked card's one and the welcome-back card's four (two of them plural).
  EXPECT_EQ(templates, 61);
}

TEST_F(TableTest, FixedRowsMatchCharacterForCharacter) {
  for (const FixedRow& fixed : kFixedRows) {
    int row = row_of(table(), fixed.key);
    // Stops the test on a missing key, since -1 must not be used as an index below.
    ASSERT_GE(row, 0) << fixed.key;
    ASSERT_FALSE(table()->rows[row].plural) << fixed.key;
    EXPECT_STREQ(table()->rows[row].texts[kRu], fixed.ru) << fixed.key;
    EXPECT_STREQ(table()->rows[row].texts[kEn], fixed.en) << fixed.key;
  }
  // Pins the size of the expected list, so rows cannot drop out of the comparison unnoticed.
  EXPECT_EQ(sizeof kFixedRows / sizeof kFixedRows[0], 93u);
}

TEST_F(TableTest, PluralRowsHoldTheirFormsAndOnlyThose) {
  struct Case {
    int row;
    const char* forms[2][L10N_FORM_COUNT];  // zero one two few many other
  };
  const Case cases[] = {
      {L10N_KEY_UPGRADES_PREVIEW_HANDS,
       {{nullptr, "{0} рука", nullptr, "{0} руки", "{0} рук", nullptr},
        {nullptr, "{0} hand", nullptr, nullptr, nullptr, "{0} hands"}}},
      {L10N_KEY_UPGRADES_PREVIEW_PEOPLE,
       {{nullptr, "{0} человек", nullptr, "{0} человека", "{0} человек", nullptr},
        {nullptr, "{0} person", nullptr, nullptr, nullptr, "{0} people"}}},
      {L10N_KEY_AWAY_HOURS,
       {{nullptr, "{0} час", nullptr, "{0} часа", "{0} часов", nullptr},
        {nullptr, "{0} hour", nullptr, nullptr, nullptr, "{0} hours"}}},
      {L10N_KEY_AWAY_MINUTES,
       {{nullptr, "{0} минуту", nullptr, "{0} минуты", "{0} минут", nullptr},
        {nullptr, "{0} minute", nullptr, nullptr, nullptr, "{0} minutes"}}},
  };
  int plural_rows = 0;
  for (int i = 0; i < table()->row_count; ++i) plural_rows += table()->rows[i].plural ? 1 : 0;
  EXPECT_EQ(plural_rows, 4);
  for (const Case& c : cases) {
    const l10n_row& row = table()->rows[c.row];
    ASSERT_TRUE(row.plural) << row.key;
    for (int language : {kRu, kEn})
      for (int f = 0; f < L10N_FORM_COUNT; ++f) {
        if (c.forms[language][f]) {
          EXPECT_STREQ(row.forms[language].form[f], c.forms[language][f]) << row.key << " form " << f;
        } else {
          EXPECT_EQ(row.forms[language].form[f], nullptr) << row.key << " form " << f;
        }
      }
  }
}

TEST_F(TableTest, AccessorsReadTheirRowInTheCurrentLanguage) {
  struct Case {
    const char* (*accessor)(void);
    int row;
    const char* ru;
    const char* en;
  };
  // The language names read the same in both languages. The last case is a plural row, whose
  // accessor gives the "one" form in Russian and the "other" form in English.
  const Case cases[] = {
      {l10n_settings_language_ru, L10N_KEY_SETTINGS_LANGUAGE_RU, "Русский", "Русский"},
      {l10n_settings_language_en, L10N_KEY_SETTINGS_LANGUAGE_EN, "English", "English"},
      {l10n_gameplay_rank_only, L10N_KEY_GAMEPLAY_RANK_ONLY, "РАНГ {0}", "RANK {0}"},
      {l10n_choice_r_final_title, L10N_KEY_CHOICE_R_FINAL_TITLE, "Последний переключатель", "The Final Switch"},
      {l10n_upgrades_preview_hands, L10N_KEY_UPGRADES_PREVIEW_HANDS, "{0} рука", "{0} hands"},
  };
  for (const Case& c : cases) {
    // Starting over for each case clears the look-up marks and returns to Russian; without it the
    // count below would grow from case to case and the first text would be English.
    l10n_init(l10n_builtin_table());
    EXPECT_FALSE(l10n_was_looked_up(c.row));
    EXPECT_STREQ(c.accessor(), c.ru) << c.ru;
    EXPECT_TRUE(l10n_was_looked_up(c.row));
    l10n_set_language(kEn);
    EXPECT_STREQ(c.accessor(), c.en) << c.en;
    // The accessor ran twice, once per language, yet the count is 1: it counts rows, not calls.
    EXPECT_EQ(l10n_looked_up_count(), 1);
    EXPECT_EQ(l10n_missing_count(), 0);
  }
}

TEST_F(TableTest, TheSettingsDocumentAppliesItsLanguageHere) {
  settings_set_language_applier(l10n_settings_applier, nullptr);
  settings_live()->language = SETTINGS_LANGUAGE_EN;
  settings_handler()->post_load();  // as after loading a save
  EXPECT_EQ(l10n_language(), kEn);
  EXPECT_STREQ(l10n_hud_trolley(), "TROLLEY");
  settings_live()->language = SETTINGS_LANGUAGE_RU;
  settings_apply_language();  // as after a New Game
  EXPECT_EQ(l10n_language(), kRu);
  EXPECT_STREQ(l10n_hud_trolley(), "ТРАМВАЙ");
  settings_live()->language = 7;  // out of range: the first language
  l10n_set_language(kEn);
  settings_apply_language();
  EXPECT_EQ(l10n_language(), kRu);
  settings_live()->language = SETTINGS_LANGUAGE_RU;
  settings_set_language_applier(nullptr, nullptr);
}

}  // namespace
