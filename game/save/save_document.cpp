// game_save: the save document — building, printing, reading, the newer
// test, validation with migration, and applying it to the documents.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/save/save_local.h"
#include "game/save/save_msg.h"

namespace {

// Marks a transformed save: this prefix, the transform names joined by commas, a colon, then the
// payload. The length below leaves out the terminator and must follow any change to the text.
const char kTransformPrefix[] = "QVSV1:";
const size_t kTransformPrefixLen = 6;
const double kMaxExactInteger = 9007199254740991.0;  // 2^53 - 1
const int kNewestFragmentVersion = 2147483647;
const int kFragmentMessageCap = 128;
// Kept as doubles because they are compared with the numbers cJSON parsed.
const double kFormat = GAME_SAVE_FORMAT;
const double kVersion = GAME_SAVE_VERSION;

// Counters beyond 2^53 do not survive a JSON number; they go as decimal
// strings, which the i64 reader accepts.
bool add_i64(cJSON* object, const char* name, int64_t value) {
  if (value >= 0 && (double)value <= kMaxExactInteger) return cJSON_AddNumberToObject(object, name, (double)value) != nullptr;
  // The longest 64-bit value takes 20 characters with its sign, so it fits with the terminator.
  char digits[24];
  snprintf(digits, sizeof digits, "%lld", (long long)value);
  return cJSON_AddStringToObject(object, name, digits) != nullptr;
}

// `v` beside a fragment: absent counts as 1; an integral number of at least
// 1 is that version (above 2147483647 counts as 2147483647, newer than any
// handler); anything else is malformed (0): the fragment is corrupt, which
// is not the same as newer.
const int kMalformedFragmentVersion = 0;
int fragment_version(const cJSON* fragment) {
  // A fragment that is not an object has no `v` to look up, so it counts as version 1 here and not
  // as malformed.
  const cJSON* v = cJSON_IsObject(fragment) ? cJSON_GetObjectItemCaseSensitive(fragment, "v") : nullptr;
  if (!v) return 1;
  if (!cJSON_IsNumber(v)) return kMalformedFragmentVersion;
  double d = v->valuedouble;
  if (!isfinite(d) || d != floor(d) || d < 1.0) return kMalformedFragmentVersion;
  // Capped before the cast, because converting a double outside the range of int is undefined.
  return d > (double)kNewestFragmentVersion ? kNewestFragmentVersion : (int)d;
}

// Only a well-formed number above this build's is newer.
bool integral_above(const cJSON* item, double current) {
  return cJSON_IsNumber(item) && isfinite(item->valuedouble) && item->valuedouble == floor(item->valuedouble) &&
         item->valuedouble > current;
}

// Decides which members of a save become orphans; a null name counts as unknown.
bool handler_known(const char* name) {
  for (int i = 0; i < g_save.handler_count; ++i)
    if (name && strcmp(g_save.handlers[i]->name, name) == 0) return true;
  return false;
}

// Moves text into memory from malloc, so the transform chain and later owners can release it with
// free, whereas cJSON's own buffer goes back through cJSON_free.
char* copy_text(const char* text) {
  size_t n = strlen(text);
  char* out = (char*)malloc(n + 1);
  if (out) memcpy(out, text, n + 1);
  return out;
}

// Runs every installed transform's encode in table order and puts the header
// in front. Consumes `text`.
char* apply_transforms(char* text, char* msg, int msg_len) {
  // Counts the prefix and the closing colon; the loop adds names and commas. Transforms "a" and
  // "bc" need 6 + 1 + 1 + 3 = 11 characters, for "QVSV1:a,bc:".
  size_t header = kTransformPrefixLen + 1;
  for (int i = 0; i < g_save.transform_count; ++i) {
    const game_save_transform* t = &g_save.transforms[i];
    char* next = t->encode ? t->encode(text) : nullptr;
    // The input is released whether or not the encode worked, so the caller must not touch its
    // text after this function. A transform without an encoder fails the whole print.
    free(text);
    if (!next) {
      game_save_msg_set(msg, msg_len, "failed to allocate transformed save");
      return nullptr;
    }
    text = next;
    header += strlen(t->name ? t->name : "") + (i > 0 ? 1 : 0);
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
  // Must write exactly what the first loop counted. A name must not contain a colon, since the
  // reader takes the first one after the prefix as the end of the header.
  for (int i = 0; i < g_save.transform_count; ++i) {
    const char* name = g_save.transforms[i].name ? g_save.transforms[i].name : "";
    if (i > 0) *p++ = ',';
    memcpy(p, name, strlen(name));
    p += strlen(name);
  }
  *p++ = ':';
  // The extra byte carries the terminator.
  memcpy(p, text, body + 1);
  free(text);
  return out;
}

}  // namespace

// >>i64 reader
// A non-empty decimal string that parses completely without overflow, or an
// integral JSON number of magnitude at most 2^53 - 1; here within 0..2^63-1.
bool save_read_i64(const cJSON* item, int64_t* out) {
  long long value = 0;
  if (cJSON_IsString(item) && item->valuestring) {
    const char* s = item->valuestring;
    // strtoll would skip leading spaces and read an empty string as 0, so the first character is
    // checked beforehand.
    if (!s[0] || !((s[0] >= '0' && s[0] <= '9') || s[0] == '-' || s[0] == '+')) return false;
    char* end = nullptr;
    // strtoll reports overflow only through errno, which has to be cleared first. The end pointer
    // catches trailing text such as "12abc".
    errno = 0;
    value = strtoll(s, &end, 10);
    if (errno != 0 || !end || *end != '\0') return false;
  } else if (cJSON_IsNumber(item)) {
    double d = item->valuedouble;
    // The range is checked before the cast; beyond this limit a double no longer holds every
    // integer.
    if (!isfinite(d) || d != floor(d) || fabs(d) > kMaxExactInteger) return false;
    value = (long long)d;
  } else {
    return false;
  }
  // Both forms meet here, so a negative value is refused however it was written. `out` is left
  // untouched on every failure.
  if (value < 0) return false;
  *out = (int64_t)value;
  return true;
}

// >>building
cJSON* save_build_document(int64_t seq, int64_t saved_at, char* msg, int msg_len) {
  // Each addition depends on the ones before it, so a single failure abandons the document and no
  // partial save is ever returned. The caller owns the result.
  cJSON* doc = cJSON_CreateObject();
  bool ok = doc && cJSON_AddNumberToObject(doc, "format", GAME_SAVE_FORMAT) &&
            cJSON_AddNumberToObject(doc, "save_version", GAME_SAVE_VERSION) && add_i64(doc, "saved_at", saved_at) &&
            add_i64(doc, "save_seq", seq) && cJSON_AddStringToObject(doc, "app", GAME_SAVE_APP) &&
            cJSON_AddStringToObject(doc, "build", GAME_SAVE_BUILD);
  cJSON* features = ok ? cJSON_AddObjectToObject(doc, "features") : nullptr;
  ok = ok && features;
  for (int i = 0; ok && i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    cJSON* fragment = h->encode ? h->encode() : nullptr;
    // A handler that gives no object fails the whole save; leaving its document out would make the
    // next load reset it.
    if (!cJSON_IsObject(fragment)) {
      cJSON_Delete(fragment);
      ok = false;
      break;
    }
    // Any `v` the handler wrote itself is dropped, so the registered version is the only one in
    // the fragment.
    cJSON_DeleteItemFromObjectCaseSensitive(fragment, "v");
    ok = cJSON_AddNumberToObject(fragment, "v", h->version) != nullptr;
    // The fragment is attached even when adding its version failed, so that deleting the document
    // frees it too. Only a fragment that could not be attached is deleted by hand.
    if (!cJSON_AddItemToObject(features, h->name, fragment)) {
      cJSON_Delete(fragment);
      ok = false;
    }
  }
  for (int i = 0; ok && i < g_save.orphan_count; ++i) {
    // A copy goes into the document because the orphans must outlive it for later saves. Each one
    // still carries its member name in `string`.
    cJSON* copy = cJSON_Duplicate(g_save.orphans[i], true);
    if (!copy || !cJSON_AddItemToObject(features, g_save.orphans[i]->string, copy)) {
      cJSON_Delete(copy);
      ok = false;
    }
  }
  if (!ok) {
    cJSON_Delete(doc);
    game_save_msg_set(msg, msg_len, "failed to build save document");
    return nullptr;
  }
  return doc;
}

char* save_print_document(const cJSON* doc, const char* serialize_error, char* msg, int msg_len) {
  char* printed = cJSON_PrintUnformatted(doc);
  char* text = printed ? copy_text(printed) : nullptr;
  cJSON_free(printed);
  if (!text) {
    game_save_msg_set(msg, msg_len, serialize_error);
    return nullptr;
  }
  // Without transforms the save is plain JSON with no prefix; otherwise the next call takes over
  // the text.
  if (g_save.transform_count == 0) return text;
  return apply_transforms(text, msg, msg_len);
}

// >>reading
cJSON* save_parse_text(const char* text, size_t length, char* msg, int msg_len) {
  // The text must have a terminator at `length`: the decoders take a plain string, and the parser
  // below is given that extra byte.
  if (!text) {
    game_save_msg_set(msg, msg_len, "save is not an object");
    return nullptr;
  }
  const char* payload = text;
  size_t payload_len = length;
  char* decoded = nullptr;
  // Text without the prefix goes straight to the JSON parser, so plain saves still load while
  // transforms are installed.
  if (length >= kTransformPrefixLen && memcmp(text, kTransformPrefix, kTransformPrefixLen) == 0) {
    // The names in the header are skipped, not compared; the installed table alone decides which
    // decoders run.
    const char* colon = (const char*)memchr(text + kTransformPrefixLen, ':', length - kTransformPrefixLen);
    if (!colon) {
      game_save_msg_set(msg, msg_len, "malformed transform header");
      return nullptr;
    }
    payload = colon + 1;
    payload_len = length - (size_t)(payload - text);
    // Undone in reverse: if encoding ran a and then b, b has to be removed first.
    for (int i = g_save.transform_count - 1; i >= 0; --i) {
      const game_save_transform* t = &g_save.transforms[i];
      char* next = t->decode ? t->decode(decoded ? decoded : payload) : nullptr;
      free(decoded);
      // The previous buffer is already released here, so the failure return below has nothing left
      // to free.
      decoded = next;
      if (!decoded) {
        game_save_msg_set(msg, msg_len, "failed to decode transformed save");
        return nullptr;
      }
    }
    // With an empty transform table nothing was decoded, and the text after the header is parsed
    // as it stands.
    if (decoded) {
      payload = decoded;
      payload_len = strlen(decoded);
    }
  }
  // The length includes the terminator so that trailing bytes (a torn or
  // doubled write) make the text invalid instead of being ignored.
  const char* end = nullptr;
  cJSON* doc = cJSON_ParseWithLengthOpts(payload, payload_len + 1, &end, true);
  // The parser is satisfied by the first zero byte, so "{}" followed by a zero and more bytes
  // would pass. Comparing the end with the real length refuses it.
  if (doc && end != payload + payload_len) {
    cJSON_Delete(doc);
    doc = nullptr;
  }
  // Released only now, because `payload` and `end` may point into it.
  free(decoded);
  if (!doc) {
    game_save_msg_set(msg, msg_len, "save is not valid JSON");
    return nullptr;
  }
  if (!cJSON_IsObject(doc)) {
    cJSON_Delete(doc);
    game_save_msg_set(msg, msg_len, "save is not an object");
    return nullptr;
  }
  return doc;
}

// Has to be asked before validation, which rejects a higher `format` as merely invalid. A single
// fragment newer than its handler makes the whole save newer.
bool save_is_newer(const cJSON* doc) {
  if (integral_above(cJSON_GetObjectItemCaseSensitive(doc, "format"), kFormat)) return true;
  if (integral_above(cJSON_GetObjectItemCaseSensitive(doc, "save_version"), kVersion)) return true;
  const cJSON* features = cJSON_GetObjectItemCaseSensitive(doc, "features");
  // Not newer, just unusable; validation rejects it with its own message.
  if (!cJSON_IsObject(features)) return false;
  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    const cJSON* fragment = cJSON_GetObjectItemCaseSensitive(features, h->name);
    if (fragment && fragment_version(fragment) > h->version) return true;
  }
  return false;
}

