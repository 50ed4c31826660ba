// l10n_gen: turns the string table's data file into C++ at build time.
//
//   l10n_gen TABLE.txt OUT_KEYS.h OUT_ROWS.cpp
//
// The header gets one row id per key (L10N_KEY_<KEY>, the row's index) and
// one accessor declaration per key (l10n_<key>, dots made underscores); the
// source gets the rows' texts and forms, the row array l10n_builtin_rows, the
// language codes in column order and the accessors' bodies. The data format
// is described at the top of game/l10n/string_table.txt.
//
// Every fault in the data file (a key out of byte order, an unknown language
// or plural category, a text given twice, an empty text, a row without text,
// two keys with the same identifier, a bad escape) is reported as
// "l10n_gen: FILE:LINE: reason" and the tool exits with status 1, so the
// build stops before anything is compiled from a broken table.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Reads the table in one pass into the global g_gen, checks the rows against each other, then
// writes the header and the source from the same rows. parse_file sends each line to the language,
// key or text parser by how it begins, and a text belongs to the key read last. fail ends the
// program from any depth, so the parsers return no errors and the writers see only rows that
// passed. A row's index joins the outputs: it is the id's value, the array suffix and the position
// in the row array. A language's index is its column.
enum {
  kRowCap = 1024,
  kLanguageCap = 8,
  // Must equal the number of names in kFormNames.
  kFormCount = 6,
  // This and the code cap include the terminator, so a key has at most 127 characters and a
  // language code 15.
  kKeyCap = 128,
  kCodeCap = 16,
  kTextPoolBytes = 1 << 20,
  kLineCap = 4096,
};

// The position of a name is its index in `forms` and the order in which the forms are written out,
// so reordering the names changes the generated initialisers.
const char* const kFormNames[kFormCount] = {"zero", "one", "two", "few", "many", "other"};

// A row is either plain or plural, never both, which parse_text_line enforces. A null text is a
// missing translation: a row needs at least one text, not one per language.
struct Row {
  char key[kKeyCap];
  // Kept so that check_rows, which runs after the file is read, can still point at the key's line.
  int line;
  bool plural;
  bool plain_given;
  const char* texts[kLanguageCap];             // plain rows
  const char* forms[kLanguageCap][kFormCount];  // plural rows
};

struct Gen {
  const char* path;
  char codes[kLanguageCap][kCodeCap];
  int language_count;
  Row rows[kRowCap];
  int row_count;
  // Holds the unescaped texts back to back, each with its terminator. It never moves, so the
  // pointers in the rows stay valid until the program ends.
  char pool[kTextPoolBytes];
  size_t pool_used;
};

// More than 1.5 MB, too much for many stacks, so it is static. That also starts it zeroed, with no
// languages, no rows and an empty pool.
Gen g_gen;

// Needs g_gen.path, so main sets it before parsing. `detail` is joined on directly, which is why
// reasons that take one end in ": ".
[[noreturn]] void fail(int line, const char* reason, const char* detail = "") {
  fprintf(stderr, "l10n_gen: %s:%d: %s%s\n", g_gen.path, line, reason, detail);
  exit(1);
}

// >>parsing
bool is_key_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

// `code` points into a longer line and has no terminator, so its length comes along. Comparing
// lengths first keeps "pt" from matching "pt-br". Returns the column, or -1.
int find_language(const char* code, size_t n) {
  for (int i = 0; i < g_gen.language_count; ++i)
    if (strlen(g_gen.codes[i]) == n && strncmp(g_gen.codes[i], code, n) == 0) return i;
  return -1;
}

// The order on the line fixes the columns: "en de" makes en column 0 and de column 1.
void parse_languages(const char* rest, int line) {
  if (g_gen.language_count > 0) fail(line, "the languages are declared twice");
  while (*rest) {
    while (*rest == ' ') ++rest;
    if (!*rest) break;
    const char* start = rest;
    while (*rest && *rest != ' ') ++rest;
    size_t n = (size_t)(rest - start);
    if (n == 0 || n >= kCodeCap) fail(line, "a language code must be 1 to 15 characters");
    // The cast in the check keeps bytes above 127 inside the range islower accepts.
    for (size_t i = 0; i < n; ++i)
      if (!islower((unsigned char)start[i]) && start[i] != '-') fail(line, "a language code is lower-case letters and '-'");
    // Codes already taken from this same line are in the list, so a repeat within the line is
    // found too.
    if (find_language(start, n) >= 0) fail(line, "a language is declared twice");
    if (g_gen.language_count == kLanguageCap) fail(line, "too many languages");
    memcpy(g_gen.codes[g_gen.language_count], start, n);
    g_gen.codes[g_gen.language_count][n] = '\0';
    g_gen.language_count += 1;
  }
  // Reached when only spaces follow the word "languages".
  if (g_gen.language_count == 0) fail(line, "no languages declared");
}

