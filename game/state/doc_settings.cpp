// The `settings` document: table, schema text, hooks and typed setters.
#include "game/state/doc_settings.h"

#include <math.h>
#include <string.h>

#include "engine/platform/platform.h"
#include "game/state/doc_table.h"

// >>schema
static const char kSchema[] = R"json({
  "schema": "game_seed.settings",
  "document": "settings",
  "fragment": "settings",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {
    "Language": ["ru", "en"],
    "NumberNotation": ["abbreviated", "scientific"]
  },
  "types": {},
  "fields": [
    {"path": "master_volume", "type": "float", "default": 0.8, "min": 0, "max": 1},
    {"path": "music_volume", "type": "float", "default": 0.7, "min": 0, "max": 1},
    {"path": "sfx_volume", "type": "float", "default": 0.9, "min": 0, "max": 1},
    {"path": "language", "type": "enum", "enum": "Language", "default": "ru"},
    {"path": "number_notation", "type": "enum", "enum": "NumberNotation", "default": "abbreviated"}
  ]
})json";

// The position in this array is the stored index, so the order must match settings_language.
static const char* const kLanguageMembers[] = {"ru", "en"};
static const char* const kNotationMembers[] = {"abbreviated", "scientific"};
// The count must agree with both the array and SETTINGS_LANGUAGE_COUNT: the setter checks against
// the enum, while applying indexes by this count.
static const game_doc_enum kLanguage = {"Language", kLanguageMembers, 2};
static const game_doc_enum kNotation = {"NumberNotation", kNotationMembers, 2};

// Defaults and ranges are repeated in the schema text above and must be changed together.
static const game_doc_field kFields[] = {
    DOC_FLOAT(settings_state, master_volume, 0.8, 0, 1),
    DOC_FLOAT(settings_state, music_volume, 0.7, 0, 1),
    DOC_FLOAT(settings_state, sfx_volume, 0.9, 0, 1),
    DOC_ENUM(settings_state, language, SETTINGS_LANGUAGE_RU, &kLanguage),
    DOC_ENUM(settings_state, number_notation, SETTINGS_NOTATION_ABBREVIATED, &kNotation),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(settings_state)};

static settings_state s_live;
static settings_state s_scratch;

static const game_doc kDoc = {
    "settings", "game_seed.settings", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,    nullptr,              nullptr, nullptr, false,
};

// >>language
static struct {
  bool detection_off;  // zero-initialised: detection is on at start-up
  uint32_t new_game_language;  // a language index + 1 every new game starts in; 0: the rule
  // Null until an applier is installed, which settings_apply_language treats as nothing to do.
  settings_apply_language_fn apply;
  void* apply_user;
} s_lang;

// This order is independent of the stored enum order, so an index from here must go through
// language_member before it is stored.
const char* const* settings_language_list(int* count) {
  static const char* const kCodes[] = {"ru", "en"};
  if (count) *count = 2;
  return kCodes;
}

// Gives 2 for "en-US" and the full length when there is no dash.
static size_t primary_length(const char* code) {
  const char* dash = strchr(code, '-');
  return dash ? (size_t)(dash - code) : strlen(code);
}

// The exact pass covers the whole list first, so an exact match beats an earlier partial one.
// "en-US" fails that pass, then matches "en" on its first two bytes and returns 1. Matching is
// case-sensitive, so "EN" gives -1.
int settings_find_language(const char* code) {
  if (!code || !code[0]) return -1;
  int count = 0;
  const char* const* codes = settings_language_list(&count);
  for (int i = 0; i < count; ++i)
    if (strcmp(codes[i], code) == 0) return i;
  size_t n = primary_length(code);
  for (int i = 0; i < count; ++i)
    if (primary_length(codes[i]) == n && strncmp(codes[i], code, n) == 0) return i;
  return -1;
}

void settings_locale_to_tag(const char* locale, char* out, size_t cap) {
  if (!out || cap == 0) return;
  out[0] = '\0';
  if (!locale) return;
  // One byte is kept for the terminator, so cap 8 allows 7 characters. The zero cap rejected above
  // would wrap around here.
  size_t limit = cap - 1 < 63 ? cap - 1 : 63;
  size_t n = 0;
  for (; locale[n] && n < limit; ++n) {
    char c = locale[n];
    if (c == '.' || c == '@') break;
    out[n] = c == '_' ? '-' : c;
  }
  out[n] = '\0';
}

static uint32_t language_member(const char* code) {
  for (uint32_t i = 0; i < kLanguage.count; ++i)
    if (strcmp(kLanguage.members[i], code) == 0) return i;
  return SETTINGS_LANGUAGE_RU;
}

uint32_t settings_pick_language(void) {
  if (s_lang.new_game_language > 0) return s_lang.new_game_language - 1;
  if (s_lang.detection_off) return SETTINGS_LANGUAGE_RU;
  char locale[64];
  if (!qv_platform_locale_name(locale, sizeof locale)) return SETTINGS_LANGUAGE_RU;
  char tag[64];
  settings_locale_to_tag(locale, tag, sizeof tag);
  int index = settings_find_language(tag);
  if (index <= 0) return SETTINGS_LANGUAGE_RU;
  return language_member(settings_language_list(nullptr)[index]);
}

void settings_set_locale_detection(bool on) { s_lang.detection_off = !on; }

void settings_set_new_game_language(int32_t language) {
  s_lang.new_game_language = language >= 0 && language < (int32_t)kLanguage.count ? (uint32_t)language + 1 : 0;
}
bool settings_locale_detection(void) { return !s_lang.detection_off; }

// Only stores the callback, so call settings_apply_language afterwards to push the current
// language. The user pointer is passed back as given and must stay valid while installed.
void settings_set_language_applier(settings_apply_language_fn fn, void* user) {
  s_lang.apply = fn;
  s_lang.apply_user = user;
}

void settings_apply_language(void) {
  if (!s_lang.apply) return;
  // An out-of-range stored value falls back to Russian, which keeps the member lookup inside its
  // array.
  uint32_t language = s_live.language < kLanguage.count ? s_live.language : (uint32_t)SETTINGS_LANGUAGE_RU;
  s_lang.apply(language, kLanguage.members[language], s_lang.apply_user);
}

// >>hooks
static void settings_new_game(void) { s_live.language = settings_pick_language(); }
static void settings_post_load(void) { settings_apply_language(); }

GAME_DOC_HANDLER(settings, "settings", &kDoc, settings_new_game, settings_post_load)
GAME_DOC_COMMON(settings, settings_state, kDoc, settings_handler_record)

// >>typed setters
static void set_volume(float* slot, float volume) {
  // NaN fails both comparisons below and would be stored unchanged. Infinities are clamped like
  // other values: 1.5 and positive infinity both give 1.
  if (isnan(volume)) return;
  *slot = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  game_save_mark_dirty();
}

void settings_set_master_volume(float volume) { set_volume(&s_live.master_volume, volume); }
void settings_set_music_volume(float volume) { set_volume(&s_live.music_volume, volume); }
void settings_set_sfx_volume(float volume) { set_volume(&s_live.sfx_volume, volume); }

void settings_set_number_notation(uint32_t index) {
  // The index is unsigned, so a negative number converted by a caller becomes large and is ignored
  // too.
  if (index >= SETTINGS_NOTATION_COUNT) return;
  s_live.number_notation = index;
  game_save_mark_dirty();
}

void settings_set_language(uint32_t index) {
  if (index >= SETTINGS_LANGUAGE_COUNT) return;
  // The value must be stored before the apply call, which reads the language from the live record.
  s_live.language = index;
  game_save_mark_dirty();
  settings_apply_language();
}
