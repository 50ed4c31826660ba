// The recorded session's text: writing its lines and reading them back.
#include "app/input_recording.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"  // QV_PRINTF_FORMAT

namespace {

const char kMagic[] = "lurrow-input-recording";
const char* const kStarts[] = {"save", "new-game", "fresh"};
const char* const kPointerKinds[] = {"move", "press", "release"};

// >>writing
struct Out {
  char* p;
  size_t cap;
  size_t len;
  bool full;
};

void put(Out* o, const char* format, ...) QV_PRINTF_FORMAT(2, 3);
void put(Out* o, const char* format, ...) {
  if (o->full) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(o->p + o->len, o->cap - o->len, format, args);
  va_end(args);
  if (n < 0 || (size_t)n >= o->cap - o->len) {
    o->full = true;
    return;
  }
  o->len += (size_t)n;
}

size_t done(const Out& o) {
  if (o.full) return 0;
  return o.len;
}

void put_size(Out* o, const char* word, const qv_window_frame_input& s) {
  put(o, "%s %u %u %u %u %.9g\n", word, s.width, s.height, s.framebuffer_width, s.framebuffer_height, (double)s.scale);
}

bool same_size(const qv_window_frame_input& a, const qv_window_frame_input& b) {
  return a.width == b.width && a.height == b.height && a.framebuffer_width == b.framebuffer_width &&
         a.framebuffer_height == b.framebuffer_height && a.scale == b.scale;
}

// >>reading
struct Line {
  const char* p;
  const char* end;
};

struct Tokens {
  Line word[8];
  int count;
};

Tokens split(Line l) {
  Tokens t = {};
  const char* p = l.p;
  while (p < l.end && t.count < 8) {
    while (p < l.end && (*p == ' ' || *p == '\t')) ++p;
    if (p == l.end) break;
    const char* s = p;
    while (p < l.end && *p != ' ' && *p != '\t') ++p;
    t.word[t.count++] = {s, p};
  }
  // More than 8 words: count them as 9 so that no form accepts the line.
  while (p < l.end && (*p == ' ' || *p == '\t')) ++p;
  if (p < l.end) t.count = 9;
  return t;
}

bool is(Line w, const char* text) {
  size_t n = strlen(text);
  return (size_t)(w.end - w.p) == n && memcmp(w.p, text, n) == 0;
}

// A number filling the whole word (at most 39 bytes).
bool number(Line w, double* out) {
  char buf[40];
  size_t n = (size_t)(w.end - w.p);
  if (n == 0 || n >= sizeof buf) return false;
  memcpy(buf, w.p, n);
  buf[n] = '\0';
  char* stop = nullptr;
  errno = 0;
  double v = strtod(buf, &stop);
  if (stop != buf + n || errno == ERANGE || !isfinite(v)) return false;
  *out = v;
  return true;
}

bool integer(Line w, int64_t lo, int64_t hi, int64_t* out) {
  if (w.p == w.end || w.end - w.p > 19) return false;
  const char* p = w.p;
  bool negative = *p == '-';
  if (negative) ++p;
  if (p == w.end) return false;
  int64_t v = 0;
  for (; p < w.end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

struct Reader {
  InputRecordingReader* r;
  char* error;
  size_t error_cap;
  bool failed;
};

bool fail(Reader& rd, uint32_t line, const char* what) {
  rd.failed = true;
  if (rd.error && rd.error_cap > 0) snprintf(rd.error, rd.error_cap, "input recording line %u: %s", line, what);
  return false;
}

// The next line that is neither blank nor a comment; false at the end.
bool next_line(InputRecordingReader* r, Line* out, uint32_t* number_out) {
  while (r->at < r->length) {
    const char* p = r->text + r->at;
    const char* nl = (const char*)memchr(p, '\n', r->length - r->at);
    const char* end = nl ? nl : r->text + r->length;
    r->at = (size_t)(end - r->text) + (nl ? 1 : 0);
    r->line += 1;
    Line l = {p, end};
    if (l.end > l.p && l.end[-1] == '\r') --l.end;
    while (l.p < l.end && (*l.p == ' ' || *l.p == '\t')) ++l.p;
    if (l.p == l.end || *l.p == '#') continue;
    *out = l;
    *number_out = r->line;
    return true;
  }
  return false;
}

// Looks at the next significant line without taking it.
bool peek_line(InputRecordingReader* r, Line* out) {
  size_t at = r->at;
  uint32_t line = r->line, n = 0;
  bool got = next_line(r, out, &n);
  r->at = at;
  r->line = line;
  return got;
}

bool parse_size(const Tokens& t, qv_window_frame_input* s) {
  int64_t v[4];
  double scale;
  if (t.count != 6) return false;
  for (int i = 0; i < 4; ++i)
    if (!integer(t.word[1 + i], 0, 65535, &v[i])) return false;
  if (!number(t.word[5], &scale) || !(scale > 0)) return false;
  s->width = (uint32_t)v[0];
  s->height = (uint32_t)v[1];
  s->framebuffer_width = (uint32_t)v[2];
  s->framebuffer_height = (uint32_t)v[3];
  s->scale = (float)scale;
  return true;
}

// One frame from its "f" line on; the reader stops before the next frame.
bool read_frame(Reader& rd, InputRecordingFrame* f) {
  InputRecordingReader* r = rd.r;
  Line l;
  uint32_t n = 0;
  if (r->ended || !next_line(r, &l, &n)) return false;
  Tokens t = split(l);
  if (t.count >= 1 && is(t.word[0], "end")) {
    int64_t frames = 0;
    if (t.count != 2 || !integer(t.word[1], 0, UINT32_MAX, &frames)) return fail(rd, n, "expected end FRAMES");
    if ((uint32_t)frames != r->frames) return fail(rd, n, "the end line counts other frames than the file holds");
    if (next_line(r, &l, &n)) return fail(rd, n, "text after the end line");
    r->ended = true;
    return false;
  }
  memset(f, 0, sizeof *f);
  double dt;
  int64_t wall, mono;
  if (t.count != 4 || !is(t.word[0], "f") || !number(t.word[1], &dt) || !(dt >= 0) || dt > 1.0 ||
      !integer(t.word[2], 0, INT64_MAX, &wall) || !integer(t.word[3], INT64_MIN + 1, INT64_MAX, &mono))
    return fail(rd, n, "expected f DT WALL MONO");
  f->dt = (float)dt;
  f->wall_ms = wall;
  f->monotonic_ms = mono;
  qv_window_events& e = f->input.events;
  while (peek_line(r, &l)) {
    Tokens w = split(l);
    if (is(w.word[0], "f") || is(w.word[0], "end")) break;
    next_line(r, &l, &n);
    int64_t a = 0, b = 0;
    double x = 0, y = 0;
    if (is(w.word[0], "k")) {
      if (w.count != 3 || !integer(w.word[1], 0, 1023, &a) || !integer(w.word[2], 0, 1, &b))
        return fail(rd, n, "expected k KEY 0|1");
      if (e.key_count == QV_KEY_QUEUE_CAP) return fail(rd, n, "more key events in a frame than the window queues");
      e.keys[e.key_count++] = {(int32_t)a, b == 1};
    } else if (is(w.word[0], "c")) {
      if (w.count != 2 || !integer(w.word[1], 0, 0x10FFFF, &a)) return fail(rd, n, "expected c CODEPOINT");
      if (e.text_count == QV_TEXT_QUEUE_CAP) return fail(rd, n, "more characters in a frame than the window queues");
      e.text[e.text_count++] = (int32_t)a;
    } else if (is(w.word[0], "p")) {
      int kind = -1;
      for (int k = 0; w.count == 5 && k < 3; ++k)
        if (is(w.word[4], kPointerKinds[k])) kind = k;
      if (kind < 0 || !number(w.word[1], &x) || !number(w.word[2], &y) || !integer(w.word[3], 0, 7, &a))
        return fail(rd, n, "expected p X Y BUTTONS move|press|release");
      if (e.pointer_count == QV_POINTER_QUEUE_CAP)
        return fail(rd, n, "more pointer events in a frame than the window queues");
      e.pointers[e.pointer_count++] = {x, y, (uint8_t)a, kind == 1, kind == 2};
    } else if (is(w.word[0], "s")) {
      if (w.count != 3 || !number(w.word[1], &x) || !number(w.word[2], &y)) return fail(rd, n, "expected s DX DY");
      if (e.scroll_count == QV_SCROLL_QUEUE_CAP) return fail(rd, n, "more scroll events in a frame than the window queues");
      e.scrolls[e.scroll_count++] = {(float)x, (float)y};
    } else if (is(w.word[0], "l") && w.count == 1) {
      f->input.focus_lost = true;
    } else if (is(w.word[0], "u") && w.count == 1) {
      f->undrawn = true;
    } else if (is(w.word[0], "w")) {
      if (!parse_size(w, &r->size)) return fail(rd, n, "expected w W H FW FH SCALE");
    } else {
      return fail(rd, n, "unknown line in a frame");
    }
  }
  f->input.width = r->size.width;
  f->input.height = r->size.height;
  f->input.framebuffer_width = r->size.framebuffer_width;
  f->input.framebuffer_height = r->size.framebuffer_height;
  f->input.scale = r->size.scale;
  return true;
}

}  // namespace

// >>writing
size_t input_recording_header_text(const InputRecordingHeader* h, char* out, size_t cap) {
  if (!h || !out) qv_fatal("input_recording_header_text", "header and buffer are required");
  Out o = {out, cap, 0, false};
  put(&o, "%s %d\n", kMagic, INPUT_RECORDING_VERSION);
  put(&o, "# Lines: f DT WALL MONO opens a frame; k KEY 0|1, c CODEPOINT, p X Y BUTTONS move|press|release,\n");
  put(&o, "# s DX DY, l (focus lost), w W H FW FH SCALE (new size), u (nothing drawn) are its input.\n");
  put(&o, "# Replay with: lurrow --replay FILE\n");
  put(&o, "platform %s\n", h->platform);
  int32_t start = h->start >= 0 && h->start <= 2 ? h->start : 0;
  if (start == INPUT_RECORDING_START_NEW_GAME) put(&o, "start new-game %s\n", h->language);
  else put(&o, "start %s\n", kStarts[start]);
  put_size(&o, "window", h->window);
  return done(o);
}

size_t input_recording_frame_text(const InputRecordingFrame* f, qv_window_frame_input* size, char* out, size_t cap) {
  if (!f || !size || !out) qv_fatal("input_recording_frame_text", "frame, size and buffer are required");
  Out o = {out, cap, 0, false};
  put(&o, "f %.9g %lld %lld\n", (double)f->dt, (long long)f->wall_ms, (long long)f->monotonic_ms);
  if (!same_size(f->input, *size)) {
    put_size(&o, "w", f->input);
    *size = f->input;
  }
  const qv_window_events& e = f->input.events;
  for (uint32_t i = 0; i < e.key_count && i < QV_KEY_QUEUE_CAP; ++i)
    put(&o, "k %d %d\n", (int)e.keys[i].key, e.keys[i].down ? 1 : 0);
  for (uint32_t i = 0; i < e.pointer_count && i < QV_POINTER_QUEUE_CAP; ++i) {
    const qv_pointer_event& p = e.pointers[i];
    put(&o, "p %.17g %.17g %u %s\n", p.x, p.y, (unsigned)p.buttons,
        kPointerKinds[p.is_press ? 1 : p.is_release ? 2 : 0]);
  }
  for (uint32_t i = 0; i < e.scroll_count && i < QV_SCROLL_QUEUE_CAP; ++i)
    put(&o, "s %.9g %.9g\n", (double)e.scrolls[i].dx, (double)e.scrolls[i].dy);
  for (uint32_t i = 0; i < e.text_count && i < QV_TEXT_QUEUE_CAP; ++i) put(&o, "c %d\n", (int)e.text[i]);
  if (f->input.focus_lost) put(&o, "l\n");
  if (f->undrawn) put(&o, "u\n");
  return done(o);
}

size_t input_recording_end_text(uint32_t frames, char* out, size_t cap) {
  Out o = {out, cap, 0, false};
  put(&o, "end %u\n", frames);
  return done(o);
}

// >>reading
bool input_recording_open(InputRecordingReader* r, const char* text, size_t length, InputRecordingHeader* h,
                          char* error, size_t error_cap) {
  if (!r || !h) qv_fatal("input_recording_open", "reader and header are required");
  memset(r, 0, sizeof *r);
  memset(h, 0, sizeof *h);
  if (error && error_cap > 0) error[0] = '\0';
  // A recording cut in the middle of a line ends before that line.
  while (length > 0 && text[length - 1] != '\n') --length;
  r->text = text ? text : "";
  r->length = text ? length : 0;
  Reader rd = {r, error, error_cap, false};
  Line l;
  uint32_t n = 1;
  Tokens t;
  int64_t version = 0;
  if (!next_line(r, &l, &n) || (t = split(l)).count != 2 || !is(t.word[0], kMagic))
    return fail(rd, n, "this is not an input recording");
  if (!integer(t.word[1], 1, 1000, &version) || version != INPUT_RECORDING_VERSION)
    return fail(rd, n, "a recording of another version");
  if (!next_line(r, &l, &n) || (t = split(l)).count != 2 || !is(t.word[0], "platform") ||
      t.word[1].end - t.word[1].p >= INPUT_RECORDING_PLATFORM_CAP)
    return fail(rd, n, "expected platform NAME");
  memcpy(h->platform, t.word[1].p, (size_t)(t.word[1].end - t.word[1].p));
  if (!next_line(r, &l, &n) || (t = split(l)).count < 2 || !is(t.word[0], "start")) return fail(rd, n, "expected start");
  h->start = -1;
  for (int k = 0; k < 3; ++k)
    if (is(t.word[1], kStarts[k])) h->start = k;
  bool with_language = h->start == INPUT_RECORDING_START_NEW_GAME;
  size_t lang = with_language && t.count == 3 ? (size_t)(t.word[2].end - t.word[2].p) : 0;
  if (h->start < 0 || t.count != (with_language ? 3 : 2) || (with_language && (lang == 0 || lang >= sizeof h->language)))
    return fail(rd, n, "expected start save, start new-game LANG or start fresh");
  if (with_language) memcpy(h->language, t.word[2].p, lang);
  if (!next_line(r, &l, &n) || !parse_size(t = split(l), &h->window) || !is(t.word[0], "window"))
    return fail(rd, n, "expected window W H FW FH SCALE");
  r->header_size = r->size = h->window;
  r->first_frame = r->at;
  r->first_frame_line = r->line;
  // Every frame once, so that a bad line is refused before anything plays.
  InputRecordingFrame f;
  while (read_frame(rd, &f)) r->frames += 1;
  if (rd.failed) return false;
  r->complete = r->ended;
  input_recording_rewind(r);
  return true;
}

bool input_recording_next(InputRecordingReader* r, InputRecordingFrame* frame) {
  Reader rd = {r, nullptr, 0, false};
  return read_frame(rd, frame);
}

void input_recording_rewind(InputRecordingReader* r) {
  r->at = r->first_frame;
  r->line = r->first_frame_line;
  r->size = r->header_size;
  r->ended = false;
}