void parse_key(const char* text, int line) {
  if (g_gen.language_count == 0) fail(line, "the languages line must come before the first row");
  size_t n = strlen(text);
  if (n == 0 || n >= kKeyCap) fail(line, "a key must be 1 to 127 characters");
  for (size_t i = 0; i < n; ++i)
    if (!is_key_char(text[i])) fail(line, "a key is lower-case letters, digits, '_' and '.': ", text);
  // Dots separate components, so a dot at either end or two in a row would leave one empty.
  if (text[0] == '.' || text[n - 1] == '.' || strstr(text, "..")) fail(line, "a key has an empty component: ", text);
  // Comparing with the previous key alone is enough: if each key is greater than the one before,
  // the whole table is sorted and has no repeats. In byte order '.' comes before digits, '_' and
  // letters, so "menu.x" goes before "menu_x".
  if (g_gen.row_count > 0 && strcmp(g_gen.rows[g_gen.row_count - 1].key, text) >= 0)
    fail(line, "keys must be in byte order, without repeats: ", text);
  if (g_gen.row_count == kRowCap) fail(line, "too many rows");
  // From here on this is the current row, the one that following text lines fill.
  Row* row = &g_gen.rows[g_gen.row_count++];
  memset(row, 0, sizeof *row);
  memcpy(row->key, text, n + 1);
  row->line = line;
}

// The quoted text at `p` into the pool; nothing may follow the closing quote.
const char* parse_text(const char* p, int line) {
  if (*p != '"') fail(line, "a text must be in double quotes");
  ++p;
  // The text is written straight into the free end of the pool, and pool_used moves only once it
  // is complete.
  char* out = g_gen.pool + g_gen.pool_used;
  size_t n = 0;
  for (;; ++p) {
    // The 2 covers the next character and the terminator, so both writes below stay inside the
    // pool.
    if (g_gen.pool_used + n + 2 > kTextPoolBytes) fail(line, "the texts are too large");
    char c = *p;
    if (c == '\0') fail(line, "a text has no closing quote");
    if (c == '"') break;
    if (c == '\\') {
      // A backslash at the end of the line lands on the terminator here and fails as an unknown
      // escape, so the loop never steps past the end.
      ++p;
      if (*p == 'n') c = '\n';
      else if (*p == '"') c = '"';
      else if (*p == '\\') c = '\\';
      else fail(line, "unknown escape in a text (only \\n, \\\" and \\\\)");
    } else if ((unsigned char)c < 0x20) {
      // The byte was compared as unsigned, so UTF-8 bytes from 0x80 up are accepted, while a raw
      // tab is not.
      fail(line, "a control character in a text");
    }
    out[n++] = c;
  }
  ++p;
  // Trailing spaces count as something, too.
  if (*p != '\0') fail(line, "something follows a text's closing quote");
  if (n == 0) fail(line, "an empty text (leave the line out for a missing text)");
  out[n] = '\0';
  // The terminator is counted as well: "a\nb" in the table takes 4 bytes, with the escape stored
  // as one newline.
  g_gen.pool_used += n + 1;
  return out;
}

