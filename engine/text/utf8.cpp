// The UTF-8 DFA: 256 byte classes, then 9 states × 12 classes of transitions.
// Classes: 0 ASCII; 1 80-8F, 9 90-9F, 7 A0-BF (continuations); 2 C2-DF;
// 10 E0; 3 E1-EC, EE-EF; 4 ED; 11 F0; 6 F1-F3; 5 F4; 8 never valid.
#include "engine/text/utf8.h"

namespace {

const uint8_t kUtf8Dfa[256 + 108] = {
    // 00-7F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 80-9F
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    // A0-BF
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    // C0-DF
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    // E0-FF
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    // transitions: state 0 (accept), 12 (reject), 24 (one continuation left),
    // 36 (two left), 48 (after E0), 60 (after ED), 72 (after F0), 84 (after
    // F1-F3), 96 (after F4)
    0, 12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 0, 12, 12, 12, 12, 12, 0, 12, 0, 12, 12,
    12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12,
    12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
    12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
    12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
};

}  // namespace

uint32_t qv_utf8_step(uint32_t state, uint32_t* codepoint, uint8_t byte) {
  uint32_t type = kUtf8Dfa[byte];
  *codepoint = state != QV_UTF8_ACCEPT ? (byte & 0x3Fu) | (*codepoint << 6) : (0xFFu >> type) & byte;
  return kUtf8Dfa[256 + state + type];
}

bool qv_utf8_next(const char* text, size_t length, size_t* pos, uint32_t* codepoint) {
  uint32_t state = QV_UTF8_ACCEPT;
  uint32_t cp = 0;
  size_t i = *pos;
  while (i < length) {
    uint8_t byte = (uint8_t)text[i];
    uint32_t next = qv_utf8_step(state, &cp, byte);
    if (next == QV_UTF8_REJECT) {
      // Inside a sequence the byte may begin the next character: only the
      // broken sequence is dropped. A byte that fails on its own is skipped.
      if (state != QV_UTF8_ACCEPT) {
        state = QV_UTF8_ACCEPT;
        cp = 0;
        continue;
      }
      ++i;
      state = QV_UTF8_ACCEPT;
      cp = 0;
      continue;
    }
    ++i;
    state = next;
    if (state == QV_UTF8_ACCEPT) {
      *pos = i;
      *codepoint = cp;
      return true;
    }
  }
  *pos = i;
  return false;
}
