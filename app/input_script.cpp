// The input-script parser (text → a frame-ordered event list) and its player.
#include "app/input_script.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "engine/core/core.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "game/platform/platform_sdk.h"

namespace {

// >>parsing helpers
struct Cursor {
  // A half-open range into the script's text, not NUL-terminated. It serves both as the reading
  // position in a line and as a finished token.
  const char* p;
  const char* end;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(Cursor* c) {
  while (c->p < c->end && is_blank(*c->p)) ++c->p;
}

// The next blank-separated token; empty at the end of the line.
Cursor next_token(Cursor* c) {
  skip_blanks(c);
  // Both ends start at the same spot, so at the end of the line the token is empty and callers
  // test for that.
  Cursor t = {c->p, c->p};
  while (c->p < c->end && !is_blank(*c->p)) ++c->p;
  t.end = c->p;
  return t;
}

// The rest of the line without its surrounding blanks.
Cursor rest_of_line(Cursor* c) {
  skip_blanks(c);
  Cursor t = {c->p, c->end};
  while (t.end > t.p && is_blank(t.end[-1])) --t.end;
  c->p = c->end;
  return t;
}

bool token_is(Cursor t, const char* word) {
  size_t n = strlen(word);
  return (size_t)(t.end - t.p) == n && memcmp(t.p, word, n) == 0;
}

bool parse_uint(Cursor t, uint32_t max, uint32_t* out) {
  if (t.p == t.end) return false;
  uint64_t v = 0;
  for (const char* p = t.p; p < t.end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (uint64_t)(*p - '0');
    // Checking after each digit keeps v from overflowing 64 bits however long the token is.
    if (v > max) return false;
  }
  *out = (uint32_t)v;
  return true;
}

bool parse_float(Cursor t, float* out) {
  char buf[32];
  size_t n = (size_t)(t.end - t.p);
  // strtod needs a terminated string and the token is not one, hence the copy. Tokens of 32
  // characters or more are refused, not cut.
  if (n == 0 || n >= sizeof buf) return false;
  memcpy(buf, t.p, n);
  buf[n] = '\0';
  char* stop = nullptr;
  double v = strtod(buf, &stop);
  // The number must use up the whole token, so "12px" is refused, as are inf, nan and magnitudes
  // above one million.
  if (stop != buf + n || !isfinite(v) || fabs(v) > 1e6) return false;
  *out = (float)v;
  return true;
}

// One code point of well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF); false on anything else.
bool decode_utf8(const char** p, const char* end, uint32_t* cp) {
  const unsigned char* s = (const unsigned char*)*p;
  size_t avail = (size_t)(end - *p);
  // Read before the length check, so the caller must pass at least one byte; the loop over a text
  // entry does.
  unsigned char b = s[0];
  uint32_t v;
  size_t n;
  if (b < 0x80) {
    v = b, n = 1;
  } else if ((b & 0xE0) == 0xC0) {
    v = b & 0x1F, n = 2;
  } else if ((b & 0xF0) == 0xE0) {
    v = b & 0x0F, n = 3;
  } else if ((b & 0xF8) == 0xF0) {
    v = b & 0x07, n = 4;
  } else {
    return false;
  }
  if (avail < n) return false;
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    v = (v << 6) | (s[i] & 0x3F);
  }
  // The smallest value that needs n bytes, indexed by n. C0 80 decodes to 0, which is below 0x80,
  // and is refused as overlong.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *cp = v;
  *p += n;
  return true;
}

// >>building the event list
struct Builder {
  InputScript* script;
  // Counts blank and comment lines too, so that a message names the line as it stands in the file.
  uint32_t line;
  char* error;
  size_t error_cap;
};

// Always returns false, so a caller can report and give up in one return statement.
bool fail(Builder* b, const char* what) {
  if (b->error && b->error_cap > 0) snprintf(b->error, b->error_cap, "input script line %u: %s", b->line, what);
  return false;
}

bool emit(Builder* b, uint32_t frame, InputScriptOp op, float x = 0.0f, float y = 0.0f, int32_t value = 0,
          uint32_t text = 0) {
  InputScript* s = b->script;
  if (s->count == INPUT_SCRIPT_EVENT_CAP) return fail(b, "too many events (16384 at most)");
  // The values follow the member order of InputScriptEvent; reordering its fields means changing
  // this line as well.
  s->events[s->count++] = {frame, b->line, (uint8_t)op, value, x, y, text};
  return true;
}

bool store_text(Builder* b, Cursor t, uint32_t* offset) {
  InputScript* s = b->script;
  size_t n = (size_t)(t.end - t.p);
  if (n == 0) return fail(b, "missing text");
  // The extra 1 is the terminator, which lets the player read the text as a C string from its
  // offset.
  if (s->texts_used + n + 1 > INPUT_SCRIPT_TEXT_CAP) return fail(b, "too much text (32 KiB at most)");
  *offset = s->texts_used;
  memcpy(s->texts + s->texts_used, t.p, n);
  s->texts[s->texts_used + n] = '\0';
  s->texts_used += (uint32_t)(n + 1);
  return true;
}

bool parse_point(Builder* b, Cursor* c, float* x, float* y) {
  if (!parse_float(next_token(c), x) || !parse_float(next_token(c), y))
    return fail(b, "expected X Y in window pixels");
  return true;
}

bool expect_end(Builder* b, Cursor* c) {
  // next_token skips trailing blanks first, so with nothing left its start lands exactly on the
  // end of the line.
  if (next_token(c).p != c->end) return fail(b, "unexpected text after the entry");
  return true;
}

// A token of digits only: a frame number, even when it is too large.
bool all_digits(Cursor t) {
  if (t.p == t.end) return false;
  for (const char* p = t.p; p < t.end; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool parse_line(Builder* b, Cursor c) {
  Cursor frame_token = next_token(&c);
  uint32_t f = 0;
  if (!parse_uint(frame_token, INPUT_SCRIPT_FRAME_MAX, &f)) {
    if (!all_digits(frame_token)) return fail(b, "expected a frame number first");
    int n = (int)(frame_token.end - frame_token.p);
    char what[128];
    snprintf(what, sizeof what, "frame %.*s is above the last frame a script can name (%u)", n < 32 ? n : 32,
             frame_token.p, (unsigned)INPUT_SCRIPT_FRAME_MAX);
    return fail(b, what);
  }
  Cursor word = next_token(&c);
  float x = 0, y = 0, x1 = 0, y1 = 0;
  if (token_is(word, "move") || token_is(word, "press") || token_is(word, "release") || token_is(word, "click")) {
    if (!parse_point(b, &c, &x, &y) || !expect_end(b, &c)) return false;
    if (!emit(b, f, INPUT_OP_MOVE, x, y)) return false;
    if (token_is(word, "press")) return emit(b, f, INPUT_OP_PRESS, x, y);
    if (token_is(word, "release")) return emit(b, f, INPUT_OP_RELEASE, x, y);
    if (token_is(word, "click")) return emit(b, f, INPUT_OP_PRESS, x, y) && emit(b, f + 1, INPUT_OP_RELEASE, x, y);
    return true;
  }
  if (token_is(word, "drag")) {
    uint32_t n = 0;
    if (!parse_point(b, &c, &x, &y) || !parse_point(b, &c, &x1, &y1)) return false;
    if (!parse_uint(next_token(&c), INPUT_SCRIPT_DRAG_FRAMES_MAX, &n) || n == 0)
      return fail(b, "expected a drag length of 1 to 3600 frames");
    if (!expect_end(b, &c)) return false;
    if (!emit(b, f, INPUT_OP_MOVE, x, y) || !emit(b, f, INPUT_OP_PRESS, x, y)) return false;
    for (uint32_t i = 1; i <= n; ++i) {
      float t = (float)i / (float)n;
      if (!emit(b, f + i, INPUT_OP_MOVE, x + (x1 - x) * t, y + (y1 - y) * t)) return false;
    }
    return emit(b, f + n, INPUT_OP_RELEASE, x1, y1);
  }
  if (token_is(word, "scroll")) {
    if (!parse_float(next_token(&c), &y)) return fail(b, "expected a scroll amount");
    return expect_end(b, &c) && emit(b, f, INPUT_OP_SCROLL, 0.0f, y);
  }
  if (token_is(word, "key")) {
    Cursor name = next_token(&c);
    char buf[32] = {};
    size_t n = (size_t)(name.end - name.p);
    if (n == 0 || n >= sizeof buf) return fail(b, "expected a key name");
    memcpy(buf, name.p, n);
    int key = qv_input_key_from_name(buf);
    if (key < 0) return fail(b, "unknown key name");
    return expect_end(b, &c) && emit(b, f, INPUT_OP_KEY_DOWN, 0, 0, key) && emit(b, f + 1, INPUT_OP_KEY_UP, 0, 0, key);
  }
  if (token_is(word, "text")) {
    Cursor t = rest_of_line(&c);
    if (t.p == t.end) return fail(b, "missing text");
    for (const char* p = t.p; p < t.end;) {
      uint32_t cp = 0;
      if (!decode_utf8(&p, t.end, &cp)) return fail(b, "text is not valid UTF-8");
      if (!emit(b, f, INPUT_OP_CHAR, 0, 0, (int32_t)cp)) return false;
    }
    return true;
  }
  if (token_is(word, "click-id")) {
    uint32_t id = 0;
    Cursor t = next_token(&c);
    if (t.p == t.end) return fail(b, "expected an element id");
    return expect_end(b, &c) && store_text(b, t, &id) && emit(b, f, INPUT_OP_CLICK_ID, 0, 0, 0, id) &&
           emit(b, f + 1, INPUT_OP_PRESS_CLICK_ID, 0, 0, 0, id) &&
           emit(b, f + 2, INPUT_OP_RELEASE_CLICK_ID, 0, 0, 0, id);
  }
  if (token_is(word, "tap")) {
    if (!parse_point(b, &c, &x, &y) || !expect_end(b, &c)) return false;
    return emit(b, f, INPUT_OP_MOVE, x, y) && emit(b, f, INPUT_OP_PRESS, x, y) && emit(b, f, INPUT_OP_RELEASE, x, y);
  }
  if (token_is(word, "tap-id")) {
    uint32_t id = 0;
    Cursor t = next_token(&c);
    if (t.p == t.end) return fail(b, "expected an element id");
    return expect_end(b, &c) && store_text(b, t, &id) && emit(b, f, INPUT_OP_CLICK_ID, 0, 0, 0, id) &&
           emit(b, f, INPUT_OP_PRESS_CLICK_ID, 0, 0, 0, id) && emit(b, f, INPUT_OP_RELEASE_CLICK_ID, 0, 0, 0, id);
  }
  if (token_is(word, "locate")) {
    uint32_t id = 0;
    Cursor t = next_token(&c);
    if (t.p == t.end) return fail(b, "expected an element id");
    return expect_end(b, &c) && store_text(b, t, &id) && emit(b, f, INPUT_OP_LOCATE, 0, 0, 0, id);
  }
  if (token_is(word, "lose-context"))
    return expect_end(b, &c) && emit(b, f, INPUT_OP_LOSE_CONTEXT) && emit(b, f + 1, INPUT_OP_RESTORE_CONTEXT);
  if (token_is(word, "capture") || token_is(word, "capture-scene")) {
    uint32_t path = 0;
    Cursor t = rest_of_line(&c);
    if (t.p == t.end) return fail(b, "expected a file path");
    if (t.end - t.p >= 260) return fail(b, "file path too long (259 bytes at most)");
    InputScriptOp op = token_is(word, "capture") ? INPUT_OP_CAPTURE : INPUT_OP_CAPTURE_SCENE;
    return store_text(b, t, &path) && emit(b, f, op, 0, 0, 0, path);
  }
  if (token_is(word, "ad")) {
    Cursor kind = next_token(&c);
    if (!token_is(kind, "rewarded") && !token_is(kind, "interstitial"))
      return fail(b, "expected rewarded or interstitial");
    Cursor t = next_token(&c);
    char name[PLATFORM_NAME_MAX + 2] = {};
    size_t n = (size_t)(t.end - t.p);
    if (n < sizeof name) memcpy(name, t.p, n);
    if (n >= sizeof name || !platform_valid_name(name))
      return fail(b, "expected a placement of 1 to 32 characters a-z 0-9 _ -");
    uint32_t placement = 0;
    return expect_end(b, &c) && store_text(b, t, &placement) &&
           emit(b, f, INPUT_OP_AD, 0, 0, token_is(kind, "rewarded") ? 1 : 0, placement);
  }
  if (token_is(word, "quit")) return expect_end(b, &c) && emit(b, f, INPUT_OP_QUIT);
  if (word.p == word.end) return fail(b, "expected an entry after the frame number");
  char what[96];
  snprintf(what, sizeof what, "unknown entry \"%.*s\"", (int)std::min<ptrdiff_t>(word.end - word.p, 40), word.p);
  return fail(b, what);
}

}  // namespace

// >>parse and load
bool input_script_parse(InputScript* script, const char* text, size_t len, char* error, size_t error_cap) {
  if (!script) qv_fatal("input_script_parse", "script record is required");
  script->count = script->next = script->texts_used = 0;
  if (error && error_cap > 0) error[0] = '\0';
  Builder b = {script, 0, error, error_cap};
  const char* p = text ? text : "";
  const char* end = p + (text ? len : 0);
  // A byte-order mark some editors put before UTF-8 text is not part of the first line.
  if (end - p >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  while (p < end) {
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    if (!eol) eol = end;
    b.line += 1;
    Cursor line = {p, eol};
    if (line.end > line.p && line.end[-1] == '\r') --line.end;
    skip_blanks(&line);
    if (memchr(line.p, '\0', (size_t)(line.end - line.p))) {
      script->count = 0;
      return fail(&b, "the line holds a NUL byte");
    }
    if (line.p < line.end && *line.p != '#' && !parse_line(&b, line)) {
      script->count = 0;
      return false;
    }
    p = eol + 1;
  }
  // Each entry's events are in file order, so a stable sort by frame keeps
  // the order within a frame.
  std::stable_sort(script->events, script->events + script->count,
                   [](const InputScriptEvent& a, const InputScriptEvent& z) { return a.frame < z.frame; });
  return true;
}

bool input_script_load(InputScript* script, const char* path, char* error, size_t error_cap) {
  if (!script) qv_fatal("input_script_load", "script record is required");
  script->count = script->next = script->texts_used = 0;
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) {
    if (error && error_cap > 0) snprintf(error, error_cap, "input script: cannot open %s", path ? path : "(none)");
    return false;
  }
  char* data = (char*)malloc(INPUT_SCRIPT_FILE_MAX + 1);
  // Asks for one byte more than the limit, so an oversized file shows as n above
  // INPUT_SCRIPT_FILE_MAX without a separate size query.
  size_t n = data ? fread(data, 1, INPUT_SCRIPT_FILE_MAX + 1, f) : 0;
  bool read_error = !data || ferror(f);
  fclose(f);
  bool ok = false;
  if (read_error) {
    if (error && error_cap > 0) snprintf(error, error_cap, "input script: cannot read %s", path);
  } else if (n > INPUT_SCRIPT_FILE_MAX) {
    if (error && error_cap > 0) snprintf(error, error_cap, "input script: %s is larger than 1 MiB", path);
  } else {
    ok = input_script_parse(script, data, n, error, error_cap);
  }
  free(data);
  return ok;
}

// >>player
bool input_script_run_frame(InputScript* script, uint32_t frame, const InputScriptHost* host, char* error,
                            size_t error_cap) {
  if (!script) qv_fatal("input_script_run_frame", "script record is required");
  while (script->next < script->count && script->events[script->next].frame <= frame) {
    const InputScriptEvent& e = script->events[script->next++];
    const char* text = script->texts + e.text;
    switch ((InputScriptOp)e.op) {
      case INPUT_OP_MOVE:
        qv_window_inject_cursor(e.x, e.y);
        break;
      case INPUT_OP_PRESS:
      case INPUT_OP_RELEASE:
        qv_window_inject_button(0, e.op == INPUT_OP_PRESS, e.x, e.y);
        break;
      case INPUT_OP_SCROLL:
        // Scroll amounts are written as the input state reports them (down
        // is positive); the platform's wheel sign is the opposite.
        qv_window_inject_scroll(0.0, -e.y);
        break;
      case INPUT_OP_KEY_DOWN:
      case INPUT_OP_KEY_UP:
        qv_window_inject_key(e.value, e.op == INPUT_OP_KEY_DOWN);
        break;
      case INPUT_OP_CHAR:
        qv_window_inject_char((uint32_t)e.value);
        break;
      case INPUT_OP_CLICK_ID:
      case INPUT_OP_LOCATE: {
        float x = 0, y = 0;
        if (!host || !host->element_center || !host->element_center(host->user, text, &x, &y)) {
          if (error && error_cap > 0)
            snprintf(error, error_cap, "input script line %u: element \"%s\" is not laid out", e.line, text);
          return false;
        }
        if (e.op == INPUT_OP_LOCATE) {
          if (host->located) host->located(host->user, text, x, y);
          break;
        }
        script->click_x = x;
        script->click_y = y;
        qv_window_inject_cursor(x, y);
        break;
      }
      case INPUT_OP_PRESS_CLICK_ID:
        qv_window_inject_button(0, true, script->click_x, script->click_y);
        break;
      case INPUT_OP_RELEASE_CLICK_ID:
        qv_window_inject_button(0, false, script->click_x, script->click_y);
        break;
      case INPUT_OP_CAPTURE:
      case INPUT_OP_CAPTURE_SCENE:
        if (host && host->capture) host->capture(host->user, text, e.op == INPUT_OP_CAPTURE_SCENE);
        break;
      case INPUT_OP_QUIT:
        if (host && host->quit) host->quit(host->user);
        break;
      case INPUT_OP_AD:
        if (host && host->request_ad) host->request_ad(host->user, e.value != 0, text);
        break;
      case INPUT_OP_LOSE_CONTEXT:
      case INPUT_OP_RESTORE_CONTEXT:
        if (host && host->lose_context) host->lose_context(host->user, e.op == INPUT_OP_LOSE_CONTEXT);
        break;
    }
  }
  return true;
}

// Also true for an empty script and after a failed parse, as both leave a count of zero.
bool input_script_finished(const InputScript* script) { return script->next >= script->count; }
