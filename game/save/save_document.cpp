// game_save: the save document — building, printing, reading, the newer
// test, validation with migration, and applying it to the documents.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/save/save_local.h"
#include "game/save/save_msg.h"
#include "game/save/storage.h"

namespace {

const char kTransformPrefix[] = "QVSV1:";
const size_t kTransformPrefixLen = 6;
const double kMaxExactInteger = 9007199254740991.0;  // 2^53 - 1
const int kNewestFragmentVersion = 2147483647;
const int kFragmentMessageCap = 128;
const double kFormat = GAME_SAVE_FORMAT;
const double kVersion = GAME_SAVE_VERSION;
// Room in a parsed save's arena beyond the parse itself, for the stamp and
// for migration steps.
const size_t kStagingSpare = 64 * 1024;

// Counters beyond 2^53 do not survive a JSON number; they go as decimal
// strings, which the i64 reader accepts.
bool add_i64(qv_json_arena* arena, qv_json_value* object, const char* name, int64_t value) {
  if (value >= 0 && (double)value <= kMaxExactInteger) return qv_json_add_int(arena, object, name, value);
  char digits[24];
  snprintf(digits, sizeof digits, "%lld", (long long)value);
  return qv_json_add_string(arena, object, name, digits);
}

// `v` beside a fragment: absent counts as 1; an integral number of at least
// 1 is that version (above 2147483647 counts as 2147483647, newer than any
// handler); anything else is malformed (0): the fragment is corrupt, which
// is not the same as newer.
const int kMalformedFragmentVersion = 0;
int fragment_version(const qv_json_value* fragment) {
  const qv_json_value* v = qv_json_get(fragment, "v");
  if (!v) return 1;
  if (!qv_json_is_number(v)) return kMalformedFragmentVersion;
  double d = qv_json_number(v);
  if (!isfinite(d) || d != floor(d) || d < 1.0) return kMalformedFragmentVersion;
  return d > (double)kNewestFragmentVersion ? kNewestFragmentVersion : (int)d;
}

// Only a well-formed number above this build's is newer.
bool integral_above(const qv_json_value* item, double current) {
  double d = qv_json_number(item);
  return qv_json_is_number(item) && d == floor(d) && d > current;
}

// Compares whole keys: a key with a \u0000 inside is not a handler's name.
bool handler_known(const qv_json_value* member) {
  const char* name = qv_json_key(member);
  for (int i = 0; i < g_save.handler_count; ++i)
    if (name && qv_json_key_len(member) == strlen(g_save.handlers[i]->name) && strcmp(g_save.handlers[i]->name, name) == 0)
      return true;
  return false;
}

// Runs every installed transform's encode in table order and puts the header
// in front. `text` is the printed document (not owned).
char* apply_transforms(const char* printed, char* msg, int msg_len) {
  size_t header = kTransformPrefixLen + 1;
  char* text = nullptr;
  for (int i = 0; i < g_save.transform_count; ++i) {
    const game_save_transform* t = &g_save.transforms[i];
    char* next = t->encode ? t->encode(text ? text : printed) : nullptr;
    free(text);
    text = nullptr;
    if (!next) {
      game_save_msg_set(msg, msg_len, "failed to allocate transformed save");
      return nullptr;
    }
    text = next;
    header += strlen(t->name ? t->name : "") + (i > 0 ? 1 : 0);
  }
  if (!text) {
    game_save_msg_set(msg, msg_len, "failed to allocate transformed save");
    return nullptr;
  }
  size_t body = strlen(text);
  char* out = (char*)malloc(header + body + 1);
  if (!out) {
    free(text);
    game_save_msg_set(msg, msg_len, "failed to allocate transformed save");
    return nullptr;
  }
  char* p = out;
  memcpy(p, kTransformPrefix, kTransformPrefixLen);
  p += kTransformPrefixLen;
  for (int i = 0; i < g_save.transform_count; ++i) {
    const char* name = g_save.transforms[i].name ? g_save.transforms[i].name : "";
    if (i > 0) *p++ = ',';
    memcpy(p, name, strlen(name));
    p += strlen(name);
  }
  *p++ = ':';
  memcpy(p, text, body + 1);
  free(text);
  return out;
}

}  // namespace