void parse_text_line(const char* p, int line) {
  if (g_gen.row_count == 0) fail(line, "a text comes before the first key");
  Row* row = &g_gen.rows[g_gen.row_count - 1];
  const char* code = p;
  while (*p && *p != ' ' && *p != '.') ++p;
  int language = find_language(code, (size_t)(p - code));
  if (language < 0) fail(line, "unknown language");
  int form = -1;
  if (*p == '.') {
    const char* name = ++p;
    while (*p && *p != ' ') ++p;
    size_t n = (size_t)(p - name);
    for (int f = 0; f < kFormCount; ++f)
      if (strlen(kFormNames[f]) == n && strncmp(kFormNames[f], name, n) == 0) form = f;
    // Also catches a dot with no name after it, since an empty name matches no category.
    if (form < 0) fail(line, "unknown plural category (zero, one, two, few, many, other)");
  }
  if (*p != ' ') fail(line, "a language code and its text are separated by a space");
  while (*p == ' ') ++p;
  const char* text = parse_text(p, line);
  if (form < 0) {
    // The kind is set by the row's first text, so each branch has to refuse the other kind.
    if (row->plural) fail(line, "a plural row cannot also have a plain text");
    if (row->texts[language]) fail(line, "a text is given twice");
    row->texts[language] = text;
    row->plain_given = true;
  } else {
    if (row->plain_given) fail(line, "a plain row cannot also have plural forms");
    if (row->forms[language][form]) fail(line, "a plural form is given twice");
    row->forms[language][form] = text;
    row->plural = true;
  }
}

void parse_file(FILE* f) {
  char buf[kLineCap];
  int line = 0;
  while (fgets(buf, sizeof buf, f)) {
    line += 1;
    size_t n = strlen(buf);
    // A full buffer without a newline means that the line goes on. Without this check the rest
    // would be parsed as a line of its own and the line numbers would drift.
    if (n == sizeof buf - 1 && buf[n - 1] != '\n') fail(line, "line too long");
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    // Line ends are already cut off, with LF or CRLF. A comment needs its '#' in the first column;
    // an indented one is read as a text line and fails.
    if (n == 0 || buf[0] == '#') continue;
    // Must come before the key branch, which would otherwise take this line as a key.
    if (strncmp(buf, "languages ", 10) == 0) {
      parse_languages(buf + 10, line);
    } else if (buf[0] == ' ') {
      const char* p = buf;
      while (*p == ' ') ++p;
      parse_text_line(p, line);
    } else {
      parse_key(buf, line);
    }
  }
  // `line` is the last line read, or 0 for an empty file.
  if (g_gen.row_count == 0) fail(line, "the table has no rows");
}

// >>checks
void identifier(const char* key, char* out, bool upper) {
  size_t i = 0;
  for (; key[i]; ++i) {
    char c = key[i] == '.' ? '_' : key[i];
    out[i] = upper ? (char)toupper((unsigned char)c) : c;
  }
  out[i] = '\0';
}

void check_rows(void) {
  for (int r = 0; r < g_gen.row_count; ++r) {
    const Row* row = &g_gen.rows[r];
    if (!row->plain_given && !row->plural) fail(row->line, "a row without any text: ", row->key);
    char a[kKeyCap];
    identifier(row->key, a, false);
    // "a.b" and "a_b" are different keys that both give l10n_a_b, and other keys may sort between
    // them, so each row is compared with all earlier ones. The upper-case ids need no check of
    // their own, since keys hold no capitals and clash only where these do.
    for (int s = 0; s < r; ++s) {
      char b[kKeyCap];
      identifier(g_gen.rows[s].key, b, false);
      if (strcmp(a, b) == 0) fail(row->line, "two keys give the same accessor name: ", a);
    }
  }
}

// >>output
void write_c_string(FILE* out, const char* s) {
  if (!s) {
    fputs("nullptr", out);
    return;
  }
  fputc('"', out);
  for (const unsigned char* p = (const unsigned char*)s; *p; ++p) {
    if (*p == '"' || *p == '\\') fprintf(out, "\\%c", *p);
    else if (*p == '\n') fputs("\\n", out);
    else fputc(*p, out);  // UTF-8 bytes as they are: the sources are UTF-8
  }
  fputc('"', out);
}

bool write_header(const char* path) {
  FILE* out = fopen(path, "wb");
  if (!out) return false;
  fprintf(out, "// Generated by tools/l10n_gen from game/l10n/string_table.txt: edit the table, not this file.\n");
  fprintf(out, "#pragma once\n\n");
  fprintf(out, "// Row ids: a row's index in the table, in key order.\nenum l10n_key {\n");
  for (int r = 0; r < g_gen.row_count; ++r) {
    char id[kKeyCap];
    identifier(g_gen.rows[r].key, id, true);
    // The value is written out, so an id and its place in the generated row array visibly agree.
    fprintf(out, "  L10N_KEY_%s = %d,\n", id, r);
  }
  fprintf(out, "  L10N_KEY_COUNT = %d,\n};\n\n", g_gen.row_count);
  fprintf(out, "enum { L10N_BUILTIN_LANGUAGE_COUNT = %d };\n\n", g_gen.language_count);
  fprintf(out, "// One accessor per key: l10n_text of its row in the current language.\n");
  for (int r = 0; r < g_gen.row_count; ++r) {
    char id[kKeyCap];
    identifier(g_gen.rows[r].key, id, false);
    fprintf(out, "const char* l10n_%s(void);\n", id);
  }
  // fclose writes out what is still buffered, so a failure at that point is reported as well.
  return fclose(out) == 0;
}

