// Fake fonts for rich text (10 units per code point at size 20, ascent 0.8
// and descent -0.2 of the size; font 2 is twice as wide) and a log sink
// that keeps the "ui.rich" warnings.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/ui/rich.h"

// Lets rich text be parsed and laid out with sizes that can be worked out by hand. The callbacks
// go into the fixture's font table, parse() fills doc from the base style, and plain() and
// run_text() read the runs back. Width counts the bytes that don't continue a UTF-8 sequence: "Ёж"
// has four bytes but two code points, so it measures 20 at size 20, or 40 in font 2.
inline float rich_fake_measure(uint32_t font, const char* s, uint32_t n, float size, void*) {
  uint32_t cps = 0;
  for (uint32_t i = 0; i < n; ++i) cps += ((uint8_t)s[i] & 0xC0) != 0x80;
  return (float)cps * 10.0f * size / 20.0f * (font == 2 ? 2.0f : 1.0f);
}
inline qv_rich_metrics rich_fake_metrics(uint32_t, float size, void*) { return {0.8f * size, -0.2f * size}; }
inline bool rich_fake_image(uint32_t, uint64_t, float* w, float* h, void*) {
  *w = 16;
  *h = 16;
  return true;
}

struct RichFixture : ::testing::Test {
  std::vector<std::string> warnings;
  qv_rich_base_style base{};
  qv_rich_fonts fonts{rich_fake_measure, rich_fake_metrics, rich_fake_image, nullptr};
  qv_rich_doc doc{};
  qv_rich_block block{};

  static void sink(int level, const char* tag, const char* msg, void* user) {
    if (level == QV_LOG_WARN && strcmp(tag, "ui.rich") == 0) ((RichFixture*)user)->warnings.push_back(msg);
  }
  void SetUp() override {
    qv_log_add_sink(sink, this);
    base.font = 1;
    base.size = 20;
    base.color = 0xFFFFFFFFu;
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it must go before the object does.
    qv_log_remove_sink(sink, this);
  }
  void parse(const char* s, const qv_rich_tagset* tags = nullptr) {
    // Keeps only the warnings of the latest parse.
    warnings.clear();
    qv_rich_parse(s, (uint32_t)strlen(s), &base, tags, &doc);
  }
  std::string plain() const {
    std::string out;
    for (uint32_t i = 0; i < doc.run_count; ++i) {
      if (doc.runs[i].kind == QV_RICH_RUN_TEXT) out.append(doc.text + doc.runs[i].start, doc.runs[i].length);
    }
    return out;
  }
  // Expects i below run_count; nothing checks it here.
  std::string run_text(uint32_t i) const { return std::string(doc.text + doc.runs[i].start, doc.runs[i].length); }
};
