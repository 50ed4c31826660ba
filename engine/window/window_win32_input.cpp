// The Win32 backend's keyboard translation: engine keys from scan codes (and
// virtual keys when a message has none), typed text from UTF-16 units.
#include "engine/window/input.h"
#include "engine/window/window_win32.h"

namespace {

struct ScanKey {
  uint16_t scan;  // set-1 scan code; 0x100 marks the extended (E0) keys
  int8_t engine;
};

// Every key of the table by its place on the keyboard. The number pad's
// keys share scan codes with the arrows and the editing block (without the
// extended flag) and are left out, as its Enter (0x11C) is.
const ScanKey kScanKeys[] = {
    {0x01, QV_KEY_ESCAPE},        {0x02, QV_KEY_0 + 1},         {0x03, QV_KEY_0 + 2},
    {0x04, QV_KEY_0 + 3},         {0x05, QV_KEY_0 + 4},         {0x06, QV_KEY_0 + 5},
    {0x07, QV_KEY_0 + 6},         {0x08, QV_KEY_0 + 7},         {0x09, QV_KEY_0 + 8},
    {0x0A, QV_KEY_0 + 9},         {0x0B, QV_KEY_0},             {0x0E, QV_KEY_BACKSPACE},
    {0x0F, QV_KEY_TAB},           {0x10, QV_KEY_A + 'Q' - 'A'}, {0x11, QV_KEY_A + 'W' - 'A'},
    {0x12, QV_KEY_A + 'E' - 'A'}, {0x13, QV_KEY_A + 'R' - 'A'}, {0x14, QV_KEY_A + 'T' - 'A'},
    {0x15, QV_KEY_A + 'Y' - 'A'}, {0x16, QV_KEY_A + 'U' - 'A'}, {0x17, QV_KEY_A + 'I' - 'A'},
    {0x18, QV_KEY_A + 'O' - 'A'}, {0x19, QV_KEY_A + 'P' - 'A'}, {0x1C, QV_KEY_ENTER},
    {0x1D, QV_KEY_LEFT_CONTROL},  {0x1E, QV_KEY_A + 'A' - 'A'}, {0x1F, QV_KEY_A + 'S' - 'A'},
    {0x20, QV_KEY_A + 'D' - 'A'}, {0x21, QV_KEY_A + 'F' - 'A'}, {0x22, QV_KEY_A + 'G' - 'A'},
    {0x23, QV_KEY_A + 'H' - 'A'}, {0x24, QV_KEY_A + 'J' - 'A'}, {0x25, QV_KEY_A + 'K' - 'A'},
    {0x26, QV_KEY_A + 'L' - 'A'}, {0x2A, QV_KEY_LEFT_SHIFT},    {0x2C, QV_KEY_A + 'Z' - 'A'},
    {0x2D, QV_KEY_A + 'X' - 'A'}, {0x2E, QV_KEY_A + 'C' - 'A'}, {0x2F, QV_KEY_A + 'V' - 'A'},
    {0x30, QV_KEY_A + 'B' - 'A'}, {0x31, QV_KEY_A + 'N' - 'A'}, {0x32, QV_KEY_A + 'M' - 'A'},
    {0x36, QV_KEY_RIGHT_SHIFT},   {0x38, QV_KEY_LEFT_ALT},      {0x39, QV_KEY_SPACE},
    {0x3B, QV_KEY_F1},            {0x3C, QV_KEY_F1 + 1},        {0x3D, QV_KEY_F1 + 2},
    {0x3E, QV_KEY_F1 + 3},        {0x3F, QV_KEY_F1 + 4},        {0x40, QV_KEY_F1 + 5},
    {0x41, QV_KEY_F1 + 6},        {0x42, QV_KEY_F1 + 7},        {0x43, QV_KEY_F1 + 8},
    {0x44, QV_KEY_F1 + 9},        {0x57, QV_KEY_F1 + 10},       {0x58, QV_KEY_F12},
    {0x11D, QV_KEY_RIGHT_CONTROL}, {0x138, QV_KEY_RIGHT_ALT},   {0x147, QV_KEY_HOME},
    {0x148, QV_KEY_UP},           {0x149, QV_KEY_PAGE_UP},      {0x14B, QV_KEY_LEFT},
    {0x14D, QV_KEY_RIGHT},        {0x14F, QV_KEY_END},          {0x150, QV_KEY_DOWN},
    {0x151, QV_KEY_PAGE_DOWN},    {0x152, QV_KEY_INSERT},       {0x153, QV_KEY_DELETE},
};

// Virtual keys (winuser.h values) of the keys outside the letter, digit and
// function-key runs.
struct VirtualKey {
  uint8_t vk;
  int8_t engine;
};
const VirtualKey kVirtualKeys[] = {
    {0x08, QV_KEY_BACKSPACE},     {0x09, QV_KEY_TAB},          {0x0D, QV_KEY_ENTER},
    {0x10, QV_KEY_LEFT_SHIFT},    {0x11, QV_KEY_LEFT_CONTROL}, {0x12, QV_KEY_LEFT_ALT},
    {0x1B, QV_KEY_ESCAPE},        {0x20, QV_KEY_SPACE},        {0x21, QV_KEY_PAGE_UP},
    {0x22, QV_KEY_PAGE_DOWN},     {0x23, QV_KEY_END},          {0x24, QV_KEY_HOME},
    {0x25, QV_KEY_LEFT},          {0x26, QV_KEY_UP},           {0x27, QV_KEY_RIGHT},
    {0x28, QV_KEY_DOWN},          {0x2D, QV_KEY_INSERT},       {0x2E, QV_KEY_DELETE},
    {0xA0, QV_KEY_LEFT_SHIFT},    {0xA1, QV_KEY_RIGHT_SHIFT},  {0xA2, QV_KEY_LEFT_CONTROL},
    {0xA3, QV_KEY_RIGHT_CONTROL}, {0xA4, QV_KEY_LEFT_ALT},     {0xA5, QV_KEY_RIGHT_ALT},
};

int key_from_virtual(uint32_t vk, bool extended) {
  if (vk >= 'A' && vk <= 'Z') return QV_KEY_A + (int)(vk - 'A');
  if (vk >= '0' && vk <= '9') return QV_KEY_0 + (int)(vk - '0');
  if (vk >= 0x70 && vk <= 0x7B) return QV_KEY_F1 + (int)(vk - 0x70);  // VK_F1 … VK_F12
  // Control and Alt without a side: the extended flag tells the right one.
  if (vk == 0x11) return extended ? QV_KEY_RIGHT_CONTROL : QV_KEY_LEFT_CONTROL;
  if (vk == 0x12) return extended ? QV_KEY_RIGHT_ALT : QV_KEY_LEFT_ALT;
  if (vk == 0x0D && extended) return -1;  // the number pad's Enter
  for (const VirtualKey& k : kVirtualKeys)
    if (k.vk == vk) return k.engine;
  return -1;
}

}  // namespace

int qv_window_key_from_win32(uint32_t virtual_key, uint32_t scan_code, bool extended) {
  scan_code &= 0xFF;
  if (scan_code == 0) return key_from_virtual(virtual_key, extended);
  uint32_t scan = scan_code | (extended ? 0x100u : 0u);
  for (const ScanKey& k : kScanKeys)
    if (k.scan == scan) return k.engine;
  return -1;
}

bool qv_window_utf16_feed(qv_window_utf16_reader* reader, uint16_t unit, uint32_t* codepoint) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    reader->high = unit;
    return false;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    uint16_t high = reader->high;
    reader->high = 0;
    if (!high) return false;
    *codepoint = 0x10000u + ((uint32_t)(high - 0xD800) << 10) + (uint32_t)(unit - 0xDC00);
    return true;
  }
  reader->high = 0;
  *codepoint = unit;
  return true;
}

bool qv_window_is_text(uint32_t codepoint) {
  return codepoint >= 0x20 && !(codepoint >= 0x7F && codepoint < 0xA0) && codepoint <= 0x10FFFF;
}