// >>validation
// The checks before the staging read the document as it was stored.
static bool check_metadata(const cJSON* doc, int* stored_version, char* msg, int msg_len) {
  if (!cJSON_IsObject(doc)) {
    game_save_msg_set(msg, msg_len, "save is not an object");
    return false;
  }
  const cJSON* format = cJSON_GetObjectItemCaseSensitive(doc, "format");
  if (!cJSON_IsNumber(format) || format->valuedouble != kFormat) {
    game_save_msg_set(msg, msg_len, "invalid save format");
    return false;
  }
  const cJSON* app = cJSON_GetObjectItemCaseSensitive(doc, "app");
  if (!cJSON_IsString(app) || !app->valuestring || strcmp(app->valuestring, GAME_SAVE_APP) != 0) {
    game_save_msg_set(msg, msg_len, "save belongs to another app");
    return false;
  }
  const cJSON* build = cJSON_GetObjectItemCaseSensitive(doc, "build");
  const cJSON* version = cJSON_GetObjectItemCaseSensitive(doc, "save_version");
  // `build` may be absent only when `save_version` is absent too or below the current one. Version
  // 2 without it passes, version 3 does not.
  bool old_version_number = cJSON_IsNumber(version) && version->valuedouble < kVersion;
  if ((build && !cJSON_IsString(build)) || (!build && version && !old_version_number)) {
    game_save_msg_set(msg, msg_len, "invalid build metadata");
    return false;
  }
  const cJSON* saved_at = cJSON_GetObjectItemCaseSensitive(doc, "saved_at");
  const cJSON* save_seq = cJSON_GetObjectItemCaseSensitive(doc, "save_seq");
  // The values are read only to prove that they can be; `save_apply` reads them again.
  int64_t scratch = 0;
  // An unreadable counter is as bad as a missing one: a save_seq read as 0
  // would let an older file look newer than this one.
  if (!saved_at || !save_seq || !save_read_i64(saved_at, &scratch) || !save_read_i64(save_seq, &scratch)) {
    game_save_msg_set(msg, msg_len, "save metadata is incomplete");
    return false;
  }
  *stored_version = 1;
  if (version) {
    double d = cJSON_IsNumber(version) ? version->valuedouble : 0.0;
    if (!cJSON_IsNumber(version) || !isfinite(d) || d != floor(d) || d < 1.0) {
      game_save_msg_set(msg, msg_len, "invalid save_version");
      return false;
    }
    // After this the version lies between 1 and GAME_SAVE_VERSION, which the cast and the index
    // into the migration table rely on.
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
bool save_validate_and_stage(cJSON* doc, SaveStaged* out, char* msg, int msg_len) {
  // Takes ownership of `doc` in every case: on failure it has been deleted, on success the same
  // tree comes back in `out`. The caller must not use its own pointer afterwards.
  out->doc = nullptr;
  out->migrated = false;
  int stored_version = 1;
  if (!check_metadata(doc, &stored_version, msg, msg_len)) {
    cJSON_Delete(doc);
    return false;
  }
  cJSON* staged = doc;
  cJSON* features = cJSON_GetObjectItemCaseSensitive(staged, "features");
  bool ok = true;
  if (!cJSON_IsObject(features)) {
    game_save_msg_set(msg, msg_len, "save has no features");
    ok = false;
  } else if (stored_version < GAME_SAVE_VERSION && !g_save.validator) {
    // Checked before any step runs, so a migrated tree is never accepted without a validator to
    // judge the result.
    game_save_msg_set(msg, msg_len, "document migrations require a validator");
    ok = false;
  }
  // Step k sits at index k - 1: a save at version 1 runs entries 0 and 1 to reach 3, and a current
  // one runs none.
  for (int step = stored_version; ok && step < GAME_SAVE_VERSION; ++step) {
    game_save_document_migration_fn fn =
        g_save.migrations && step <= g_save.migration_count ? g_save.migrations[step - 1] : nullptr;
    if (!fn) {
      game_save_msg_set(msg, msg_len, "missing document migration step");
      ok = false;
    } else if (!fn(features, msg, msg_len)) {
      ok = false;
    }
  }
  if (ok) {
    cJSON* stamp = cJSON_CreateNumber(GAME_SAVE_VERSION);
    // The oldest saves may have no version at all, so the stamp is either swapped in or added.
    // Until that succeeds it belongs to this function and must be deleted here.
    bool stamped = stamp && (cJSON_GetObjectItemCaseSensitive(staged, "save_version")
                                 ? cJSON_ReplaceItemInObjectCaseSensitive(staged, "save_version", stamp)
                                 : cJSON_AddItemToObject(staged, "save_version", stamp));
    if (!stamped) {
      cJSON_Delete(stamp);
      game_save_msg_set(msg, msg_len, "failed to stamp save_version");
      ok = false;
    }
  }
  if (ok && g_save.validator) {
    // Set beforehand, so a validator that returns false without a message still leaves a reason.
    // It sees the features after migration.
    game_save_msg_set(msg, msg_len, "save failed validation");
    ok = g_save.validator(features, msg, msg_len);
  }
  if (!ok) {
    cJSON_Delete(staged);
    return false;
  }
  out->doc = staged;
  out->migrated = stored_version != GAME_SAVE_VERSION;
  return true;
}

// A rehearsal of the load that changes no document. Fragments are not decoded, so true does not
// promise that each one will be accepted.
bool save_text_is_loadable(const char* text, size_t length, void*) {
  cJSON* doc = save_parse_text(text, length, nullptr, 0);
  if (!doc) return false;
  if (save_is_newer(doc)) {
    cJSON_Delete(doc);
    return false;
  }
  SaveStaged staged;
  // On failure the tree has already been freed, so there is nothing to delete on this path.
  if (!save_validate_and_stage(doc, &staged, nullptr, 0)) return false;
  cJSON_Delete(staged.doc);
  return true;
}

// >>applying
// Upgrades a copy of a fragment through the handler's own steps, then decodes.
static bool decode_fragment(const game_save_handler* h, const cJSON* fragment, char* msg, int msg_len) {
  if (!h->decode) {
    game_save_msg_set(msg, msg_len, "document has no decoder");
    return false;
  }
  int v = fragment_version(fragment);
  if (v == kMalformedFragmentVersion) {
    game_save_msg_set(msg, msg_len, "invalid fragment version");
    return false;
  }
  // A fragment already at the handler's version needs no steps and is decoded in place, without a
  // copy.
  if (v >= h->version) return h->decode(fragment, msg, msg_len);
  // The steps edit the fragment, while the document they came from is read-only here. Version 1
  // with a handler at 3 runs steps 1 and 2 on the copy.
  cJSON* copy = cJSON_Duplicate(fragment, true);
  bool ok = copy != nullptr;
  if (!ok) game_save_msg_set(msg, msg_len, "failed to stage fragment");
  for (int step = v; ok && step < h->version; ++step) {
    game_save_migration_fn fn = h->migrations && step <= h->migration_count ? h->migrations[step - 1] : nullptr;
    if (!fn) {
      game_save_msg_set(msg, msg_len, "missing migration step");
      ok = false;
    } else {
      ok = fn(copy, msg, msg_len);
    }
  }
  if (ok) ok = h->decode(copy, msg, msg_len);
  cJSON_Delete(copy);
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

// Expects a document that passed staging and leaves it with the caller. `report` may be null.
void save_apply(const cJSON* doc, game_save_load_report* report) {
  const cJSON* features = cJSON_GetObjectItemCaseSensitive(doc, "features");
  int64_t value = 0;
  g_save.last_save_seq = save_read_i64(cJSON_GetObjectItemCaseSensitive(doc, "save_seq"), &value) ? value : 0;
  g_save.last_saved_at = save_read_i64(cJSON_GetObjectItemCaseSensitive(doc, "saved_at"), &value) ? value : 0;

  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    const cJSON* fragment = cJSON_GetObjectItemCaseSensitive(features, h->name);
    if (!fragment) {
      // A missing fragment is reset so that nothing of the previous state remains, but it is not
      // reported as a failure.
      if (h->reset) h->reset();
      continue;
    }
    char reason[kFragmentMessageCap] = "";
    if (decode_fragment(h, fragment, reason, sizeof reason)) continue;
    // Also clears whatever the decoder wrote before it gave up.
    if (h->reset) h->reset();
    report_failed(report, h->name);
    fprintf(stderr, "game_save: fragment '%s' failed to load, reset to defaults (%s)\n", h->name, reason);
  }
  run_state_check(report);

  // Orphans of an earlier load must go first, or the next save would write them into this one.
  save_discard_orphans();
  const cJSON* member = nullptr;
  cJSON_ArrayForEach(member, features) {
    if (handler_known(member->string)) continue;
    // Beyond the limit, or when the copy fails, the fragment is dropped with a message and the
    // load goes on.
    cJSON* copy = g_save.orphan_count < GAME_SAVE_MAX_ORPHANS ? cJSON_Duplicate(member, true) : nullptr;
    if (!copy) {
      fprintf(stderr, "game_save: too many orphan fragments, dropping '%s'\n", member->string);
      continue;
    }
    g_save.orphans[g_save.orphan_count++] = copy;
    fprintf(stderr, "game_save: retaining orphan fragment '%s' (no registered handler)\n", member->string);
  }

  // Runs last and for reset documents too, so a hook can rely on every other document being in
  // place.
  for (int i = 0; i < g_save.handler_count; ++i)
    if (g_save.handlers[i]->post_load) g_save.handlers[i]->post_load();
}
