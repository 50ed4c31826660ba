// game_save: the checksum that seals a save text. The last member of the
// document, "checksum":"crc32:xxxxxxxx" (eight lower-case hex digits), holds
// the CRC-32 of every byte of the text before the comma that precedes it; a
// one-bit change anywhere in the text (a renamed key that every document
// would read as a missing value) no longer passes as a good save.
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "game/save/save_local.h"
#include "game/save/save_msg.h"

namespace {

const char kKey[] = "checksum";
const size_t kKeyLen = sizeof kKey - 1;
const char kPrefix[] = "crc32:";
const size_t kPrefixLen = sizeof kPrefix - 1;
const size_t kDigits = 8;

bool is_key(const qv_json_value* member) {
  return qv_json_key_len(member) == kKeyLen && memcmp(qv_json_key(member), kKey, kKeyLen) == 0;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space_back(const char* text, size_t end) {
  while (end > 0 && is_space(text[end - 1])) --end;
  return end;
}

// Whether the `len` bytes before `*end` (spaces skipped first) are `want`;
// `*end` then moves before them.
bool take_back(const char* text, size_t* end, const char* want, size_t len) {
  size_t at = skip_space_back(text, *end);
  if (at < len || memcmp(text + at - len, want, len) != 0) return false;
  *end = at - len;
  return true;
}

// The value "crc32:" and eight lower-case hex digits, as a number.
bool read_value(const qv_json_value* value, uint32_t* out) {
  if (!qv_json_is_string(value) || qv_json_string_len(value) != kPrefixLen + kDigits) return false;
  const char* s = qv_json_string(value);
  if (memcmp(s, kPrefix, kPrefixLen) != 0) return false;
  uint32_t crc = 0;
  for (size_t i = kPrefixLen; i < kPrefixLen + kDigits; ++i) {
    char c = s[i];
    uint32_t digit = c >= '0' && c <= '9' ? (uint32_t)(c - '0') : c >= 'a' && c <= 'f' ? (uint32_t)(c - 'a' + 10) : 16;
    if (digit == 16) return false;
    crc = crc << 4 | digit;
  }
  *out = crc;
  return true;
}

// The offset of the comma before the last member, read back from the end of
// the text: '}', the value, ':', the key, each written as plain bytes
// (no escapes), with JSON whitespace around them allowed.
bool find_comma(const char* text, size_t len, const qv_json_value* value, size_t* comma) {
  char quoted[kPrefixLen + kDigits + 2];
  quoted[0] = '"';
  memcpy(quoted + 1, qv_json_string(value), kPrefixLen + kDigits);
  quoted[sizeof quoted - 1] = '"';
  size_t end = len;
  if (!take_back(text, &end, "}", 1) || !take_back(text, &end, quoted, sizeof quoted) ||
      !take_back(text, &end, ":", 1) || !take_back(text, &end, "\"checksum\"", kKeyLen + 2) ||
      !take_back(text, &end, ",", 1))
    return false;
  *comma = end;
  return true;
}

}  // namespace

void save_seal_text(char* text, size_t len) {
  if (len == 0 || text[len - 1] != '}') qv_fatal("save_seal_text", "the text is not a printed object");
  uint32_t crc = qv_crc32(0, text, len - 1);
  snprintf(text + len - 1, SAVE_SEAL_BYTES + 2, ",\"%s\":\"%s%08x\"}", kKey, kPrefix, (unsigned)crc);
}

bool save_check_seal(const char* text, size_t len, qv_json_value* root, char* msg, int msg_len) {
  const qv_json_value* found = nullptr;
  int count = 0;
  for (const qv_json_value* m = qv_json_first(root); m; m = qv_json_next(m)) {
    if (!is_key(m)) continue;
    if (!found) found = m;
    ++count;
  }
  if (!found) return true;  // a save of an earlier build, or edited by hand
  if (count > 1 || qv_json_next(found)) {
    game_save_msg_set(msg, msg_len, "save checksum is not the last member");
    return false;
  }
  uint32_t stored = 0;
  size_t comma = 0;
  if (!read_value(found, &stored) || !find_comma(text, len, found, &comma)) {
    game_save_msg_set(msg, msg_len, "save checksum is malformed");
    return false;
  }
  if (qv_crc32(0, text, comma) != stored) {
    game_save_msg_set(msg, msg_len, "save checksum does not match");
    return false;
  }
  // The checksum belongs to the text, not to the documents.
  qv_json_remove(root, kKey);
  return true;
}
