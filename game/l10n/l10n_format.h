// Number formatting and "{0}" templates of the string table.
//
// Whole numbers are shown in full with the language's digit grouping, large
// ones abbreviated with a magnitude suffix ("1,2M") or in scientific notation
// ("1,2e6") as the `number_notation` setting says. Templates take up to
// L10N_ARG_CAP typed arguments and pick a plural row's form by one of them.
//
// Buffer functions write a zero-terminated text and return its length (an
// empty text when the result does not fit). Functions returning a text
// allocate it from the frame arena: valid until the frame ends. Misuse (a row
// or language outside the table, too many arguments, a bad plural index)
// aborts; exhausting the frame arena aborts there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/l10n/l10n.h"

enum {
  L10N_ARG_CAP = 8,
  L10N_COMPACT_BYTES = 32,  // what format_display_number gives format_compact
};

// Template argument types; any other type renders as L10N_ARG_NUMBER.
typedef enum l10n_arg_type {
  L10N_ARG_INT = 0,      // `i` as "%lld"
  L10N_ARG_GROUPED = 1,  // `i` with the language's digit grouping
  L10N_ARG_FIXED1 = 2,   // `d` as "%.1f" with the language's decimal separator
  L10N_ARG_FIXED2 = 3,   // `d` as "%.2f", likewise
  L10N_ARG_NUMBER = 4,   // `d` as "%g", likewise
  L10N_ARG_TEXT = 5,     // `s` (empty when null)
} l10n_arg_type;

typedef struct l10n_arg {
  int32_t type;
  int64_t i;
  double d;
  const char* s;
} l10n_arg;

inline l10n_arg l10n_arg_int(int64_t v) { return l10n_arg{.type = L10N_ARG_INT, .i = v, .d = 0.0, .s = nullptr}; }
inline l10n_arg l10n_arg_grouped(int64_t v) { return l10n_arg{.type = L10N_ARG_GROUPED, .i = v, .d = 0.0, .s = nullptr}; }
inline l10n_arg l10n_arg_fixed1(double v) { return l10n_arg{.type = L10N_ARG_FIXED1, .i = 0, .d = v, .s = nullptr}; }
inline l10n_arg l10n_arg_fixed2(double v) { return l10n_arg{.type = L10N_ARG_FIXED2, .i = 0, .d = v, .s = nullptr}; }
inline l10n_arg l10n_arg_number(double v) { return l10n_arg{.type = L10N_ARG_NUMBER, .i = 0, .d = v, .s = nullptr}; }
inline l10n_arg l10n_arg_text(const char* v) { return l10n_arg{.type = L10N_ARG_TEXT, .i = 0, .d = 0.0, .s = v}; }

// The notation of format_compact: SETTINGS_NOTATION_SCIENTIFIC (1) is
// scientific, anything else abbreviated.

// `value` with the digit grouping of language `language` ("-1 234 567" in
// Russian); the ungrouped digits when only they fit.
size_t format_grouped(int64_t value, char* buffer, size_t size, int32_t language);
// Below 100000 in magnitude the plain number; above, one truncated decimal
// and a suffix K M B T aa ab (abbreviated) or "e" and the exponent
// (scientific). A null separator counts as ".".
size_t format_compact(int64_t value, char* buffer, size_t size, const char* decimal_separator, int32_t notation);
// The same for non-negative values up to UINT64_MAX.
size_t format_compact_unsigned(uint64_t value, char* buffer, size_t size, const char* decimal_separator,
                               int32_t notation);
// Coins and prices as screens show them: grouped in the current language up
// to 99999 in magnitude, else format_compact with the current language's
// separator and the settings' number notation.
const char* format_display_number(int64_t value);

// The text of `row` with its placeholders filled: "{N}" is argument N (when N
// is below `count`), "{{" and "}}" are braces, anything else is copied as it
// stands. A plural row's form is chosen by argument `plural_arg` (-1: by 0).
const char* l10n_format(int32_t row, int32_t plural_arg, const l10n_arg* args, int32_t count);