// >>i64 reader
// A non-empty decimal string that parses completely without overflow, or an
// integral JSON number of magnitude at most 2^53 - 1; here within 0..2^63-1.
bool save_read_i64(const qv_json_value* item, int64_t* out) {
  long long value = 0;
  if (qv_json_is_string(item)) {
    const char* s = qv_json_string(item);
    if (!s[0] || !((s[0] >= '0' && s[0] <= '9') || s[0] == '-' || s[0] == '+')) return false;
    char* end = nullptr;
    errno = 0;
    value = strtoll(s, &end, 10);
    // The whole string: a \u0000 inside it is not the end of the number.
    if (errno != 0 || !end || end != s + qv_json_string_len(item)) return false;
  } else if (qv_json_is_number(item)) {
    double d = qv_json_number(item);
    if (!isfinite(d) || d != floor(d) || fabs(d) > kMaxExactInteger) return false;
    value = (long long)d;
  } else {
    return false;
  }
  if (value < 0) return false;
  *out = (int64_t)value;
  return true;
}

// >>building
qv_json_value* save_build_document(int64_t seq, int64_t saved_at, char* msg, int msg_len) {
  qv_json_arena* a = &g_save.build_arena;
  qv_json_arena_reset(a);
  qv_json_value* doc = save_take_memory() ? qv_json_make_object(a) : nullptr;
  bool ok = doc && qv_json_add_int(a, doc, "format", GAME_SAVE_FORMAT) &&
            qv_json_add_int(a, doc, "save_version", GAME_SAVE_VERSION) && add_i64(a, doc, "saved_at", saved_at) &&
            add_i64(a, doc, "save_seq", seq) && qv_json_add_string(a, doc, "app", GAME_SAVE_APP) &&
            qv_json_add_string(a, doc, "build", GAME_SAVE_BUILD);
  qv_json_value* features = ok ? qv_json_add_object(a, doc, "features") : nullptr;
  ok = ok && features;
  for (int i = 0; ok && i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    qv_json_value* fragment = h->encode ? h->encode(a) : nullptr;
    if (!qv_json_is_object(fragment)) {
      ok = false;
      break;
    }
    qv_json_remove(fragment, "v");
    ok = qv_json_add_int(a, fragment, "v", h->version) && qv_json_add(a, features, h->name, fragment);
  }
  for (int i = 0; ok && i < g_save.orphan_count; ++i)
    ok = qv_json_add_n(a, features, qv_json_key(g_save.orphans[i]), qv_json_key_len(g_save.orphans[i]),
                       qv_json_copy(a, g_save.orphans[i]));
  if (!ok) {
    game_save_msg_set(msg, msg_len, "failed to build save document");
    return nullptr;
  }
  return doc;
}

// The print buffer holds the longest text the storage takes; a longer
// document (its checksum included) fails with `serialize_error`.
const char* save_print_document(const qv_json_value* doc, const char* serialize_error, char* msg, int msg_len) {
  free(g_save.transformed);
  g_save.transformed = nullptr;
  size_t len = 0;
  if (!doc || !qv_json_print(doc, QV_JSON_COMPACT, g_save.print_buffer, GAME_STORAGE_TEXT_MAX + 1 - SAVE_SEAL_BYTES, &len)) {
    game_save_msg_set(msg, msg_len, serialize_error);
    return nullptr;
  }
  save_seal_text(g_save.print_buffer, len);
  if (g_save.transform_count == 0) return g_save.print_buffer;
  g_save.transformed = apply_transforms(g_save.print_buffer, msg, msg_len);
  return g_save.transformed;
}

