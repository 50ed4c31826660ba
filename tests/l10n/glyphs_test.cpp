// Every character the string table shows is in the glyph list the pack tool
// builds the game's fonts from (assets/fonts/glyphs.txt): a character the
// fonts lack draws as a box.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "engine/text/utf8.h"
#include "game/l10n/l10n.h"
#include "tools/qvpack/blob_writers.h"

namespace {

std::string read_text(const char* path) {
  std::string out;
  FILE* f = fopen(path, "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

bool in_set(const qvpack_glyph_set& set, uint32_t cp) {
  uint32_t lo = 0, hi = set.count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (set.codepoints[mid] < cp) lo = mid + 1;
    else hi = mid;
  }
  return lo < set.count && set.codepoints[lo] == cp;
}

TEST(Glyphs, EveryCharacterOfTheStringTableIsInTheFontsGlyphList) {
  std::string list = read_text(QV_GLYPH_LIST_PATH);
  ASSERT_FALSE(list.empty()) << QV_GLYPH_LIST_PATH;
  qvpack_glyph_set set = {};
  char err[256] = "";
  ASSERT_TRUE(qvpack_glyph_set_parse("glyphs.txt", list.data(), list.size(), &set, err, sizeof err)) << err;
  const l10n_table* t = l10n_builtin_table();
  int checked = 0;
  for (int32_t r = 0; r < t->row_count; ++r) {
    const l10n_row& row = t->rows[r];
    for (int32_t lang = 0; lang < t->language_count; ++lang) {
      std::vector<const char*> texts;
      if (!row.plural) texts.push_back(row.texts[lang]);
      else
        for (const char* form : row.forms[lang].form) texts.push_back(form);
      for (const char* text : texts) {
        if (!text) continue;
        std::string s(text);
        size_t pos = 0;
        uint32_t cp;
        while (qv_utf8_next(s.data(), s.size(), &pos, &cp)) {
          ++checked;
          if (cp == '\n') continue;
          EXPECT_TRUE(in_set(set, cp)) << row.key << " (" << t->languages[lang].code << "): U+" << std::hex << cp
                                       << " is not in the glyph list";
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
  qvpack_glyph_set_free(&set);
}

}  // namespace
