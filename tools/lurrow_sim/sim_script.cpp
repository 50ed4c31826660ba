// Script parsing and playback for the headless runner.
#include "tools/lurrow_sim/sim_script.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"

namespace {

// Turns script text into one time-sorted array of primitive events and plays that array into a
// pointer, one frame at a time. sim_script_load reads a file and hands its text to
// sim_script_parse, which splits it into Line records, lets parse_block and parse_repeat walk them
// recursively, and sorts what emit_entry pushed. The Parser is shared by the whole walk: it
// carries the output script, the message buffer and a running order number that settles equal
// times. Playback then only moves a cursor forward, so a script must have parsed successfully
// before sim_script_play sees it.
struct Parser {
  SimScript* script;
  char* msg;
  int msg_len;
  uint32_t order;
};

// Returning false lets a caller report and bail out in one `return fail(...)`. A null or empty
// message buffer drops the text but not the failure.
bool fail(Parser* p, int line, const char* what) {
  if (p->msg && p->msg_len > 0) snprintf(p->msg, (size_t)p->msg_len, "script line %d: %s", line, what);
  return false;
}

bool parse_number(const char* word, double* out) {
  if (!word) return false;
  char* end = nullptr;
  double v = strtod(word, &end);
  // `end == word` means that no digits were read, and a non-zero `*end` means trailing characters,
  // as in "1.5x". The isfinite test is needed because strtod also accepts "inf" and "nan".
  if (end == word || *end != 0 || !isfinite(v)) return false;
  *out = v;
  return true;
}

bool parse_u64(const char* word, uint64_t* out) {
  // The sign is refused up front because strtoull accepts "-1" and wraps it to the largest value.
  if (!word || !*word || *word == '-') return false;
  char* end = nullptr;
  unsigned long long v = strtoull(word, &end, 10);
  if (*end != 0) return false;
  *out = (uint64_t)v;
  return true;
}

bool parse_i32(const char* word, int32_t* out) {
  if (!word || !*word) return false;
  char* end = nullptr;
  long v = strtol(word, &end, 10);
  if (*end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = (int32_t)v;
  return true;
}

// The words of one non-blank line. They point into the text copy made by sim_script_parse, so they
// are valid only until that copy is freed.
struct Line {
  int number;
  int count;
  char* word[16];
};

bool push(Parser* p, int line, const SimScriptEvent& e) {
  if (p->script->count >= SIM_SCRIPT_EVENT_CAP) return fail(p, line, "too many events (at most 65536)");
  SimScriptEvent& out = p->script->events[p->script->count++];
  out = e;
  // The number is given on each push, so an entry that expands into several events, or a body that
  // is repeated, gets rising numbers in the order of expansion.
  out.order = p->order++;
  return true;
}

bool point_arg(Parser* p, const Line& l, int at, float* x, float* z) {
  double a, b;
  // The bound on `at + 1` is tested first, so neither word is read when the line is too short.
  if (at + 1 >= l.count || !parse_number(l.word[at], &a) || !parse_number(l.word[at + 1], &b)) {
    return fail(p, l.number, "expected a ground point X Z");
  }
  *x = (float)a;
  *z = (float)b;
  return true;
}

// One entry at absolute time `t`.
bool emit_entry(Parser* p, const Line& l, double t) {
  const char* verb = l.word[1];
  SimScriptEvent e;
  memset(&e, 0, sizeof e);
  e.time = t;
  const double kEdgeGap = 1e-9;  // the release of a tap lands in the next frame
  if (strcmp(verb, "press") == 0 || strcmp(verb, "move") == 0) {
    if (l.count != 4) return fail(p, l.number, "expected TIME press|move X Z");
    e.kind = strcmp(verb, "press") == 0 ? SIM_EV_PRESS : SIM_EV_MOVE;
    e.has_point = true;
    return point_arg(p, l, 2, &e.x, &e.z) && push(p, l.number, e);
  }
  if (strcmp(verb, "release") == 0) {
    if (l.count != 2 && l.count != 4) return fail(p, l.number, "expected TIME release [X Z]");
    e.kind = SIM_EV_RELEASE;
    if (l.count == 4) {
      e.has_point = true;
      if (!point_arg(p, l, 2, &e.x, &e.z)) return false;
    }
    return push(p, l.number, e);
  }
  if (strcmp(verb, "tap") == 0 || strcmp(verb, "lever") == 0) {
    bool lever = strcmp(verb, "lever") == 0;
    if (lever ? l.count != 2 : l.count != 4) return fail(p, l.number, lever ? "expected TIME lever" : "expected TIME tap X Z");
    e.kind = SIM_EV_PRESS;
    e.has_point = true;
    if (lever) {
      e.x = 0.0f;
      e.z = -7.75f;
    } else if (!point_arg(p, l, 2, &e.x, &e.z)) {
      return false;
    }
    if (!push(p, l.number, e)) return false;
    e.kind = SIM_EV_RELEASE;
    e.time = t + kEdgeGap;
    return push(p, l.number, e);
  }
  if (strcmp(verb, "drag") == 0) {
    double d;
    if (l.count != 7 || !parse_number(l.word[6], &d) || d < 0.0) {
      return fail(p, l.number, "expected TIME drag X0 Z0 X1 Z1 DURATION");
    }
    float x0, z0, x1, z1;
    if (!point_arg(p, l, 2, &x0, &z0) || !point_arg(p, l, 4, &x1, &z1)) return false;
    e.kind = SIM_EV_PRESS;
    e.has_point = true;
    e.x = x0;
    e.z = z0;
    if (!push(p, l.number, e)) return false;
    e.kind = SIM_EV_GLIDE;
    e.x1 = x1;
    e.z1 = z1;
    e.duration = d;
    if (!push(p, l.number, e)) return false;
    e.kind = SIM_EV_RELEASE;
    e.time = t + d + kEdgeGap;
    e.x = x1;
    e.z = z1;
    return push(p, l.number, e);
  }
  if (strcmp(verb, "command") == 0) {
    if (l.count < 3 || l.count > 9) return fail(p, l.number, "expected TIME command KIND [ID0 ID1 I0 I1 F0 F1]");
    e.kind = SIM_EV_COMMAND;
    int32_t kind;
    // The seventeen kinds of play; the time away is taken with --offline-earnings.
    if (!parse_i32(l.word[2], &kind) || kind < 1 || kind > GAMEPLAY_CMD_REACH_RANK) {
      return fail(p, l.number, "command kind must be 1 to 17");
    }
    e.command.kind = (uint32_t)kind;
    double f;
    if (l.count > 3 && !parse_u64(l.word[3], &e.command.id0)) return fail(p, l.number, "ID0 must be an unsigned integer");
    if (l.count > 4 && !parse_u64(l.word[4], &e.command.id1)) return fail(p, l.number, "ID1 must be an unsigned integer");
    if (l.count > 5 && !parse_i32(l.word[5], &e.command.i0)) return fail(p, l.number, "I0 must be an integer");
    if (l.count > 6 && !parse_i32(l.word[6], &e.command.i1)) return fail(p, l.number, "I1 must be an integer");
    if (l.count > 7) {
      if (!parse_number(l.word[7], &f)) return fail(p, l.number, "F0 must be a number");
      e.command.f0 = (float)f;
    }
    if (l.count > 8) {
      if (!parse_number(l.word[8], &f)) return fail(p, l.number, "F1 must be a number");
      e.command.f1 = (float)f;
    }
    return push(p, l.number, e);
  }
  return fail(p, l.number, "unknown entry (press, move, release, tap, drag, lever, command, repeat)");
}

// Declared early because parse_repeat and parse_block call each other, which is what lets repeats
// nest.
bool parse_block(Parser* p, Line* lines, int count, int* at, double base, bool nested);

// Expands a repeat by parsing the same body once per round with a later base time. "1 repeat 3
// 0.5" around an entry at 0.1 gives events at 1.1, 1.6 and 2.1. On success `*at` ends up just past
// the matching "end".
bool parse_repeat(Parser* p, Line* lines, int count, int* at, double t) {
  const Line& l = lines[*at];
  double n, period;
  // The count is read as a double, so it must be shown to be whole and within 0 to 1e6 before the
  // cast to int.
  if (l.count != 4 || !parse_number(l.word[2], &n) || !parse_number(l.word[3], &period) || n < 0 || n > 1e6 ||
      n != floor(n) || period < 0) {
    return fail(p, l.number, "expected TIME repeat COUNT PERIOD");
  }
  int body = *at + 1;
  int after = body;
  // A body repeated zero times is still parsed (and checked), then dropped.
  int32_t before = p->script->count;
  // At least one round always runs, because only parsing the body finds where its "end" is.
  int rounds = n == 0 ? 1 : (int)n;
  for (int k = 0; k < rounds; ++k) {
    int cursor = body;
    if (!parse_block(p, lines, count, &cursor, t + period * k, true)) return false;
    after = cursor;
  }
  // Dropping the events only rewinds the count. The order numbers they used are not given back,
  // and the gaps do not affect sorting.
  if (n == 0) p->script->count = before;
  *at = after;
  return true;
}

// Parses entries up to "end" (nested) or the end of the text.
bool parse_block(Parser* p, Line* lines, int count, int* at, double base, bool nested) {
  while (*at < count) {
    Line& l = lines[*at];
    // Only a lone "end" closes a block. With further words the line falls through and is refused
    // because "end" is not a time.
    if (strcmp(l.word[0], "end") == 0 && l.count == 1) {
      if (!nested) return fail(p, l.number, "\"end\" without \"repeat\"");
      *at += 1;
      return true;
    }
    double t;
    if (!parse_number(l.word[0], &t) || t < 0.0) return fail(p, l.number, "an entry begins with its time in seconds");
    if (l.count < 2) return fail(p, l.number, "missing entry after the time");
    if (strcmp(l.word[1], "repeat") == 0) {
      if (!parse_repeat(p, lines, count, at, base + t)) return false;
      // parse_repeat has already moved `*at` past the whole body, so stepping here as well would
      // skip a line.
      continue;
    }
    if (!emit_entry(p, l, base + t)) return false;
    *at += 1;
  }
  if (nested) return fail(p, count > 0 ? lines[count - 1].number : 0, "\"repeat\" without \"end\"");
  return true;
}

// qsort does not keep equal elements in place, so ties on time fall back to the unique order
// number. Without it a press and a glide at the same time could swap.
int compare_events(const void* a, const void* b) {
  const SimScriptEvent* x = (const SimScriptEvent*)a;
  const SimScriptEvent* y = (const SimScriptEvent*)b;
  if (x->time < y->time) return -1;
  if (x->time > y->time) return 1;
  return x->order < y->order ? -1 : (x->order > y->order ? 1 : 0);
}

}  // namespace

// `script->events` must be null or the array from an earlier parse, so a new SimScript has to be
// zeroed first. Only a true result leaves a complete, sorted list; after a failure the count may
// cover part of the script.
bool sim_script_parse(SimScript* script, const char* text, char* msg, int msg_len) {
  if (!script->events) {
    script->events = (SimScriptEvent*)calloc(SIM_SCRIPT_EVENT_CAP, sizeof(SimScriptEvent));
    if (!script->events) {
      if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "out of memory for the script");
      return false;
    }
  }
  script->count = 0;
  size_t len = strlen(text);
  char* copy = (char*)malloc(len + 1);
  int cap = 1;
  // One more than the number of newlines is the most lines the text can have, so `lines[count]`
  // below stays in range.
  for (size_t i = 0; i < len; ++i) cap += text[i] == '\n';
  Line* lines = (Line*)calloc((size_t)cap, sizeof(Line));
  if (!copy || !lines) {
    free(copy);
    free(lines);
    if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "out of memory for the script");
    return false;
  }
  memcpy(copy, text, len + 1);
  int count = 0, number = 0;
  Parser p = {script, msg, msg_len, 0};
  bool ok = true;
  for (char* line = copy; line && ok;) {
    char* next = strchr(line, '\n');
    if (next) *next++ = 0;
    number += 1;
    char* hash = strchr(line, '#');
    if (hash) *hash = 0;
    // A blank or comment-only line does not advance `count`, so its slot is filled again by the
    // next line. The number still counts it, which keeps messages in step with the text.
    Line& l = lines[count];
    l.number = number;
    l.count = 0;
    for (char* w = strtok(line, " \t\r"); w; w = strtok(nullptr, " \t\r")) {
      if (l.count >= 16) {
        ok = fail(&p, number, "too many words");
        break;
      }
      l.word[l.count++] = w;
    }
    if (l.count > 0) count += 1;
    line = next;
  }
  int at = 0;
  if (ok) ok = parse_block(&p, lines, count, &at, 0.0, false);
  // Entries may be written in any time order, and repeats can overlap later lines, so the list is
  // sorted once everything is expanded. Playback stops at the first event that is not yet due and
  // depends on this.
  if (ok) qsort(script->events, (size_t)script->count, sizeof(SimScriptEvent), compare_events);
  free(lines);
  free(copy);
  return ok;
}