// >>reading
bool save_parse_text(const char* text, size_t length, qv_json_doc* out, char* msg, int msg_len) {
  memset(out, 0, sizeof *out);
  if (!text) {
    game_save_msg_set(msg, msg_len, "save is not an object");
    return false;
  }
  const char* payload = text;
  size_t payload_len = length;
  char* decoded = nullptr;
  if (length >= kTransformPrefixLen && memcmp(text, kTransformPrefix, kTransformPrefixLen) == 0) {
    const char* colon = (const char*)memchr(text + kTransformPrefixLen, ':', length - kTransformPrefixLen);
    if (!colon) {
      game_save_msg_set(msg, msg_len, "malformed transform header");
      return false;
    }
    payload = colon + 1;
    payload_len = length - (size_t)(payload - text);
    for (int i = g_save.transform_count - 1; i >= 0; --i) {
      const game_save_transform* t = &g_save.transforms[i];
      char* next = t->decode ? t->decode(decoded ? decoded : payload) : nullptr;
      free(decoded);
      decoded = next;
      if (!decoded) {
        game_save_msg_set(msg, msg_len, "failed to decode transformed save");
        return false;
      }
    }
    if (decoded) {
      payload = decoded;
      payload_len = strlen(decoded);
    }
  }
  // Every byte counts: trailing bytes (a torn or doubled write) make the
  // text invalid instead of being ignored.
  bool ok = qv_json_doc_parse(out, payload, payload_len, kStagingSpare);
  if (!ok) {
    game_save_msg_format(msg, msg_len, "save is not valid JSON: %s at byte %llu", out->error.reason,
                         (unsigned long long)out->error.offset);
  } else if (!qv_json_is_object(out->root)) {
    game_save_msg_set(msg, msg_len, "save is not an object");
    ok = false;
  } else {
    // Over the text as parsed: after the transforms, before any change.
    ok = save_check_seal(payload, payload_len, out->root, msg, msg_len);
  }
  free(decoded);
  if (!ok) qv_json_doc_release(out);
  return ok;
}

bool save_is_newer(const qv_json_value* doc) {
  if (integral_above(qv_json_get(doc, "format"), kFormat)) return true;
  if (integral_above(qv_json_get(doc, "save_version"), kVersion)) return true;
  const qv_json_value* features = qv_json_get(doc, "features");
  if (!qv_json_is_object(features)) return false;
  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    const qv_json_value* fragment = qv_json_get(features, h->name);
    if (fragment && fragment_version(fragment) > h->version) return true;
  }
  return false;
}

// >>validation
// The checks before the staging read the document as it was stored.
static bool check_metadata(const qv_json_value* doc, int* stored_version, char* msg, int msg_len) {
  if (!qv_json_is_object(doc)) {
    game_save_msg_set(msg, msg_len, "save is not an object");
    return false;
  }
  const qv_json_value* format = qv_json_get(doc, "format");
  if (!qv_json_is_number(format) || qv_json_number(format) != kFormat) {
    game_save_msg_set(msg, msg_len, "invalid save format");
    return false;
  }
  const qv_json_value* app = qv_json_get(doc, "app");
  if (!qv_json_is_string(app) || qv_json_string_len(app) != strlen(GAME_SAVE_APP) ||
      strcmp(qv_json_string(app), GAME_SAVE_APP) != 0) {
    game_save_msg_set(msg, msg_len, "save belongs to another app");
    return false;
  }
  const qv_json_value* build = qv_json_get(doc, "build");
  const qv_json_value* version = qv_json_get(doc, "save_version");
  bool old_version_number = qv_json_is_number(version) && qv_json_number(version) < kVersion;
  if ((build && !qv_json_is_string(build)) || (!build && version && !old_version_number)) {
    game_save_msg_set(msg, msg_len, "invalid build metadata");
    return false;
  }
  const qv_json_value* saved_at = qv_json_get(doc, "saved_at");
  const qv_json_value* save_seq = qv_json_get(doc, "save_seq");
  int64_t scratch = 0;
  // An unreadable counter is as bad as a missing one: a save_seq read as 0
  // would let an older file look newer than this one.
  if (!saved_at || !save_seq || !save_read_i64(saved_at, &scratch) || !save_read_i64(save_seq, &scratch)) {
    game_save_msg_set(msg, msg_len, "save metadata is incomplete");
    return false;
  }
  *stored_version = 1;
  if (version) {
    double d = qv_json_number(version);
    if (!qv_json_is_number(version) || !isfinite(d) || d != floor(d) || d < 1.0) {
      game_save_msg_set(msg, msg_len, "invalid save_version");
      return false;
    }
    if (d > kVersion) {
      game_save_msg_set(msg, msg_len, "save is newer than this build");
      return false;
    }
    *stored_version = (int)d;
  }
  return true;
}

