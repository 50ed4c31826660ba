// Templates: the row's text (a plural row's form chosen by number), the
// arguments rendered, the placeholders expanded into the frame arena.
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_local.h"

namespace {

enum { kNumberBytes = 48 };

// A rendered argument. Numbers with a decimal point keep the point's offset
// so that the language's separator replaces it while expanding.
struct Rendered {
  const char* text;
  size_t length;
  ptrdiff_t point;  // -1: none to replace
  char number[kNumberBytes];
};

bool is_integer_type(int32_t type) { return type == L10N_ARG_INT || type == L10N_ARG_GROUPED; }

void render_double(Rendered* r, const char* format, double v) {
  int n = snprintf(r->number, sizeof r->number, format, v);
  // "%.1f" of a huge value does not fit; its general form always does.
  if (n < 0 || n >= (int)sizeof r->number) n = snprintf(r->number, sizeof r->number, "%g", v);
  r->text = r->number;
  r->length = n > 0 ? (size_t)n : 0;
  const char* dot = strchr(r->number, '.');
  r->point = dot ? dot - r->number : -1;
}

void render(Rendered* r, const l10n_arg* a, int32_t language) {
  r->point = -1;
  switch (a->type) {
    case L10N_ARG_INT: {
      int n = snprintf(r->number, sizeof r->number, "%lld", (long long)a->i);
      r->text = r->number;
      r->length = (size_t)n;
      break;
    }
    case L10N_ARG_GROUPED:
      r->length = format_grouped(a->i, r->number, sizeof r->number, language);
      r->text = r->number;
      break;
    case L10N_ARG_FIXED1:
      render_double(r, "%.1f", a->d);
      break;
    case L10N_ARG_FIXED2:
      render_double(r, "%.2f", a->d);
      break;
    case L10N_ARG_TEXT:
      r->text = a->s ? a->s : "";
      r->length = strlen(r->text);
      break;
    default:
      render_double(r, "%g", a->d);
      break;
  }
}

// Copies `n` bytes to `out` at `*at` (when writing) and advances.
void put(char* out, size_t* at, const char* s, size_t n) {
  if (out) memcpy(out + *at, s, n);
  *at += n;
}

void put_arg(char* out, size_t* at, const Rendered* r, const char* sep) {
  if (r->point < 0 || strcmp(sep, ".") == 0) {
    put(out, at, r->text, r->length);
    return;
  }
  size_t point = (size_t)r->point;
  put(out, at, r->text, point);
  put(out, at, sep, strlen(sep));
  put(out, at, r->text + point + 1, r->length - point - 1);
}

// One pass of the expansion; with `out` null it only measures.
size_t expand(const char* text, const Rendered* args, int32_t count, const char* sep, char* out) {
  size_t at = 0;
  for (const char* p = text; *p;) {
    if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}')) {
      put(out, &at, p, 1);
      p += 2;
      continue;
    }
    if (p[0] == '{' && p[1] >= '0' && p[1] <= '9') {
      const char* q = p + 1;
      uint64_t index = 0;
      bool big = false;
      for (; *q >= '0' && *q <= '9'; ++q) {
        index = index * 10 + (uint64_t)(*q - '0');
        if (index > L10N_ARG_CAP) big = true;  // no argument that far; stops overflow too
        if (big) index = L10N_ARG_CAP + 1;
      }
      if (*q == '}' && !big && index < (uint64_t)count) {
        put_arg(out, &at, &args[index], sep);
        p = q + 1;
        continue;
      }
    }
    put(out, &at, p, 1);  // anything else is copied one character at a time
    p += 1;
  }
  return at;
}

// A plural row's form in one language: the category's form, else "other",
// else the first present of zero … many. Null when the language has none.
const char* pick_form(const l10n_forms* forms, l10n_form category, bool* exact) {
  *exact = forms->form[category] != nullptr;
  if (*exact) return forms->form[category];
  if (forms->form[L10N_FORM_OTHER]) return forms->form[L10N_FORM_OTHER];
  for (int f = L10N_FORM_ZERO; f < L10N_FORM_OTHER; ++f)
    if (forms->form[f]) return forms->form[f];
  return nullptr;
}

const char* plural_text(const l10n_table* t, int32_t row, const l10n_arg* args, int32_t plural_arg) {
  bool by_category_other = plural_arg >= 0 && !is_integer_type(args[plural_arg].type);
  int64_t n = plural_arg >= 0 ? args[plural_arg].i : 0;
  const l10n_row* r = &t->rows[row];
  int32_t languages[2] = {l10n_language(), t->fallback};
  for (int32_t language : languages) {
    l10n_form category =
        by_category_other ? L10N_FORM_OTHER : l10n_plural_category(t->languages[language].plural_rule, n);
    bool exact = false;
    const char* text = pick_form(&r->forms[language], category, &exact);
    if (!exact) l10n_mark_missing(row);
    if (text) return text;
  }
  return r->key;
}

}  // namespace

const char* l10n_format(int32_t row, int32_t plural_arg, const l10n_arg* args, int32_t count) {
  const char* fn = "l10n_format";
  const l10n_table* t = l10n_current_table(fn);
  if (row < 0 || row >= t->row_count) qv_fatal(fn, "row index outside the table");
  if (count < 0 || count > L10N_ARG_CAP) qv_fatal(fn, "more than 8 arguments");
  if (count > 0 && !args) qv_fatal(fn, "arguments missing");
  if (plural_arg < -1 || plural_arg >= count) qv_fatal(fn, "plural argument index outside -1 .. count - 1");
  l10n_mark_looked_up(row);
  const char* text = t->rows[row].plural ? plural_text(t, row, args, plural_arg) : l10n_text(row);

  int32_t language = l10n_language();
  Rendered rendered[L10N_ARG_CAP];
  for (int32_t i = 0; i < count; ++i) render(&rendered[i], &args[i], language);
  const char* sep = l10n_decimal_separator();
  size_t length = expand(text, rendered, count, sep, nullptr);
  char* out = (char*)qv_frame_arena_alloc(length + 1, 1);
  expand(text, rendered, count, sep, out);
  out[length] = '\0';
  return out;
}
