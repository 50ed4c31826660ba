// `lurrow-sim --strings ru|en`: the whole table of one language as a single
// JSON object on standard output.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "game/l10n/l10n.h"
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
    const char* end = nullptr;
    cJSON* root = cJSON_ParseWithOpts(out.c_str(), &end, 0);
    ASSERT_NE(root, nullptr) << codes[language];
    ASSERT_TRUE(cJSON_IsObject(root));
    EXPECT_EQ(std::string(end).find_first_not_of(" \n"), std::string::npos) << "something after the object";
    EXPECT_EQ(cJSON_GetArraySize(root), 309);
    int i = 0;
    for (const cJSON* item = root->child; item; item = item->next, ++i) {
      ASSERT_LT(i, t->row_count);
      const l10n_row& row = t->rows[i];
      EXPECT_STREQ(item->string, row.key);
      if (!row.plural) {
        ASSERT_TRUE(cJSON_IsString(item)) << row.key;
        EXPECT_STREQ(item->valuestring, row.texts[language]) << row.key;
        continue;
      }
      ASSERT_TRUE(cJSON_IsObject(item)) << row.key;
      static const char* const kNames[L10N_FORM_COUNT] = {"zero", "one", "two", "few", "many", "other"};
      int present = 0;
      for (int f = 0; f < L10N_FORM_COUNT; ++f) {
        const cJSON* form = cJSON_GetObjectItemCaseSensitive(item, kNames[f]);
        if (!row.forms[language].form[f]) {
          EXPECT_EQ(form, nullptr) << row.key << " " << kNames[f];
          continue;
        }
        present += 1;
        ASSERT_TRUE(cJSON_IsString(form)) << row.key << " " << kNames[f];
        EXPECT_STREQ(form->valuestring, row.forms[language].form[f]);
      }
      EXPECT_EQ(cJSON_GetArraySize(item), present) << row.key;
    }
    cJSON* hands = cJSON_GetObjectItemCaseSensitive(root, "upgrades.preview.hands");
    EXPECT_EQ(cJSON_GetArraySize(hands), language == 0 ? 3 : 2);
    cJSON_Delete(root);
  }
}

TEST(StringsCli, UnknownLanguageIsAUsageError) {
  for (const char* args : {"--strings de", "--strings", "--strings en-GB"}) {
    std::string out;
    EXPECT_EQ(run_sim(args, &out), 2) << args;
    EXPECT_EQ(out, "") << args;
  }
}

}  // namespace
