// The `settings` document: volumes, language and number notation.
//
// New game picks the language from the user's locale (unless locale
// detection is off, as when the game starts with a fresh state); post_load
// and the language setter apply the language through a callback that the
// string table installs. Typed setters clamp or ignore bad values and mark
// the save dirty.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

typedef enum settings_language {
  SETTINGS_LANGUAGE_RU = 0,
  SETTINGS_LANGUAGE_EN = 1,
  SETTINGS_LANGUAGE_COUNT = 2,
} settings_language;

typedef enum settings_number_notation {
  SETTINGS_NOTATION_ABBREVIATED = 0,
  SETTINGS_NOTATION_SCIENTIFIC = 1,
  SETTINGS_NOTATION_COUNT = 2,
} settings_number_notation;

typedef struct settings_state {
  float master_volume;       // 0..1, default 0.8
  float music_volume;        // 0..1, default 0.7
  float sfx_volume;          // 0..1, default 0.9
  uint32_t language;         // settings_language, default "ru"
  uint32_t number_notation;  // settings_number_notation, default "abbreviated"
} settings_state;

settings_state* settings_live(void);
const game_doc* settings_doc(void);
const game_save_handler* settings_handler(void);
bool settings_validate(const settings_state* state, char* msg, int msg_len);
void settings_defaults(settings_state* state);

// >>typed setters (mark the save dirty)
void settings_set_master_volume(float volume);  // clamped into 0..1; NaN ignored
void settings_set_music_volume(float volume);
void settings_set_sfx_volume(float volume);
void settings_set_number_notation(uint32_t index);  // 2 or more ignored
void settings_set_language(uint32_t index);         // 2 or more ignored; applied at once

// >>language
// The languages a locale is matched against, by index ("ru", "en"): the
// string table's languages in its order (game/l10n sits above this module, so
// the list is repeated here; the string table's tests hold the two equal).
const char* const* settings_language_list(int* count);
// The index in settings_language_list of `code`: an exact match first, then
// the part before the first "-" of both sides. -1 for an empty or unknown code.
int settings_find_language(const char* code);
// Turns a locale name into a language tag: at most 63 bytes, every '_' made
// '-', cut at the first '.' or '@' ("en_US.UTF-8" -> "en-US").
void settings_locale_to_tag(const char* locale, char* out, size_t cap);
// The language a new game starts with: the one set by
// settings_set_new_game_language, else from the user's locale when detection
// is on (a match at index 0 or no match gives "ru"), else "ru".
uint32_t settings_pick_language(void);
void settings_set_locale_detection(bool on);  // on at start-up
bool settings_locale_detection(void);
// Every new game starts in `language` whatever the locale says (a replay of a
// session that began with a new game starts as it did); -1 (or any index
// outside the languages) restores the rule above.
void settings_set_new_game_language(int32_t language);

// Applies a language index to the string table. Installed by the string table
// at start-up; without one, applying does nothing.
typedef void (*settings_apply_language_fn)(uint32_t language, const char* code, void* user);
void settings_set_language_applier(settings_apply_language_fn fn, void* user);
// Applies the stored language now (post_load, the language setter, start-up
// and after a New Game).
void settings_apply_language(void);
