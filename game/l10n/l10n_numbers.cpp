// Number formatting: digit grouping, the abbreviated and scientific compact
// forms, and the display form that screens use for coins and prices.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_local.h"
#include "game/state/doc_settings.h"

namespace {

// Turns integers into display text, either with digit grouping or in a compact form with one
// decimal. Both compact entry points split off the sign and share compact, which works on an
// unsigned magnitude; format_display_number picks between grouping and compacting by size and
// copies the result into the frame arena. The buffer functions pass their snprintf results through
// finish, so a text that does not fit becomes empty instead of cut off.
const uint64_t kCompactFrom = 100000;
const uint64_t kMaxPower = 1000000000000000000ull;  // 10^18

struct Magnitude {
  uint64_t divisor;
  const char* suffix;
};

// Ascending, because compact scans from index 6 downwards and takes the first divisor that fits. A
// new entry means changing that start index too.
const Magnitude kMagnitudes[] = {
    {1ull, ""},
    {1000ull, "K"},
    {1000000ull, "M"},
    {1000000000ull, "B"},
    {1000000000000ull, "T"},
    {1000000000000000ull, "aa"},
    {1000000000000000000ull, "ab"},
};

// snprintf into `buffer`; an empty text when the result does not fit.
size_t finish(char* buffer, size_t size, int n) {
  // snprintf returns the length it wanted, so n equal to size already means a lost character.
  // Writing buffer[0] needs a size of at least 1, which the callers ensure by returning early on
  // 0.
  if (n < 0 || (size_t)n >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return (size_t)n;
}

size_t compact(bool negative, uint64_t m, char* buffer, size_t size, const char* sep, int32_t notation) {
  if (size == 0) return 0;
  if (!buffer) qv_fatal("format_compact", "no buffer");
  if (!sep) sep = ".";
  const char* sign = negative ? "-" : "";
  if (m < kCompactFrom) return finish(buffer, size, snprintf(buffer, size, "%s%" PRIu64, sign, m));
  if (notation == SETTINGS_NOTATION_SCIENTIFIC) {
    int e = 0;
    uint64_t p = 1;
    // For 1234567 this stops at p = 10^6 and e = 6, giving "1.2e6". The cap on p keeps both p and
    // the product below from overflowing.
    while (p < kMaxPower && m / p >= 10) {
      p *= 10;
      e += 1;
    }
    // (m mod p) < p <= 10^18, so the product stays below 2^64.
    return finish(buffer, size,
                  snprintf(buffer, size, "%s%" PRIu64 "%s%" PRIu64 "e%d", sign, m / p, sep, (m % p) * 10 / p, e));
  }
  // Starts at "K" for values from 100000 up to 999999, which match none of the larger divisors.
  int index = 1;
  for (int i = 6; i > 1; --i) {
    if (m >= kMagnitudes[i].divisor) {
      index = i;
      break;
    }
  }
  uint64_t d = kMagnitudes[index].divisor;
  // The decimal is cut, not rounded: 999999 gives 999 and 999 * 10 / 1000 = 9, so "999.9K" and not
  // "1000.0K".
  return finish(buffer, size,
                snprintf(buffer, size, "%s%" PRIu64 "%s%" PRIu64 "%s", sign, m / d, sep, (m % d) * 10 / d,
                         kMagnitudes[index].suffix));
}

// Unsigned negation gives 2^63 for INT64_MIN, which has no positive int64_t counterpart.
uint64_t magnitude(int64_t value) { return value < 0 ? 0 - (uint64_t)value : (uint64_t)value; }

}  // namespace

size_t format_grouped(int64_t value, char* buffer, size_t size, int32_t language) {
  const l10n_table* t = l10n_current_table("format_grouped");
  if (language < 0 || language >= t->language_count) qv_fatal("format_grouped", "language index outside the table");
  if (size == 0) return 0;
  if (!buffer) qv_fatal("format_grouped", "no buffer");
  char digits[24];
  int n = snprintf(digits, sizeof digits, "%lld", (long long)value);
  if (n < 0 || n > 23) {
    buffer[0] = '\0';
    return 0;
  }
  const l10n_language_info* lang = &t->languages[language];
  const char* sep = lang->group_separator ? lang->group_separator : "";
  size_t sep_len = strlen(sep);
  size_t lead = value < 0 ? 1 : 0;
  size_t count = (size_t)n - lead;
  // The sign is left out of the count, so it neither triggers grouping nor gets a separator after
  // it. With grouping from 5 digits, 1234 stays whole, 12345 gets (5 - 1) / 3 = 1 separator and
  // 1234567 gets 2.
  size_t groups = sep_len > 0 && (int64_t)count >= lang->grouping_from ? (count - 1) / 3 : 0;
  size_t total = (size_t)n + groups * sep_len;
  // Without room for the separators the plain digits are tried; passing -1 makes finish empty the
  // buffer when even those do not fit.
  if (total >= size) return finish(buffer, size, (size_t)n < size ? snprintf(buffer, size, "%s", digits) : -1);
  size_t out = 0;
  if (lead) buffer[out++] = '-';
  for (size_t i = 0; i < count; ++i) {
    // A separator before every group of three counted from the right.
    if (groups > 0 && i > 0 && (count - i) % 3 == 0) {
      memcpy(buffer + out, sep, sep_len);
      out += sep_len;
    }
    buffer[out++] = digits[lead + i];
  }
  buffer[out] = '\0';
  return out;
}

size_t format_compact(int64_t value, char* buffer, size_t size, const char* decimal_separator, int32_t notation) {
  return compact(value < 0, magnitude(value), buffer, size, decimal_separator, notation);
}

size_t format_compact_unsigned(uint64_t value, char* buffer, size_t size, const char* decimal_separator,
                               int32_t notation) {
  return compact(false, value, buffer, size, decimal_separator, notation);
}

const char* format_display_number(int64_t value) {
  int32_t language = l10n_language();
  char text[96];
  size_t n;
  // The limit is one below kCompactFrom, so format_compact is reached only with values that it
  // shortens.
  if (magnitude(value) <= 99999) {
    n = format_grouped(value, text, sizeof text, language);
  } else {
    n = format_compact(value, text, L10N_COMPACT_BYTES, l10n_decimal_separator(), (int32_t)settings_live()->number_notation);
  }
  char* out = (char*)qv_frame_arena_alloc(n + 1, 1);
  // Copies the terminator too, which is present even when n is 0.
  memcpy(out, text, n + 1);
  return out;
}
