// The generator that turns string_table.txt into code: it stops the build
// on every fault in the data, naming the line.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + "l10n_gen_" + std::to_string(qv_platform_process_id()) + "_" + name;
}

// A file that cannot be opened gives an empty string, not an error, so a missing output shows up
// in the checks on its contents.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the generator on `table`; its standard error in `err`.
int generate(const std::string& table, std::string* err, std::string* source = nullptr) {
  std::string in = temp_path("table.txt"), h = temp_path("keys.h"), cpp = temp_path("rows.cpp");
  std::ofstream(test_fs_path(in), std::ios::binary) << table;
  ChildResult r = run_child(L10N_GEN_PATH, {in, h, cpp});
  *err = r.err;
  if (source) *source = read_file(cpp);
  for (const std::string& p : {in, h, cpp}) qv_platform_remove_file(p.c_str());
  return exit_code(r);
}

TEST(L10nGen, RejectsFaultyTables) {
  struct Case {
    const char* table;
    const char* message;
  };
  const Case cases[] = {
      {"b.x\n  ru \"a\"\n", ":1: the languages line must come before the first row"},
      {"languages ru en\nb.x\n  ru \"a\"\na.x\n  ru \"b\"\n", ":4: keys must be in byte order, without repeats: a.x"},
      {"languages ru en\na.x\n  ru \"a\"\na.x\n  ru \"b\"\n", ":4: keys must be in byte order, without repeats: a.x"},
      {"languages ru en\na.x\n  de \"a\"\n", ":3: unknown language"},
      {"languages ru en\na.x\n  ru.several \"a\"\n", ":3: unknown plural category"},
      {"languages ru en\na.x\n  ru \"a\"\n  ru \"b\"\n", ":4: a text is given twice"},
      {"languages ru en\na.x\n  ru \"\"\n", ":3: an empty text"},
      {"languages ru en\na.x\n  ru \"a\n", ":3: a text has no closing quote"},
      {"languages ru en\na.x\n  ru \"a\" x\n", ":3: something follows a text's closing quote"},
      {"languages ru en\na.x\n  ru \"a\\t\"\n", ":3: unknown escape"},
      {"languages ru en\na.x\n  ru \"a\"\n  en.one \"b\"\n", ":4: a plain row cannot also have plural forms"},
      {"languages ru en\na.x\nb.y\n  ru \"a\"\n", ":2: a row without any text: a.x"},
      {"languages ru en\nA.x\n  ru \"a\"\n", ":2: a key is lower-case letters"},
      {"languages ru en\na..x\n  ru \"a\"\n", ":2: a key has an empty component"},
      {"languages ru en\na.b_c\n  ru \"a\"\na_b.c\n  ru \"b\"\n", ":4: two keys give the same accessor name: a_b_c"},
      {"languages ru en\n", ":1: the table has no rows"},
      {"languages ru ru\n", ":1: a language is declared twice"},
      {"  ru \"a\"\n", ":1: a text comes before the first key"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(generate(c.table, &err), 1) << c.table;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.table << "\ngot: " << err;
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(err.rfind("l10n_gen: ", 0), 0u) << err;
  }
}

TEST(L10nGen, WritesEscapedTextsAndAccessors) {
  std::string err, source;
  // Mixes a comment, a blank line and both kinds of line ending, all of which the generator has to
  // accept.
  const char* table =
      "# a comment\r\nlanguages ru en\r\n\r\na.plural\n  ru.one \"{0} \\\"x\\\"\"\n  en.other \"a\\\\b\\nc\"\n"
      "b.plain\n  ru \"Ёж\"\n";
  ASSERT_EQ(generate(table, &err, &source), 0) << err;
  // One slot per plural category: ru.one fills the second and the rest stay null. The quotes are
  // unescaped when the table is read and have to be escaped again to be valid in C++.
  EXPECT_NE(source.find("{{nullptr, \"{0} \\\"x\\\"\", nullptr, nullptr, nullptr, nullptr}}"), std::string::npos)
      << source;
  EXPECT_NE(source.find("\"a\\\\b\\nc\""), std::string::npos) << source;
  EXPECT_NE(source.find("\"Ёж\",\n    nullptr,"), std::string::npos) << source;  // English missing
  EXPECT_NE(source.find("const char* l10n_b_plain(void) { return l10n_text(L10N_KEY_B_PLAIN); }"), std::string::npos);
  // A plural row has no plain texts, so that pointer is null and the forms array is set in its
  // place.
  EXPECT_NE(source.find("{\"a.plural\", nullptr, kForms0, true}"), std::string::npos);
}

}  // namespace