// The parsed document is already a private tree, so it is staged as it is
// instead of being copied once more; nothing reads the original afterwards.
bool save_validate_and_stage(qv_json_doc* doc, SaveStaged* out, char* msg, int msg_len) {
  memset(out, 0, sizeof *out);
  int stored_version = 1;
  if (!check_metadata(doc->root, &stored_version, msg, msg_len)) {
    qv_json_doc_release(doc);
    return false;
  }
  qv_json_value* staged = doc->root;
  qv_json_value* features = qv_json_get(staged, "features");
  bool ok = true;
  if (!qv_json_is_object(features)) {
    game_save_msg_set(msg, msg_len, "save has no features");
    ok = false;
  } else if (stored_version < GAME_SAVE_VERSION && !g_save.validator) {
    game_save_msg_set(msg, msg_len, "document migrations require a validator");
    ok = false;
  }
  for (int step = stored_version; ok && step < GAME_SAVE_VERSION; ++step) {
    game_save_document_migration_fn fn =
        g_save.migrations && step <= g_save.migration_count ? g_save.migrations[step - 1] : nullptr;
    if (!fn) {
      game_save_msg_set(msg, msg_len, "missing document migration step");
      ok = false;
    } else if (!fn(features, &doc->arena, msg, msg_len)) {
      ok = false;
    }
  }
  if (ok && !qv_json_set(&doc->arena, staged, "save_version", qv_json_make_int(&doc->arena, GAME_SAVE_VERSION))) {
    game_save_msg_set(msg, msg_len, "failed to stamp save_version");
    ok = false;
  }
  if (ok && g_save.validator) {
    game_save_msg_set(msg, msg_len, "save failed validation");
    ok = g_save.validator(features, msg, msg_len);
  }
  if (!ok) {
    qv_json_doc_release(doc);
    return false;
  }
  out->doc = *doc;
  memset(doc, 0, sizeof *doc);
  out->migrated = stored_version != GAME_SAVE_VERSION;
  return true;
}

bool save_text_is_loadable(const char* text, size_t length, void*) {
  qv_json_doc doc;
  if (!save_parse_text(text, length, &doc, nullptr, 0)) return false;
  if (save_is_newer(doc.root)) {
    qv_json_doc_release(&doc);
    return false;
  }
  SaveStaged staged;
  if (!save_validate_and_stage(&doc, &staged, nullptr, 0)) return false;
  qv_json_doc_release(&staged.doc);
  return true;
}

// >>applying
// Upgrades a copy of a fragment through the handler's own steps, then decodes.
static bool decode_fragment(const game_save_handler* h, const qv_json_value* fragment, char* msg, int msg_len) {
  if (!h->decode) {
    game_save_msg_set(msg, msg_len, "document has no decoder");
    return false;
  }
  int v = fragment_version(fragment);
  if (v == kMalformedFragmentVersion) {
    game_save_msg_set(msg, msg_len, "invalid fragment version");
    return false;
  }
  if (v >= h->version) return h->decode(fragment, msg, msg_len);
  qv_json_arena arena;
  qv_json_value* copy = nullptr;
  if (qv_json_arena_make(&arena, qv_json_copy_bytes(fragment) + kStagingSpare)) copy = qv_json_copy(&arena, fragment);
  bool ok = copy != nullptr;
  if (!ok) game_save_msg_set(msg, msg_len, "failed to stage fragment");
  for (int step = v; ok && step < h->version; ++step) {
    game_save_migration_fn fn = h->migrations && step <= h->migration_count ? h->migrations[step - 1] : nullptr;
    if (!fn) {
      game_save_msg_set(msg, msg_len, "missing migration step");
      ok = false;
    } else {
      ok = fn(copy, &arena, msg, msg_len);
    }
  }
  if (ok) ok = h->decode(copy, msg, msg_len);
  qv_json_arena_release(&arena);
  return ok;
}

static void report_failed(game_save_load_report* report, const char* name) {
  if (!report) return;
  // A document can fail to decode and then be named by the state check as well; it is listed once.
  // The name pointer is stored, not the text.
  for (int i = 0; i < report->failed_count; ++i)
    if (strcmp(report->failed_names[i], name) == 0) return;
  if (report->failed_count < GAME_SAVE_MAX_HANDLERS) report->failed_names[report->failed_count++] = name;
}

