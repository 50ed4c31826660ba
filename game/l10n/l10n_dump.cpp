// The table from outside: one language as a JSON object, for review and for
// tests (lurrow-sim --strings).
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/json/json.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_local.h"

namespace {

// Writes one language of the initialised table as JSON, building the whole cJSON tree in memory
// before any output. l10n_print_strings installs the built-in table, resolves the code to an index
// and hands over to l10n_write_json, which adds one row_value per row. The names here are indexed
// by l10n_form, so their order must follow that enum.
const char* const kFormNames[L10N_FORM_COUNT] = {"zero", "one", "two", "few", "many", "other"};

bool write_to_file(void* user, const char* bytes, size_t len) {
  return fwrite(bytes, 1, len, static_cast<FILE*>(user)) == len;
}

void write_row(qv_json_writer* w, const l10n_row* row, int32_t language) {
  if (!row->plural) {
    if (row->texts[language]) qv_json_write_string(w, row->texts[language]);
    else qv_json_write_null(w);
    return;
  }
  qv_json_write_begin_object(w);
  for (int f = 0; f < L10N_FORM_COUNT; ++f) {
    const char* text = row->forms[language].form[f];
    if (!text) continue;
    qv_json_write_key(w, kFormNames[f]);
    qv_json_write_string(w, text);
  }
  qv_json_write_end_object(w);
}

}  // namespace

bool l10n_write_json(FILE* out, int32_t index) {
  const l10n_table* t = l10n_current_table("l10n_write_json");
  if (index < 0 || index >= t->language_count) qv_fatal("l10n_write_json", "language index outside the table");
  char staging[8192];
  qv_json_writer w;
  qv_json_writer_init(&w, staging, sizeof staging, QV_JSON_PRETTY);
  qv_json_writer_set_sink(&w, write_to_file, out);
  qv_json_write_begin_object(&w);
  for (int32_t i = 0; i < t->row_count; ++i) {
    qv_json_write_key(&w, t->rows[i].key);
    write_row(&w, &t->rows[i], index);
  }
  qv_json_write_end_object(&w);
  return qv_json_writer_finish(&w) && fputc('\n', out) != EOF && fflush(out) == 0;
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
