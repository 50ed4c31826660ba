// The table from outside: one language as a JSON object, for review and for
// tests (lurrow-sim --strings).
#include <cjson/cJSON.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_local.h"

namespace {

// Writes one language of the initialised table as JSON, building the whole cJSON tree in memory
// before any output. l10n_print_strings installs the built-in table, resolves the code to an index
// and hands over to l10n_write_json, which adds one row_value per row. The names here are indexed
// by l10n_form, so their order must follow that enum.
const char* const kFormNames[L10N_FORM_COUNT] = {"zero", "one", "two", "few", "many", "other"};

cJSON* row_value(const l10n_row* row, int32_t language) {
  if (!row->plural) return row->texts[language] ? cJSON_CreateString(row->texts[language]) : cJSON_CreateNull();
  cJSON* forms = cJSON_CreateObject();
  for (int f = 0; f < L10N_FORM_COUNT; ++f) {
    const char* text = row->forms[language].form[f];
    if (text) cJSON_AddItemToObject(forms, kFormNames[f], cJSON_CreateString(text));
  }
  return forms;
}

}  // namespace

bool l10n_write_json(FILE* out, int32_t index) {
  const l10n_table* t = l10n_current_table("l10n_write_json");
  if (index < 0 || index >= t->language_count) qv_fatal("l10n_write_json", "language index outside the table");
  cJSON* root = cJSON_CreateObject();
  for (int32_t i = 0; i < t->row_count; ++i)
    cJSON_AddItemToObject(root, t->rows[i].key, row_value(&t->rows[i], index));
  char* text = cJSON_Print(root);
  // The printed text is an allocation of its own, so the tree can go first; the text is released
  // separately below.
  cJSON_Delete(root);
  if (!text) return false;
  // Flushing here makes a write error held back by buffering count as failure.
  bool ok = fputs(text, out) >= 0 && fputc('\n', out) != EOF && fflush(out) == 0;
  cJSON_free(text);
  return ok;
}

int l10n_print_strings(const char* code) {
  // Replaces any earlier table, language and records.
  l10n_init(l10n_builtin_table());
  int32_t index = -1;
  // A null code skips the loop and leaves index at -1, which ends in status 2.
  for (int32_t i = 0; code && i < l10n_language_count(); ++i)
    if (strcmp(l10n_language_code(i), code) == 0) index = i;
  if (index < 0) {
    fprintf(stderr, "l10n: unknown language \"%s\"\n", code ? code : "");
    return 2;
  }
  if (!l10n_write_json(stdout, index)) {
    fprintf(stderr, "l10n: could not write the string table\n");
    return 1;
  }
  return 0;
}
