// `lurrow-sim --strings ru|en`: the whole table of one language as a single
// JSON object on standard output.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "game/l10n/l10n.h"
#include "tests/json/json_text.h"
#include "tests/support/child_process.h"

namespace {

// Runs the runner with `args`; its standard output in `out`, the exit status
// returned.
int run_sim(const std::string& args, std::string* out) {
  ChildResult r = run_child(LURROW_SIM_PATH, split_command_line(args));
  *out = r.out;
  return exit_code(r);
}

TEST(StringsCli, EachLanguagePrintsEveryRowInOrder) {
  const l10n_table* t = l10n_builtin_table();
  const char* const codes[2] = {"ru", "en"};
  for (int language = 0; language < 2; ++language) {
    std::string out;
    ASSERT_EQ(run_sim(std::string("--strings ") + codes[language], &out), 0) << codes[language];
    // The whole output is one JSON text: nothing but whitespace after the object.
    JsonDoc doc(out);
    const qv_json_value* root = doc.root();
    ASSERT_NE(root, nullptr) << codes[language] << ": " << doc.doc.error.reason << " at " << doc.doc.error.offset;
    ASSERT_TRUE(qv_json_is_object(root));
    EXPECT_EQ(qv_json_count(root), 317u);
    int i = 0;
    for (const qv_json_value* item = qv_json_first(root); item; item = qv_json_next(item), ++i) {
      ASSERT_LT(i, t->row_count);
      const l10n_row& row = t->rows[i];
      EXPECT_STREQ(qv_json_key(item), row.key);
      if (!row.plural) {
        ASSERT_TRUE(qv_json_is_string(item)) << row.key;
        EXPECT_STREQ(qv_json_string(item), row.texts[language]) << row.key;
        continue;
      }
      ASSERT_TRUE(qv_json_is_object(item)) << row.key;
      static const char* const kNames[L10N_FORM_COUNT] = {"zero", "one", "two", "few", "many", "other"};
      int present = 0;
      for (int f = 0; f < L10N_FORM_COUNT; ++f) {
        const qv_json_value* form = qv_json_get(item, kNames[f]);
        if (!row.forms[language].form[f]) {
          EXPECT_EQ(form, nullptr) << row.key << " " << kNames[f];
          continue;
        }
        present += 1;
        ASSERT_TRUE(qv_json_is_string(form)) << row.key << " " << kNames[f];
        EXPECT_STREQ(qv_json_string(form), row.forms[language].form[f]);
      }
      EXPECT_EQ((int)qv_json_count(item), present) << row.key;
    }
    EXPECT_EQ(qv_json_count(qv_json_get(root, "upgrades.preview.hands")), language == 0 ? 3u : 2u);
  }
}

TEST(StringsCli, UnknownLanguageIsAUsageError) {
  // An unknown code, a missing value and a regional code: the option takes only the exact codes,
  // with no fallback from en-GB to en.
  for (const char* args : {"--strings de", "--strings", "--strings en-GB"}) {
    std::string out;
    EXPECT_EQ(run_sim(args, &out), 2) << args;
    EXPECT_EQ(out, "") << args;
  }
}

}  // namespace
