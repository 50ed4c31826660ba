// The UTF-8 decoder, the weight key and the truncating half conversion.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "engine/text/font.h"
#include "engine/text/utf8.h"

namespace {

// Checks three conversions against tables of inputs and expected results: UTF-8 bytes to code
// points, a weight in font units to a 16-bit key, and a float to a half float. The decoder is
// called until it returns false, with the byte position carried from call to call.
std::vector<uint32_t> decode(const std::string& s) {
  std::vector<uint32_t> out;
  size_t pos = 0;
  uint32_t cp;
  while (qv_utf8_next(s.data(), s.size(), &pos, &cp)) out.push_back(cp);
  return out;
}

// Bad bytes vanish without a replacement character, and decoding resumes at the first byte that
// can't continue the sequence. In E2 84 D0 81 the D0 ends the cut sequence and starts a new one,
// so only 0x401 comes out.
TEST(Utf8, DecodesAndSkipsBadBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint32_t> want;
  } cases[] = {
      {"ascii", "Ab1", {'A', 'b', '1'}},
      {"cyrillic", "\xD0\x81\xD1\x91", {0x401, 0x451}},              // Ё ё
      {"three bytes", "\xE2\x84\x96\xE2\x80\x94", {0x2116, 0x2014}},  // № —
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"stray continuation", "A\x80" "B", {'A', 'B'}},
      {"never valid bytes", "\xC0\xC1\xF5\xFF" "Z", {'Z'}},
      {"cut sequence before ascii", "\xC3" "A", {'A'}},
      {"cut sequence before a lead", "\xE2\x84\xD0\x81", {0x401}},
      {"overlong E0", "\xE0\x80\x80" "x", {'x'}},
      {"surrogate", "\xED\xA0\x80" "y", {'y'}},
      {"above U+10FFFF", "\xF4\x90\x80\x80" "z", {'z'}},
      {"unfinished at the end", "a\xE2\x84", {'a'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.want) << c.name;
}

// The limits are those of int16_t, so 1e9 gives 32767, which is no multiple of eight. Infinity
// gives 0 like NaN, unlike a large finite value.
TEST(WeightKey, RoundsToMultiplesOfEight) {
  struct Case {
    float units;
    int16_t want;
  } cases[] = {
      {50.0f, 48},  // 0.05 em at 1000 units: 6.25 -> 6 -> 48
      {0.0f, 0},      {4.0f, 0},       {12.0f, 16},  // 1.5 -> 2 (ties to even)
      {20.0f, 16},                                 // 2.5 -> 2
      {-50.0f, -48},  {32760.0f, 32760}, {1e9f, 32767}, {-1e9f, -32768},
      {NAN, 0},       {INFINITY, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(qv_font_weight_key(c.units), c.want) << c.units;
}

// The sign survives even when the value falls to zero or exceeds the range. From 1024 to 2048
// neighbouring halves are 1 apart, so 1500.5 loses its fraction.
TEST(HalfFloat, TruncatesWithoutRounding) {
  struct Case {
    float value;
    uint16_t want;
  } cases[] = {
      {0.0f, 0x0000},       {-0.0f, 0x8000},     {1.0f, 0x3C00},      {-2.0f, 0xC000},
      {1500.5f, 0x65DC},    // 1500.5 needs 11 bits: truncated to 1500
      {2047.0f, 0x67FF},    {1.0f + 1.0f / 1024.0f * 0.99f, 0x3C00},  // below the next half: cut
      {65504.0f, 0x7BFF},   {70000.0f, 0x7C00},  {-70000.0f, 0xFC00},  // above the range
      {1e-6f, 0x0000},      {-1e-6f, 0x8000},    // below the normal range
      {0.5f, 0x3800},
  };
  for (const auto& c : cases) EXPECT_EQ(qv_font_float_to_half(c.value), c.want) << c.value;
}

}  // namespace
