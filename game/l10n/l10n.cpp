// The string table: current language, lookups with fallback, plural rules,
// and the looked-up and missing records.
#include "game/l10n/l10n.h"

#include <string.h>

#include "engine/core/core.h"
#include "game/l10n/l10n_local.h"

namespace {

// Serves every text lookup from one borrowed table, kept with the current language and the lookup
// records in the single g_l10n. l10n_init validates the table before storing it, and the functions
// that read this state abort until that has happened. l10n_text goes through plain_text for the
// current language, then for the fallback, and ends at the row's key, setting bits through mark on
// the way. The capacities fix the array sizes, so a row or language index has to be range-checked
// before it reaches them.
struct L10nState {
  bool initialized;
  const l10n_table* table;
  int32_t current;
  uint8_t looked_up[L10N_BITSET_BYTES];
  int32_t looked_up_count;
  uint8_t missing[L10N_BITSET_BYTES];
  int32_t missing_count;
  // The form a plain lookup of a plural row uses, per language (-1: not yet).
  int8_t plural_cache[L10N_ROW_CAP][L10N_LANGUAGE_CAP];
};

// Static storage starts zeroed, so initialized is false and require_init aborts until l10n_init
// has run.
L10nState g_l10n;

void require_init(const char* fn) {
  if (!g_l10n.initialized) qv_fatal(fn, "the string table is not initialised (l10n_init)");
}

// The init check has to come first: the table pointer is still null before l10n_init, and the
// range test reads through it.
void require_row(const char* fn, int32_t row) {
  require_init(fn);
  if (row < 0 || row >= g_l10n.table->row_count) qv_fatal(fn, "row index outside the table");
}

void require_language(const char* fn, int32_t index) {
  require_init(fn);
  if (index < 0 || index >= g_l10n.table->language_count) qv_fatal(fn, "language index outside the table");
}

// Sets bit `row` and counts it the first time.
void mark(uint8_t* bits, int32_t* count, int32_t row) {
  // One bit per row: row 13 lands in byte 13 >> 3 = 1 under mask 1 << 5 = 0x20.
  uint8_t bit = (uint8_t)(1u << (row & 7));
  if (bits[row >> 3] & bit) return;
  bits[row >> 3] |= bit;
  *count += 1;
}

// Gives 2 for "en-GB", but 5 for "en_GB", because only a dash ends the primary part.
size_t primary_length(const char* code) {
  const char* dash = strchr(code, '-');
  return dash ? (size_t)(dash - code) : strlen(code);
}

// A plain lookup in one language: the text, or for a plural row the cached
// form, else "other", else the first present of zero … many. Null if none.
const char* plain_text(int32_t row, int32_t language) {
  const l10n_row* r = &g_l10n.table->rows[row];
  if (!r->plural) return r->texts[language];
  const l10n_forms* forms = &r->forms[language];
  int8_t* cache = &g_l10n.plural_cache[row][language];
  // A cached index was stored for a form that was present, so the result is non-null as long as
  // the table's contents stay unchanged after l10n_init.
  if (*cache >= 0) return forms->form[*cache];
  // Returned without touching the cache, so a row that has this form keeps -1; only the scan below
  // fills an entry.
  if (forms->form[L10N_FORM_OTHER]) return forms->form[L10N_FORM_OTHER];
  for (int f = L10N_FORM_ZERO; f < L10N_FORM_OTHER; ++f) {
    if (forms->form[f]) {
      *cache = (int8_t)f;
      return forms->form[f];
    }
  }
  // Nothing is cached for an empty row, so the next lookup scans it again.
  return nullptr;
}

// Checks run from the outside in: each pointer and count is tested before a later check reads
// through it.
void validate(const l10n_table* t) {
  const char* fn = "l10n_init";
  if (!t) qv_fatal(fn, "no table");
  if (t->language_count < 1 || !t->languages) qv_fatal(fn, "the table needs at least one language");
  if (t->language_count > L10N_LANGUAGE_CAP) qv_fatal(fn, "too many languages");
  if (t->row_count < 1 || !t->rows) qv_fatal(fn, "the table needs at least one row");
  // The bitsets and the first dimension of plural_cache are sized by this cap, so a larger table
  // would index past them.
  if (t->row_count > L10N_ROW_CAP) qv_fatal(fn, "too many rows");
  if (t->fallback < 0 || t->fallback >= t->language_count) qv_fatal(fn, "fallback language outside the table");
  for (int32_t i = 0; i < t->language_count; ++i) {
    const l10n_language_info* l = &t->languages[i];
    if (!l->code || !l->code[0]) qv_fatal(fn, "a language without a code");
    if ((int)l->plural_rule < 0 || l->plural_rule >= L10N_PLURAL_RULE_COUNT) qv_fatal(fn, "unknown plural rule");
  }
  for (int32_t i = 0; i < t->row_count; ++i) {
    const l10n_row* r = &t->rows[i];
    if (!r->key || !r->key[0]) qv_fatal(fn, "a row without a key");
    // Only the array that matches the row's kind is required; the other pointer may be null.
    if (r->plural ? !r->forms : !r->texts) qv_fatal(fn, "a row without its texts or forms");
    // Equal keys fail as well, since strcmp gives 0 for them, so keys are unique as well as
    // ordered.
    if (i > 0 && strcmp(t->rows[i - 1].key, r->key) >= 0) qv_fatal(fn, "rows are not sorted by key");
  }
}

}  // namespace