bool write_source(const char* path) {
  FILE* out = fopen(path, "wb");
  if (!out) return false;
  fprintf(out, "// Generated by tools/l10n_gen from game/l10n/string_table.txt: edit the table, not this file.\n");
  fprintf(out, "#include \"game/l10n/l10n.h\"\n\nnamespace {\n\n");
  // The text arrays come first because the row array further down refers to them by name, with the
  // row index as suffix.
  for (int r = 0; r < g_gen.row_count; ++r) {
    const Row* row = &g_gen.rows[r];
    fprintf(out, "// %s\n", row->key);
    if (row->plural) {
      // One entry per language, in column order, each holding the six forms.
      fprintf(out, "const l10n_forms kForms%d[%d] = {\n", r, g_gen.language_count);
      for (int l = 0; l < g_gen.language_count; ++l) {
        fputs("    {{", out);
        for (int f = 0; f < kFormCount; ++f) {
          if (f) fputs(", ", out);
          write_c_string(out, row->forms[l][f]);
        }
        fputs("}},\n", out);
      }
      fputs("};\n", out);
    } else {
      fprintf(out, "const char* const kTexts%d[%d] = {\n", r, g_gen.language_count);
      for (int l = 0; l < g_gen.language_count; ++l) {
        fputs("    ", out);
        write_c_string(out, row->texts[l]);
        fputs(",\n", out);
      }
      fputs("};\n", out);
    }
  }
  // Closed before the tables and accessors, so that only the per-row arrays stay private to the
  // generated source.
  fprintf(out, "\n}  // namespace\n\n");
  fprintf(out, "const char* const l10n_builtin_language_codes[L10N_BUILTIN_LANGUAGE_COUNT] = {");
  for (int l = 0; l < g_gen.language_count; ++l) fprintf(out, "%s\"%s\"", l ? ", " : "", g_gen.codes[l]);
  fprintf(out, "};\n\n");
  fprintf(out, "const l10n_row l10n_builtin_rows[L10N_KEY_COUNT] = {\n");
  for (int r = 0; r < g_gen.row_count; ++r) {
    const Row* row = &g_gen.rows[r];
    // Exactly one of the two pointers is set, and the last field tells which.
    if (row->plural) {
      fprintf(out, "    {\"%s\", nullptr, kForms%d, true},\n", row->key, r);
    } else {
      fprintf(out, "    {\"%s\", kTexts%d, nullptr, false},\n", row->key, r);
    }
  }
  fprintf(out, "};\n\n");
  // The lower-case name must be spelled as in write_header, which declares it; both get it from
  // identifier.
  for (int r = 0; r < g_gen.row_count; ++r) {
    char lower[kKeyCap], upper[kKeyCap];
    identifier(g_gen.rows[r].key, lower, false);
    identifier(g_gen.rows[r].key, upper, true);
    fprintf(out, "const char* l10n_%s(void) { return l10n_text(L10N_KEY_%s); }\n", lower, upper);
  }
  return fclose(out) == 0;
}

}  // namespace

// Status 2 means wrong usage; every other failure gives 1.
int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: l10n_gen TABLE.txt OUT_KEYS.h OUT_ROWS.cpp\n");
    return 2;
  }
  g_gen.path = argv[1];
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "l10n_gen: cannot open %s\n", argv[1]);
    return 1;
  }
  parse_file(f);
  fclose(f);
  // Runs before either output is opened, so a faulty table leaves existing generated files
  // untouched.
  check_rows();
  if (!write_header(argv[2])) {
    fprintf(stderr, "l10n_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  // By now the header has been written, and it stays in place even if this step fails.
  if (!write_source(argv[3])) {
    fprintf(stderr, "l10n_gen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
