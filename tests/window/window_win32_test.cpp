// The Win32 backend's own rules without a window: keys from scan codes and
// virtual keys, typed text from UTF-16 units.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <vector>

#include "engine/window/input.h"
#include "engine/window/window_win32.h"

namespace {

// >>key table
TEST(Win32KeyTableTest, ScanCodesNameKeysByTheirPlace) {
  struct Row {
    uint32_t scan;
    bool extended;
    int engine;
  };
  const Row rows[] = {
      {0x1E, false, QV_KEY_A},  {0x10, false, QV_KEY_A + 'Q' - 'A'}, {0x2C, false, QV_KEY_Z},
      {0x32, false, QV_KEY_A + 'M' - 'A'}, {0x0B, false, QV_KEY_0}, {0x02, false, QV_KEY_0 + 1},
      {0x0A, false, QV_KEY_9},  {0x3B, false, QV_KEY_F1},  {0x44, false, QV_KEY_F1 + 9},
      {0x57, false, QV_KEY_F1 + 10}, {0x58, false, QV_KEY_F12}, {0x01, false, QV_KEY_ESCAPE},
      {0x1C, false, QV_KEY_ENTER}, {0x0F, false, QV_KEY_TAB}, {0x0E, false, QV_KEY_BACKSPACE},
      {0x39, false, QV_KEY_SPACE}, {0x2A, false, QV_KEY_LEFT_SHIFT}, {0x36, false, QV_KEY_RIGHT_SHIFT},
      {0x1D, false, QV_KEY_LEFT_CONTROL}, {0x1D, true, QV_KEY_RIGHT_CONTROL}, {0x38, false, QV_KEY_LEFT_ALT},
      {0x38, true, QV_KEY_RIGHT_ALT}, {0x48, true, QV_KEY_UP}, {0x50, true, QV_KEY_DOWN},
      {0x4B, true, QV_KEY_LEFT}, {0x4D, true, QV_KEY_RIGHT}, {0x47, true, QV_KEY_HOME},
      {0x4F, true, QV_KEY_END}, {0x49, true, QV_KEY_PAGE_UP}, {0x51, true, QV_KEY_PAGE_DOWN},
      {0x52, true, QV_KEY_INSERT}, {0x53, true, QV_KEY_DELETE},
      // Not in the table: the number pad (its digits share the arrows' codes
      // without the extended flag, its Enter is an extended Enter), the
      // Windows keys, F13, punctuation.
      {0x48, false, -1}, {0x52, false, -1}, {0x1C, true, -1}, {0x5B, true, -1}, {0x64, false, -1},
      {0x27, false, -1}, {0x29, false, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(qv_window_key_from_win32(0, r.scan, r.extended), r.engine)
        << "scan code 0x" << std::hex << r.scan << (r.extended ? " extended" : "");
  // The scan code decides, whatever virtual key the layout gives the place.
  EXPECT_EQ(qv_window_key_from_win32('Q', 0x1E, false), QV_KEY_A);
}

TEST(Win32KeyTableTest, SixtyNineScanCodesMapOneToOne) {
  std::set<int> seen;
  int mapped = 0;
  for (uint32_t scan = 1; scan < 0x100; ++scan)
    for (bool extended : {false, true}) {
      int e = qv_window_key_from_win32(0, scan, extended);
      if (e < 0) continue;
      ++mapped;
      EXPECT_LT(e, QV_KEY_COUNT);
      EXPECT_TRUE(seen.insert(e).second) << "engine key " << e << " mapped twice";
    }
  EXPECT_EQ(mapped, QV_KEY_COUNT);
}

// A message made by a program may carry no scan code: the virtual key names the key.
TEST(Win32KeyTableTest, VirtualKeysWhenThereIsNoScanCode) {
  struct Row {
    uint32_t vk;
    bool extended;
    int engine;
  };
  const Row rows[] = {
      {'A', false, QV_KEY_A},          {'Z', false, QV_KEY_Z},
      {'0', false, QV_KEY_0},          {'9', false, QV_KEY_9},
      {VK_F1, false, QV_KEY_F1},       {VK_F12, false, QV_KEY_F12},
      {VK_ESCAPE, false, QV_KEY_ESCAPE}, {VK_RETURN, false, QV_KEY_ENTER},
      {VK_RETURN, true, -1},           {VK_SPACE, false, QV_KEY_SPACE},
      {VK_SHIFT, false, QV_KEY_LEFT_SHIFT}, {VK_RSHIFT, false, QV_KEY_RIGHT_SHIFT},
      {VK_CONTROL, false, QV_KEY_LEFT_CONTROL}, {VK_CONTROL, true, QV_KEY_RIGHT_CONTROL},
      {VK_MENU, false, QV_KEY_LEFT_ALT}, {VK_MENU, true, QV_KEY_RIGHT_ALT},
      {VK_UP, true, QV_KEY_UP},        {VK_NEXT, true, QV_KEY_PAGE_DOWN},
      {VK_DELETE, true, QV_KEY_DELETE}, {VK_F13, false, -1},
      {VK_NUMPAD5, false, -1},         {VK_LWIN, true, -1},
      {VK_OEM_1, false, -1},           {0, false, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(qv_window_key_from_win32(r.vk, 0, r.extended), r.engine) << "virtual key 0x" << std::hex << r.vk;
}

// >>typed text
TEST(Win32TextTest, Utf16UnitsBecomeCodePoints) {
  struct Case {
    const char* name;
    std::vector<uint16_t> units;
    std::vector<uint32_t> codepoints;
  };
  const Case cases[] = {
      {"ASCII and Cyrillic", {'a', 0x0416}, {'a', 0x0416}},
      {"a pair beyond the BMP", {0xD83D, 0xDE00}, {0x1F600}},
      {"the highest pair", {0xDBFF, 0xDFFF}, {0x10FFFF}},
      {"a lone low surrogate is dropped", {0xDE00, 'b'}, {'b'}},
      {"a high surrogate not followed by a low one is dropped", {0xD83D, 'c'}, {'c'}},
      {"a second high surrogate replaces the first", {0xD83D, 0xD83C, 0xDF89}, {0x1F389}},
  };
  for (const Case& c : cases) {
    qv_window_utf16_reader reader = {};
    std::vector<uint32_t> got;
    for (uint16_t unit : c.units) {
      uint32_t cp = 0;
      if (qv_window_utf16_feed(&reader, unit, &cp)) got.push_back(cp);
    }
    EXPECT_EQ(got, c.codepoints) << c.name;
    EXPECT_EQ(reader.high, 0) << c.name;
  }
}

TEST(Win32TextTest, ControlCharactersAreNotText) {
  for (uint32_t cp : {0x00u, 0x08u, 0x09u, 0x0Du, 0x1Bu, 0x1Fu, 0x7Fu, 0x85u, 0x9Fu, 0x110000u})
    EXPECT_FALSE(qv_window_is_text(cp)) << std::hex << cp;
  for (uint32_t cp : {0x20u, 0x41u, 0x7Eu, 0xA0u, 0xE9u, 0x0416u, 0x1F600u})
    EXPECT_TRUE(qv_window_is_text(cp)) << std::hex << cp;
}

}  // namespace