// >>lifecycle and language
void l10n_init(const l10n_table* table) {
  validate(table);
  memset(&g_l10n, 0, sizeof g_l10n);
  // Filling with -1 sets each int8_t to -1. It must follow the clearing above: a 0 left here would
  // read as a cached "zero" form, which may be null.
  memset(g_l10n.plural_cache, -1, sizeof g_l10n.plural_cache);
  g_l10n.table = table;
  g_l10n.current = table->fallback;
  g_l10n.initialized = true;
}

// The records and the cache survive a switch. The cache has a slot per language, while the
// looked-up and missing counts add up over the languages used.
const l10n_table* l10n_set_language(int32_t index) {
  require_language("l10n_set_language", index);
  g_l10n.current = index;
  return g_l10n.table;
}

int32_t l10n_language(void) {
  require_init("l10n_language");
  return g_l10n.current;
}

int32_t l10n_language_count(void) {
  require_init("l10n_language_count");
  return g_l10n.table->language_count;
}

const char* l10n_language_code(int32_t index) {
  require_language("l10n_language_code", index);
  return g_l10n.table->languages[index].code;
}

int32_t l10n_find_language(const char* code) {
  require_init("l10n_find_language");
  if (!code || !code[0]) return -1;
  const l10n_table* t = g_l10n.table;
  // Exact matches get a full pass of their own, so a table listing "en" before "en-GB" still
  // resolves "en-GB" to its own entry.
  for (int32_t i = 0; i < t->language_count; ++i)
    if (strcmp(t->languages[i].code, code) == 0) return i;
  size_t n = primary_length(code);
  for (int32_t i = 0; i < t->language_count; ++i) {
    const char* own = t->languages[i].code;
    // The lengths must agree before the characters are compared, otherwise "e" would match "en".
    // For "en-US", n is 2 and "en" matches.
    if (primary_length(own) == n && strncmp(own, code, n) == 0) return i;
  }
  return -1;
}

void l10n_apply_language_code(const char* code) {
  int32_t index = l10n_find_language(code);
  // Both -1 and 0 end at index 0, which is the first language and not necessarily the table's
  // fallback.
  l10n_set_language(index > 0 ? index : 0);
}

void l10n_settings_applier(uint32_t language, const char* code, void* user) {
  (void)language;  // the code is what names a language; indices differ between lists
  (void)user;
  l10n_apply_language_code(code);
}

// >>lookup
const char* l10n_text(int32_t row) {
  require_row("l10n_text", row);
  mark(g_l10n.looked_up, &g_l10n.looked_up_count, row);
  const char* text = plain_text(row, g_l10n.current);
  if (text) return text;
  // This also happens when the current language is the fallback itself; the second lookup then
  // finds nothing either and the key is returned. A plural row counts here only if it has no form
  // at all, whereas l10n_format also marks it when just the wanted form is absent.
  mark(g_l10n.missing, &g_l10n.missing_count, row);
  text = plain_text(row, g_l10n.table->fallback);
  return text ? text : g_l10n.table->rows[row].key;
}

const char* l10n_decimal_separator(void) {
  require_init("l10n_decimal_separator");
  return l10n_language_decimal(g_l10n.current);
}

l10n_form l10n_plural_category(l10n_plural_rule rule, int64_t n) {
  // Negating in unsigned arithmetic keeps INT64_MIN defined: it becomes 2^63, where -n would
  // overflow.
  uint64_t a = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
  uint64_t m10 = a % 10, m100 = a % 100;
  switch (rule) {
    case L10N_PLURAL_ENGLISH:
      return a == 1 ? L10N_FORM_ONE : L10N_FORM_OTHER;
    case L10N_PLURAL_RUSSIAN:
      // The last two digits overrule the last one: 21 gives one, but 11 and 111 fall through to
      // many.
      if (m10 == 1 && m100 != 11) return L10N_FORM_ONE;
      // 22 gives few, while 12 and 112 are excluded by m100 and give many.
      if (m10 >= 2 && m10 <= 4 && !(m100 >= 12 && m100 <= 14)) return L10N_FORM_FEW;
      return L10N_FORM_MANY;
    case L10N_PLURAL_OTHER:
      return L10N_FORM_OTHER;
    default:
      qv_fatal("l10n_plural_category", "unknown plural rule");
  }
}

// >>tooling
bool l10n_was_looked_up(int32_t row) {
  require_row("l10n_was_looked_up", row);
  return (g_l10n.looked_up[row >> 3] >> (row & 7)) & 1u;
}

int32_t l10n_looked_up_count(void) {
  require_init("l10n_looked_up_count");
  return g_l10n.looked_up_count;
}

// Bits and count are cleared together, because mark counts only bits that were unset. The missing
// record is left as it is.
void l10n_reset_looked_up(void) {
  require_init("l10n_reset_looked_up");
  memset(g_l10n.looked_up, 0, sizeof g_l10n.looked_up);
  g_l10n.looked_up_count = 0;
}

int32_t l10n_missing_count(void) {
  require_init("l10n_missing_count");
  return g_l10n.missing_count;
}

// >>module-internal
const l10n_table* l10n_current_table(const char* fn) {
  require_init(fn);
  return g_l10n.table;
}

void l10n_mark_looked_up(int32_t row) {
  require_row("l10n_mark_looked_up", row);
  mark(g_l10n.looked_up, &g_l10n.looked_up_count, row);
}

// May be called repeatedly for one row, as plural_text does when both languages lack the form; the
// count still rises once.
void l10n_mark_missing(int32_t row) {
  require_row("l10n_mark_missing", row);
  mark(g_l10n.missing, &g_l10n.missing_count, row);
}

const char* l10n_language_decimal(int32_t index) {
  require_language("l10n_language_decimal", index);
  const char* sep = g_l10n.table->languages[index].decimal_separator;
  return sep && sep[0] ? sep : ".";
}
