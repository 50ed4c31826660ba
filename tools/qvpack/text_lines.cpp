/*
 * Turns text held in memory into lines, tokens and checked values. A reader steps through the
 * caller's text and copies out one cleaned line at a time; the splitter then cuts that copy in
 * place, so tokens stay valid only as long as the line buffer is left alone. The value parsers
 * report failure by returning false, and the list parsers run the scalar ones on each item.
 */
#include "tools/qvpack/text_lines.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

void qvpack_lines_begin(qvpack_line_reader* r, const char* text, size_t size) {
  r->text = text;
  r->size = size;
  r->pos = 0;
  r->line = 0;
}

bool qvpack_lines_next(qvpack_line_reader* r, char* out, bool* too_long) {
  *too_long = false;
  if (r->pos >= r->size) return false;
  // Blank and comment-only lines count and are returned too, so the number matches the source
  // text.
  ++r->line;
  size_t n = 0;
  // Both flags start afresh here, so an unclosed quote cannot reach past its own line.
  bool in_quote = false, in_comment = false;
  while (r->pos < r->size) {
    char c = r->text[r->pos++];
    if (c == '\n') break;
    if (in_comment || c == '\r') continue;
    if (c == '"') in_quote = !in_quote;
    if (c == '#' && !in_quote) {
      in_comment = true;
      continue;
    }
    // One byte is kept for the terminator. Excess characters are dropped but still consumed, so
    // the next call starts on a new line.
    if (n + 1 < QVPACK_LINE_CAP)
      out[n++] = c;
    else
      *too_long = true;
  }
  out[n] = '\0';
  return true;
}

int qvpack_split_tokens(char* line, char** tokens, int max) {
  int count = 0;
  char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    // Tested only once another token is found, so exactly `max` tokens still succeed.
    if (count == max) return -1;
    tokens[count++] = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    if (*p) *p++ = '\0';
  }
  return count;
}

bool qvpack_parse_u32(const char* s, unsigned long max, unsigned long* out) {
  // strtoul accepts a minus and wraps the result to a large unsigned value, hence the sign test up
  // front.
  if (!s || !*s || *s == '-' || *s == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long v = strtoul(s, &end, 10);
  if (errno || *end || v > max) return false;
  *out = v;
  return true;
}

bool qvpack_parse_i32(const char* s, long min, long max, long* out) {
  if (!s || !*s) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (errno || *end || v < min || v > max) return false;
  *out = v;
  return true;
}

bool qvpack_parse_float(const char* s, float* out) {
  if (!s || !*s) return false;
  errno = 0;
  char* end = nullptr;
  float v = strtof(s, &end);
  // strtof parses "inf" and "nan" without error; isfinite rejects them.
  if (errno || *end || !isfinite(v)) return false;
  *out = v;
  return true;
}

// Copies item `i` of a comma list into `buf`; false when missing.
static bool list_item(const char* s, int i, char* buf, size_t cap) {
  for (int k = 0; k < i; ++k) {
    s = strchr(s, ',');
    if (!s) return false;
    ++s;
  }
  const char* e = strchr(s, ',');
  size_t n = e ? size_t(e - s) : strlen(s);
  // An empty item, as in "1,,2", fails the whole list.
  if (n == 0 || n >= cap) return false;
  memcpy(buf, s, n);
  buf[n] = '\0';
  return true;
}

static int list_count(const char* s) {
  int n = 1;
  for (; *s; ++s) n += *s == ',';
  return n;
}

// On failure, items before the bad one have already been stored in `out`.
bool qvpack_parse_float_list(const char* s, float* out, int count) {
  if (!s || list_count(s) != count) return false;
  char buf[64];
  for (int i = 0; i < count; ++i)
    if (!list_item(s, i, buf, sizeof buf) || !qvpack_parse_float(buf, &out[i])) return false;
  return true;
}

bool qvpack_parse_i32_list(const char* s, long min, long max, long* out, int count) {
  if (!s || list_count(s) != count) return false;
  char buf[64];
  for (int i = 0; i < count; ++i)
    if (!list_item(s, i, buf, sizeof buf) || !qvpack_parse_i32(buf, min, max, &out[i])) return false;
  return true;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool qvpack_parse_color(const char* s, unsigned char out[4]) {
  size_t n = s ? strlen(s) : 0;
  if (n != 6 && n != 8) return false;
  // Alpha defaults to opaque: "FF8000" gives 255, 128, 0, 255.
  out[3] = 255;
  for (size_t i = 0; i < n; i += 2) {
    int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i / 2] = (unsigned char)(hi * 16 + lo);
  }
  return true;
}
