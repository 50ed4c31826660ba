// UTF-8 decoding for text: a byte-class DFA (states are multiples of 12,
// 0 accepts, 12 rejects). Bytes that cannot start or continue a character
// are skipped without producing a code point; a sequence cut short by a byte
// that starts a new character drops the unfinished sequence and decodes that
// byte afresh, so "\xC3A" gives "A".
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { QV_UTF8_ACCEPT = 0, QV_UTF8_REJECT = 12 };

// One DFA step: returns the new state and accumulates into *codepoint.
uint32_t qv_utf8_step(uint32_t state, uint32_t* codepoint, uint8_t byte);

// The next code point of text[*pos .. length), advancing *pos; false at the
// end (a trailing unfinished sequence produces nothing).
bool qv_utf8_next(const char* text, size_t length, size_t* pos, uint32_t* codepoint);