bool sim_script_load(SimScript* script, const char* path, char* msg, int msg_len) {
  char* text = nullptr;
  size_t size = 0;
  int result = qv_platform_read_file(path, 16 * 1024 * 1024, &text, &size, nullptr);
  if (result == QV_FILE_MISSING || result == QV_FILE_OPEN_FAILED) {
    if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "cannot open script %s", path);
    return false;
  }
  if (result != QV_FILE_OK) {
    if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "cannot read script %s (at most 16 MiB)", path);
    return false;
  }
  // The parser works on a zero-terminated string, so an embedded zero byte would silently cut the
  // script short.
  if (strlen(text) != size) {
    free(text);
    if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "script %s contains a zero byte", path);
    return false;
  }
  bool ok = sim_script_parse(script, text, msg, msg_len);
  free(text);
  return ok;
}

// Leaves the script in the state sim_script_parse expects of an empty one, so it can be parsed
// into again.
void sim_script_free(SimScript* script) {
  free(script->events);
  script->events = nullptr;
  script->count = 0;
}

// The pointer carries state between calls, so frames must be played in rising order with the same
// SimPointer. Events held back from an earlier frame are picked up too, because only `frame_end`
// limits what is due.
void sim_script_play(const SimScript* script, SimPointer* ptr, double frame_start, double frame_end,
                     SimFrameInput* out) {
  memset(out, 0, sizeof *out);
  (void)frame_start;
  while (ptr->next < script->count) {
    const SimScriptEvent& e = script->events[ptr->next];
    if (e.time >= frame_end) break;
    // Breaking rather than skipping keeps the order: everything behind the held edge waits as
    // well. With frames of 0.5 s, a tap at 1.0 presses in the frame from 1.0 to 1.5 and releases
    // in the next one, although both events were due in the first.
    if ((e.kind == SIM_EV_RELEASE && out->pressed) || (e.kind == SIM_EV_PRESS && (out->released || out->pressed))) {
      break;  // one button edge per frame; the rest waits for the next frame
    }
    ptr->next += 1;
    switch (e.kind) {
      case SIM_EV_PRESS:
        ptr->active = true;
        ptr->down = true;
        ptr->gliding = false;
        ptr->x = e.x;
        ptr->z = e.z;
        out->pressed = true;
        break;
      case SIM_EV_MOVE:
        ptr->active = true;
        ptr->gliding = false;
        ptr->x = e.x;
        ptr->z = e.z;
        break;
      case SIM_EV_RELEASE:
        if (e.has_point) {
          ptr->x = e.x;
          ptr->z = e.z;
        }
        ptr->gliding = false;
        // A release while the button is already up moves the pointer but reports no edge.
        if (ptr->down) out->released = true;
        ptr->down = false;
        break;
      case SIM_EV_GLIDE:
        ptr->gliding = true;
        // The glide is timed from the event and not from the frame that plays it, so one that
        // starts late catches up.
        ptr->glide_start = e.time;
        ptr->glide_end = e.time + e.duration;
        ptr->gx0 = e.x;
        ptr->gz0 = e.z;
        ptr->gx1 = e.x1;
        ptr->gz1 = e.z1;
        break;
      case SIM_EV_COMMAND:
        // The cursor has already moved on, so commands past the 64th in one frame are dropped and
        // not deferred.
        if (out->command_count < 64) out->commands[out->command_count++] = e.command;
        break;
      default: break;
    }
  }
  if (ptr->gliding) {
    double span = ptr->glide_end - ptr->glide_start;
    // Samples the glide at the end of the frame. From x 0 to 4 over 2 s starting at 1, a frame
    // ending at 1.5 gives u = 0.25 and x = 1. A zero-length glide jumps to its end and avoids the
    // division.
    double u = span > 0.0 ? (frame_end - ptr->glide_start) / span : 1.0;
    if (u > 1.0) u = 1.0;
    if (u < 0.0) u = 0.0;
    ptr->x = ptr->gx0 + (ptr->gx1 - ptr->gx0) * (float)u;
    ptr->z = ptr->gz0 + (ptr->gz1 - ptr->gz0) * (float)u;
    if (u >= 1.0) ptr->gliding = false;
  }
}
