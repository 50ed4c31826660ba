// qvpack text sources (manifests, glyph lists, region lists): line reading
// with '#' comments and whitespace tokens. A '#' inside double quotes is text.
#pragma once

#include <stddef.h>

enum { QVPACK_LINE_CAP = 4096, QVPACK_MAX_TOKENS = 64 };

struct qvpack_line_reader {
  const char* text;
  size_t size;
  size_t pos;
  int line;  // number of the line last returned, 1-based
};

void qvpack_lines_begin(qvpack_line_reader* r, const char* text, size_t size);
// Copies the next line without its comment and line end into `out` (of
// QVPACK_LINE_CAP bytes). Returns false at the end of the text. Sets
// `*too_long` when the line did not fit (it is then cut).
bool qvpack_lines_next(qvpack_line_reader* r, char* out, bool* too_long);
// Splits in place at blanks; returns the token count, or -1 when there are
// more than `max`.
int qvpack_split_tokens(char* line, char** tokens, int max);

// Number parsing for option values: whole text must be a number.
bool qvpack_parse_u32(const char* s, unsigned long max, unsigned long* out);
bool qvpack_parse_i32(const char* s, long min, long max, long* out);
bool qvpack_parse_float(const char* s, float* out);
// "A,B,..." lists of `count` numbers.
bool qvpack_parse_float_list(const char* s, float* out, int count);
bool qvpack_parse_i32_list(const char* s, long min, long max, long* out, int count);
// "RRGGBB" or "RRGGBBAA" hex colour into 4 bytes.
bool qvpack_parse_color(const char* s, unsigned char out[4]);
