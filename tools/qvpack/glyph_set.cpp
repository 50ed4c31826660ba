// Glyph lists: which code points a FONT blob carries.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/text_lines.h"

// Turns a text list of quoted UTF-8 strings, single U+ code points and U+ ranges into a sorted
// array without duplicates. The parser walks each line token by token, decodes it, refuses code
// points that can't be drawn and passes the rest to the sorted insert. The first error ends the
// parse with a message in err; the set then still holds what was added before, so it needs freeing
// either way.
void qvpack_glyph_set_free(qvpack_glyph_set* s) {
  free(s->codepoints);
  memset(s, 0, sizeof *s);
}

void qvpack_glyph_set_add(qvpack_glyph_set* s, uint32_t cp) {
  // Sorted insert; sets are a few hundred to a few thousand code points.
  uint32_t lo = 0, hi = s->count;
  // Ends with lo at the first entry not below cp. Adding 66 to {65, 67}: mid 1 gives hi = 1, mid 0
  // gives lo = 1, so 66 goes between them.
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (s->codepoints[mid] < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < s->count && s->codepoints[lo] == cp) return;
  qvpack_reserve_one(&s->codepoints, s->count, &s->cap, 256u, "qvpack_glyph_set_add");
  // Needs the room reserved above and the old count, so count goes up last.
  memmove(s->codepoints + lo + 1, s->codepoints + lo, sizeof(uint32_t) * (s->count - lo));
  s->codepoints[lo] = cp;
  ++s->count;
}

// A code point a font can usefully draw: not a control, not a surrogate.
static const char* codepoint_problem(uint32_t cp) {
  if (cp > 0x10FFFF) return "beyond U+10FFFF";
  if (cp >= 0xD800 && cp <= 0xDFFF) return "a surrogate";
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return "a control character";
  return nullptr;
}

// "U+XXXX" at p; returns the characters consumed or 0.
static int parse_uplus(const char* p, uint32_t* out) {
  if ((p[0] != 'U' && p[0] != 'u') || p[1] != '+') return 0;
  uint32_t v = 0;
  int n = 0;
  // Reads up to eight digits, which just fit 32 bits, so that a seven-digit number is refused
  // below instead of being cut short. "U+41" gives 4 * 16 + 1 = 65 and returns 4.
  while (n < 8) {
    char c = p[2 + n];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) break;
    v = v * 16 + uint32_t(d);
    ++n;
  }
  if (n < 1 || n > 6) return 0;
  *out = v;
  return 2 + n;
}

// Strict UTF-8: returns the bytes consumed, 0 for an invalid sequence.
static int decode_utf8(const unsigned char* p, uint32_t* out) {
  if (p[0] < 0x80) {
    *out = p[0];
    return 1;
  }
  int n = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 0;
  if (!n) return 0;
  // The mask keeps the lead byte's payload bits. For C3 A9, n is 2 and the mask 0x1F, leaving 3;
  // the next byte makes it (3 << 6) | 0x29 = 0xE9.
  uint32_t v = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    // A terminating zero fails this test too, so a sequence cut off by the end of the line is not
    // read past.
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (p[i] & 0x3F);
  }
  static const uint32_t min_for[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80. Surrogates get
  // through here and are caught by codepoint_problem.
  if (v < min_for[n] || v > 0x10FFFF) return 0;
  *out = v;
  return n;
}

bool qvpack_glyph_set_parse(const char* file, const char* text, size_t size, qvpack_glyph_set* out, char* err,
                            size_t cap) {
  // Clears without freeing, so the set passed in must not own an array.
  memset(out, 0, sizeof *out);
  qvpack_line_reader rd;
  qvpack_lines_begin(&rd, text, size);
  char line[QVPACK_LINE_CAP];
  bool too_long;
  while (qvpack_lines_next(&rd, line, &too_long)) {
    if (too_long) {
      snprintf(err, cap, "%s:%d: line longer than %d bytes", file, rd.line, QVPACK_LINE_CAP - 1);
      return false;
    }
    const char* p = line;
    for (;;) {
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p) break;
      // Quoted text has no escapes; a double quote itself has to be listed as U+0022.
      if (*p == '"') {
        const unsigned char* q = reinterpret_cast<const unsigned char*>(p + 1);
        while (*q && *q != '"') {
          uint32_t cp;
          int n = decode_utf8(q, &cp);
          if (!n) {
            snprintf(err, cap, "%s:%d: invalid UTF-8 in quoted text", file, rd.line);
            return false;
          }
          if (const char* why = codepoint_problem(cp)) {
            snprintf(err, cap, "%s:%d: U+%04X is %s", file, rd.line, cp, why);
            return false;
          }
          qvpack_glyph_set_add(out, cp);
          q += n;
        }
        if (*q != '"') {
          snprintf(err, cap, "%s:%d: unterminated quoted text", file, rd.line);
          return false;
        }
        p = reinterpret_cast<const char*>(q + 1);
        continue;
      }
      uint32_t a, b;
      int n = parse_uplus(p, &a);
      if (!n) {
        int len = 0;
        while (p[len] && p[len] != ' ' && p[len] != '\t') ++len;
        snprintf(err, cap, "%s:%d: expected U+XXXX, U+XXXX-U+YYYY or \"text\", got '%.*s'", file, rd.line, len, p);
        return false;
      }
      p += n;
      // A single code point is handled as a range of one.
      b = a;
      if (*p == '-') {
        int m = parse_uplus(p + 1, &b);
        if (!m) {
          snprintf(err, cap, "%s:%d: expected U+YYYY after '-'", file, rd.line);
          return false;
        }
        p += 1 + m;
      }
      if (*p && *p != ' ' && *p != '\t') {
        snprintf(err, cap, "%s:%d: unexpected '%c' after a code point", file, rd.line, *p);
        return false;
      }
      if (b < a) {
        snprintf(err, cap, "%s:%d: range U+%04X-U+%04X runs backwards", file, rd.line, a, b);
        return false;
      }
      // Both ends have at most six hex digits, so cp can't wrap around.
      for (uint32_t cp = a; cp <= b; ++cp) {
        if (const char* why = codepoint_problem(cp)) {
          snprintf(err, cap, "%s:%d: U+%04X is %s", file, rd.line, cp, why);
          return false;
        }
        if (out->count >= QVPACK_FONT_MAX_GLYPHS) {
          snprintf(err, cap, "%s:%d: more than %d glyphs", file, rd.line, QVPACK_FONT_MAX_GLYPHS);
          return false;
        }
        qvpack_glyph_set_add(out, cp);
      }
    }
  }
  if (out->count == 0) {
    snprintf(err, cap, "%s: the glyph list is empty", file);
    return false;
  }
  // Quoted text is added without a limit check, so the total is checked here.
  if (out->count > QVPACK_FONT_MAX_GLYPHS) {
    snprintf(err, cap, "%s: more than %d glyphs", file, QVPACK_FONT_MAX_GLYPHS);
    return false;
  }
  return true;
}
