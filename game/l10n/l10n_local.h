// Shared inside game/l10n only: the table as initialised and the record
// setters that the template formatter needs beside the plain lookup.
#pragma once

#include <stdint.h>

#include "game/l10n/l10n.h"

// The initialised table; aborts naming `fn` before l10n_init.
const l10n_table* l10n_current_table(const char* fn);
void l10n_mark_looked_up(int32_t row);
void l10n_mark_missing(int32_t row);
// A language's decimal separator, "." when it has none.
const char* l10n_language_decimal(int32_t index);
