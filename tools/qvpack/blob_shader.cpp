// SHDC shader blobs from GLSL bodies.
#include <stdio.h>
#include <string.h>

#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"

// True when the line starts (after blanks) with the "#version" directive,
// "# version" included.
static bool is_version_line(const uint8_t* p, size_t n) {
  // Only the start of the directive is compared, so "#version300" matches too. The length test
  // before memcmp keeps the read inside the line, which has no terminator.
  size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
  if (i >= n || p[i] != '#') return false;
  ++i;
  while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
  return n - i >= 7 && memcmp(p + i, "version", 7) == 0;
}

bool qvpack_write_shader(const char* name, const uint8_t* text, size_t size, int stage, qvpack_buf* out, char* err,
                         size_t cap) {
  if (stage != QVPACK_STAGE_VERTEX && stage != QVPACK_STAGE_FRAGMENT) {
    snprintf(err, cap, "%s: bad shader stage %d", name, stage);
    return false;
  }
  size_t line_start = 0;
  int line = 1;
  bool any = false;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && text[i] == 0) {
      snprintf(err, cap, "%s:%d: NUL byte in shader source", name, line);
      return false;
    }
    if (i < size && text[i] != '\n') {
      // Anything other than blanks and line ends counts as content, so a source made only of
      // comments is accepted.
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') any = true;
      continue;
    }
    if (is_version_line(text + line_start, i - line_start)) {
      snprintf(err, cap, "%s:%d: remove the #version line (the engine prepends its own)", name, line);
      return false;
    }
    line_start = i + 1;
    ++line;
  }
  if (!any) {
    snprintf(err, cap, "%s: empty shader source", name);
    return false;
  }
  // The stored length includes the terminating NUL, hence size + 1 both here and in the header.
  if (size + 1 > 0xFFFFFFF0u) {
    snprintf(err, cap, "%s: shader source too large", name);
    return false;
  }
  qvpack_buf_put(out, "SHDC", 4);
  qvpack_buf_u16(out, QVPACK_SHDC_VERSION);
  qvpack_buf_u8(out, uint8_t(stage));
  qvpack_buf_u8(out, 0);
  qvpack_buf_u32(out, uint32_t(size + 1));
  qvpack_buf_put(out, text, size);
  qvpack_buf_u8(out, 0);
  return true;
}
