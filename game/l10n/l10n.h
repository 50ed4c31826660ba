// game/l10n: the string table — every text the game shows, in Russian ("ru",
// the default and the fallback) and English ("en").
//
// Screens ask for a text by key through one accessor per key (generated from
// game/l10n/string_table.txt into l10n_keys.h: `l10n_hud_trolley()` reads row
// L10N_KEY_HUD_TROLLEY). A lookup returns the current language's text, the
// fallback language's text when that one is missing, and the key itself as
// the last resort. Plural rows hold CLDR forms; a plain lookup of one gives
// its "other" form (else the first present one), and l10n_format picks the
// form by number. The table records which rows were looked up and which fell
// back, for tooling. Templates and numbers: l10n_format.h.
//
// Not here: where the language comes from (the settings document picks and
// stores it; l10n_settings_applier is its target) and any drawing.
//
// Capacities: L10N_LANGUAGE_CAP languages, L10N_ROW_CAP rows (the built-in
// table's count). Contract violations (a table that breaks the rules, a row
// or language index outside the table, a call before l10n_init) abort. Main
// thread only.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "game/l10n/l10n_keys.h"  // generated: row ids and accessors

enum {
  L10N_LANGUAGE_CAP = 8,
  L10N_ROW_CAP = L10N_KEY_COUNT,
  L10N_BITSET_BYTES = (L10N_ROW_CAP + 7) / 8,
};

// CLDR cardinal categories; a plural row's forms are indexed by them.
typedef enum l10n_form {
  L10N_FORM_ZERO = 0,
  L10N_FORM_ONE = 1,
  L10N_FORM_TWO = 2,
  L10N_FORM_FEW = 3,
  L10N_FORM_MANY = 4,
  L10N_FORM_OTHER = 5,
  L10N_FORM_COUNT = 6,
} l10n_form;

typedef enum l10n_plural_rule {
  L10N_PLURAL_OTHER = 0,    // every number takes "other" (no plural forms)
  L10N_PLURAL_ENGLISH = 1,  // one for 1, other otherwise
  L10N_PLURAL_RUSSIAN = 2,  // one, few, many by the last two digits
  L10N_PLURAL_RULE_COUNT = 3,
} l10n_plural_rule;

typedef struct l10n_language_info {
  const char* code;               // "ru"
  const char* group_separator;    // between digit groups; "" or null: no grouping
  const char* decimal_separator;  // "," ; null or "": "."
  int32_t grouping_from;          // grouping applies from this many digits
  l10n_plural_rule plural_rule;
} l10n_language_info;

typedef struct l10n_forms {
  const char* form[L10N_FORM_COUNT];  // null where the language has no such form
} l10n_forms;

// A plain row has one text per language (null: missing); a plural row six
// forms per language.
typedef struct l10n_row {
  const char* key;
  const char* const* texts;  // plain rows: language_count entries
  const l10n_forms* forms;   // plural rows: language_count entries
  bool plural;
} l10n_row;

typedef struct l10n_table {
  const l10n_language_info* languages;
  int32_t language_count;
  const l10n_row* rows;  // sorted by key in byte order
  int32_t row_count;
  int32_t fallback;  // the language used when a text is missing, and at start-up
} l10n_table;

// >>tables
// The game's table: languages "ru" (index 0) and "en" (index 1) with the
// generated rows.
const l10n_table* l10n_builtin_table(void);

// >>lifecycle and language
// Validates `table` (it must outlive its use), makes the fallback language
// current and clears the looked-up and missing records.
void l10n_init(const l10n_table* table);
const l10n_table* l10n_set_language(int32_t index);
int32_t l10n_language(void);
int32_t l10n_language_count(void);
const char* l10n_language_code(int32_t index);
// Index of `code`: an exact match, else the parts before the first "-" of
// both sides compared ("en-GB" finds "en"; "en_GB" finds nothing). -1 for an
// unknown, empty or null code.
int32_t l10n_find_language(const char* code);
// Makes the language named `code` current; an unknown code, or one naming the
// first language, gives the first language.
void l10n_apply_language_code(const char* code);
// The settings document's language applier (settings_set_language_applier):
// applies `code` with l10n_apply_language_code.
void l10n_settings_applier(uint32_t language, const char* code, void* user);

// >>lookup
// The row's text in the current language, else in the fallback language, else
// its key. Marks the row looked up, and missing when it fell back.
const char* l10n_text(int32_t row);
// The current language's decimal separator ("." when it has none).
const char* l10n_decimal_separator(void);
// The plural category of `n` under `rule` (the absolute value counts).
l10n_form l10n_plural_category(l10n_plural_rule rule, int64_t n);

// >>tooling
bool l10n_was_looked_up(int32_t row);
int32_t l10n_looked_up_count(void);
void l10n_reset_looked_up(void);
int32_t l10n_missing_count(void);
// Writes the whole table of language `index` as one JSON object: key to text
// in row order, null for a missing text, plural rows as an object of their
// present forms by category name. No lookups are recorded. False when the
// output fails.
bool l10n_write_json(FILE* out, int32_t index);
// `lurrow-sim --strings CODE`: initialises the built-in table and prints the
// language named exactly `code` on standard output. Returns the exit status:
// 0, 2 for an unknown code, 1 when the output fails.
int l10n_print_strings(const char* code);

// Generated with the rows (l10n_rows.cpp).
extern const l10n_row l10n_builtin_rows[L10N_KEY_COUNT];
extern const char* const l10n_builtin_language_codes[L10N_BUILTIN_LANGUAGE_COUNT];