// Documents that decoded but cannot be used together (a wallet that cannot
// take coins) are reset and seeded as in a New Game, in registration order,
// so that the game can go on with everything else the save holds.
static void run_state_check(game_save_load_report* report) {
  if (!g_save.state_check) return;
  const char* names[GAME_SAVE_MAX_HANDLERS];
  char reason[kFragmentMessageCap] = "";
  int n = g_save.state_check(names, GAME_SAVE_MAX_HANDLERS, reason, sizeof reason);
  if (n <= 0) return;
  // The hook returns its own count, which may exceed the array it was given.
  if (n > GAME_SAVE_MAX_HANDLERS) n = GAME_SAVE_MAX_HANDLERS;
  // Turning names into flags per handler gives registration order and makes repeated or unknown
  // names harmless.
  bool listed[GAME_SAVE_MAX_HANDLERS] = {};
  for (int i = 0; i < g_save.handler_count; ++i)
    for (int k = 0; k < n; ++k)
      if (names[k] && strcmp(names[k], g_save.handlers[i]->name) == 0) listed[i] = true;
  for (int i = 0; i < g_save.handler_count; ++i) {
    if (!listed[i]) continue;
    const game_save_handler* h = g_save.handlers[i];
    if (h->reset) h->reset();
    report_failed(report, h->name);
    fprintf(stderr, "game_save: fragment '%s' failed to load, reset to defaults (%s)\n", h->name, reason);
  }
  // A second pass, so every listed document is reset before the first is seeded; otherwise a later
  // reset could erase what a seeding wrote.
  for (int i = 0; i < g_save.handler_count; ++i)
    if (listed[i] && g_save.handlers[i]->new_game) g_save.handlers[i]->new_game();
}

// Deep copies of the members of `features` that no handler reads, at most
// 32, in an arena of their own; the rest are dropped with a message.
static void collect_orphans(const qv_json_value* features) {
  save_discard_orphans();
  size_t bytes = QV_JSON_VALUE_BYTES;  // the holder
  int kept = 0;
  for (const qv_json_value* m = qv_json_first(features); m; m = qv_json_next(m)) {
    if (handler_known(m) || kept == GAME_SAVE_MAX_ORPHANS) continue;
    bytes += qv_json_copy_bytes(m);
    ++kept;
  }
  if (kept == 0) return;
  qv_json_arena* a = &g_save.orphan_arena;
  qv_json_value* holder = qv_json_arena_make(a, bytes) ? qv_json_make_object(a) : nullptr;
  for (const qv_json_value* m = qv_json_first(features); m; m = qv_json_next(m)) {
    const char* name = qv_json_key(m);
    if (handler_known(m)) continue;
    qv_json_value* copy = holder && g_save.orphan_count < GAME_SAVE_MAX_ORPHANS ? qv_json_copy(a, m) : nullptr;
    if (!copy || !qv_json_add_n(a, holder, name, qv_json_key_len(m), copy)) {
      fprintf(stderr, "game_save: too many orphan fragments, dropping '%s'\n", name);
      continue;
    }
    g_save.orphans[g_save.orphan_count++] = copy;
    fprintf(stderr, "game_save: retaining orphan fragment '%s' (no registered handler)\n", name);
  }
}

void save_apply(const qv_json_value* doc, game_save_load_report* report) {
  const qv_json_value* features = qv_json_get(doc, "features");
  int64_t value = 0;
  g_save.last_save_seq = save_read_i64(qv_json_get(doc, "save_seq"), &value) ? value : 0;
  g_save.last_saved_at = save_read_i64(qv_json_get(doc, "saved_at"), &value) ? value : 0;

  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    const qv_json_value* fragment = qv_json_get(features, h->name);
    if (!fragment) {
      if (h->reset) h->reset();
      continue;
    }
    char reason[kFragmentMessageCap] = "";
    if (decode_fragment(h, fragment, reason, sizeof reason)) continue;
    if (h->reset) h->reset();
    report_failed(report, h->name);
    fprintf(stderr, "game_save: fragment '%s' failed to load, reset to defaults (%s)\n", h->name, reason);
  }
  run_state_check(report);
  collect_orphans(features);

  for (int i = 0; i < g_save.handler_count; ++i)
    if (g_save.handlers[i]->post_load) g_save.handlers[i]->post_load();
}
