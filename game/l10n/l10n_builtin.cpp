// The game's table: the two language records and the generated rows.
#include <string.h>

#include "engine/core/core.h"
#include "game/l10n/l10n.h"

namespace {

// Russian groups digits with a plain space from five digits on; English does
// not group at all.
const l10n_language_info kLanguages[] = {
    {.code = "ru", .group_separator = " ", .decimal_separator = ",", .grouping_from = 5,
     .plural_rule = L10N_PLURAL_RUSSIAN},
    {.code = "en", .group_separator = "", .decimal_separator = ".", .grouping_from = 4,
     .plural_rule = L10N_PLURAL_ENGLISH},
};
static_assert(sizeof kLanguages / sizeof kLanguages[0] == L10N_BUILTIN_LANGUAGE_COUNT,
              "string_table.txt declares a different number of languages");

const l10n_table kTable = {
    .languages = kLanguages,
    .language_count = L10N_BUILTIN_LANGUAGE_COUNT,
    .rows = l10n_builtin_rows,
    .row_count = L10N_KEY_COUNT,
    .fallback = 0,
};

}  // namespace

const l10n_table* l10n_builtin_table(void) {
  // The data file's language columns must be these records, in this order.
  for (int i = 0; i < L10N_BUILTIN_LANGUAGE_COUNT; ++i)
    if (strcmp(kLanguages[i].code, l10n_builtin_language_codes[i]) != 0)
      qv_fatal("l10n_builtin_table", "string_table.txt lists the languages in another order");
  return &kTable;
}
