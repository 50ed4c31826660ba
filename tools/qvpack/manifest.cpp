/*
 * Turns manifest text into an array of checked items and keeps the error reporting and NAME=VALUE
 * table that go with it. Each line is split into fields, checked, expanded and appended only when
 * all of it is good. Problems go through one reporter, whose counter decides the result, so a bad
 * line does not stop the parse. Definitions must be in place before parsing, since variables are
 * replaced on the spot. Later, options are looked up by key, which marks them used, and sources
 * are resolved against the folder taken from the manifest's path.
 */
#include "tools/qvpack/manifest.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"
#include "engine/resource/resource_id.h"
#include "tools/qvpack/buf.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/text_lines.h"

// Counts the error even when no callback is set, since the parser judges success by the counter.
// Text beyond 2047 bytes is cut, and the message lives on this stack frame, so a callback that
// keeps it must copy it.
void qvpack_report(qvpack_reporter* r, const char* format, ...) {
  char msg[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  ++r->errors;
  if (r->fn) r->fn(r->user, msg);
}

// The checks come before the first write, so a rejected assignment leaves the table as it was. The
// first '=' splits: "A=b=c" gives A the value "b=c", and "A=" gives it an empty one.
bool qvpack_defines_add(qvpack_defines* d, const char* assignment) {
  const char* eq = strchr(assignment, '=');
  if (!eq || eq == assignment || d->count >= QVPACK_MAX_DEFINES) return false;
  size_t n = size_t(eq - assignment);
  if (n >= sizeof d->items[0].name || strlen(eq + 1) >= sizeof d->items[0].value) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = assignment[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  qvpack_define* def = nullptr;
  for (int i = 0; i < d->count; ++i)
    if (strlen(d->items[i].name) == n && memcmp(d->items[i].name, assignment, n) == 0) def = &d->items[i];
  // A name already in the table keeps its slot and gets the new value, so the last definition
  // wins.
  if (!def) def = &d->items[d->count++];
  memcpy(def->name, assignment, n);
  def->name[n] = '\0';
  snprintf(def->value, sizeof def->value, "%s", eq + 1);
  return true;
}

// Indexed by the enum value without a range check, so this list must keep the enum's order.
const char* qvpack_kind_name(qvpack_kind kind) {
  static const char* names[] = {"mesh", "texture", "shader", "font", "atlas", "audio", "raw"};
  return names[kind];
}

static bool kind_from_name(const char* s, qvpack_kind* out) {
  for (int k = QVPACK_KIND_MESH; k <= QVPACK_KIND_RAW; ++k) {
    if (strcmp(s, qvpack_kind_name(qvpack_kind(k))) == 0) {
      *out = qvpack_kind(k);
      return true;
    }
  }
  return false;
}

// Why a resource path is unusable, or null.
static const char* path_problem(const char* p) {
  size_t n = strlen(p);
  // 255 bytes plus the terminator just fill the item's path[256].
  if (n > 255) return "longer than 255 bytes";
  if (p[0] == '/') return "must not start with '/'";
  if (p[n - 1] == '/') return "must not end with '/'";
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || c == '/';
    if (!ok) return "only letters, digits, '_', '-', '.' and '/' are allowed";
  }
  const char* comp = p;
  while (*comp) {
    const char* end = strchr(comp, '/');
    size_t len = end ? size_t(end - comp) : strlen(comp);
    if (len == 0) return "has an empty component ('//')";
    if ((len == 1 && comp[0] == '.') || (len == 2 && comp[0] == '.' && comp[1] == '.'))
      return "has a '.' or '..' component";
    if (!end) break;
    comp = end + 1;
  }
  return nullptr;
}

// Replaces every "${NAME}" in `in`; false with a reason on an unknown name.
static bool expand(const char* in, const qvpack_defines* defs, char* out, size_t cap, char* why, size_t why_cap) {
  // Works in a single pass: an inserted value is not scanned again, so "${" inside it stays as it
  // is. With null defs any variable counts as undefined.
  size_t n = 0;
  for (const char* p = in; *p;) {
    if (p[0] == '$' && p[1] == '{') {
      const char* close = strchr(p + 2, '}');
      if (!close) {
        snprintf(why, why_cap, "unterminated '${' in '%s'", in);
        return false;
      }
      size_t len = size_t(close - (p + 2));
      const char* value = nullptr;
      for (int i = 0; defs && i < defs->count && !value; ++i)
        if (strlen(defs->items[i].name) == len && memcmp(defs->items[i].name, p + 2, len) == 0)
          value = defs->items[i].value;
      if (!value) {
        snprintf(why, why_cap, "undefined variable '%.*s' (define it with -D %.*s=VALUE)", int(len), p + 2, int(len),
                 p + 2);
        return false;
      }
      size_t vl = strlen(value);
      // ">=" keeps one byte for the terminator: with cap 512, at most 511 characters fit.
      if (n + vl >= cap) {
        snprintf(why, why_cap, "'%s' is too long once expanded", in);
        return false;
      }
      memcpy(out + n, value, vl);
      n += vl;
      p = close + 1;
      continue;
    }
    if (n + 1 >= cap) {
      snprintf(why, why_cap, "'%s' is too long", in);
      return false;
    }
    out[n++] = *p++;
  }
  out[n] = '\0';
  return true;
}

static qvpack_manifest_item* add_item(qvpack_manifest* m) {
  qvpack_reserve_one(&m->items, m->count, &m->cap, 32u, "qvpack_manifest_parse");
  qvpack_manifest_item* it = &m->items[m->count++];
  memset(it, 0, sizeof *it);
  return it;
}

// Stops at the line's first problem. The item is built in a local and added last, so a bad line
// leaves the manifest unchanged and a later line may use the same path without being called a
// duplicate.
static void parse_line(qvpack_manifest* m, char** tok, int n, int line, const qvpack_defines* defs,
                       qvpack_reporter* rep) {
  const char* file = m->file;
  if (n < 3) {
    qvpack_report(rep, "%s:%d: expected 'RESOURCE-PATH TYPE SOURCE [KEY=VALUE ...]'", file, line);
    return;
  }
  if (const char* why = path_problem(tok[0])) {
    qvpack_report(rep, "%s:%d: bad resource path '%s': %s", file, line, tok[0], why);
    return;
  }
  qvpack_kind kind;
  if (!kind_from_name(tok[1], &kind)) {
    qvpack_report(rep, "%s:%d: unknown type '%s' (mesh, texture, shader, font, atlas, audio, raw)", file, line, tok[1]);
    return;
  }
  const uint64_t id = qv_resource_id(tok[0]);
  // Ids must be unique, not just paths: two different paths with the same id are refused too. The
  // search is linear, so total work grows with the square of the resource count.
  for (uint32_t i = 0; i < m->count; ++i) {
    if (m->items[i].id != id) continue;
    if (strcmp(m->items[i].path, tok[0]) == 0)
      qvpack_report(rep, "%s:%d: duplicate resource '%s' (first on line %d)", file, line, tok[0], m->items[i].line);
    else
      qvpack_report(rep, "%s:%d: resource '%s' has the same id as '%s' on line %d (paths differ only in extension?)",
                    file, line, tok[0], m->items[i].path, m->items[i].line);
    return;
  }
  if (m->count >= QVPACK_MAX_ENTRIES) {
    qvpack_report(rep, "%s:%d: more than %d resources in one pack", file, line, QVPACK_MAX_ENTRIES);
    return;
  }
  if (n - 3 > QVPACK_MANIFEST_MAX_OPTIONS) {
    qvpack_report(rep, "%s:%d: more than %d options", file, line, QVPACK_MANIFEST_MAX_OPTIONS);
    return;
  }
  qvpack_manifest_item item = {};
  item.line = line;
  snprintf(item.path, sizeof item.path, "%s", tok[0]);
  item.id = id;
  item.kind = kind;
  char why[512];
  if (!expand(tok[2], defs, item.source, sizeof item.source, why, sizeof why)) {
    qvpack_report(rep, "%s:%d: %s", file, line, why);
    return;
  }
  for (int i = 3; i < n; ++i) {
    const char* eq = strchr(tok[i], '=');
    if (!eq || eq == tok[i]) {
      qvpack_report(rep, "%s:%d: option '%s' is not KEY=VALUE", file, line, tok[i]);
      return;
    }
    size_t klen = size_t(eq - tok[i]);
    // The next free slot is filled in place but counts only once option_count is raised at the end
    // of the loop body, so the duplicate check compares with earlier options only.
    qvpack_option* o = &item.options[item.option_count];
    if (klen >= sizeof o->key) {
      qvpack_report(rep, "%s:%d: option name '%.*s' too long", file, line, int(klen), tok[i]);
      return;
    }
    memcpy(o->key, tok[i], klen);
    o->key[klen] = '\0';
    for (int j = 0; j < item.option_count; ++j) {
      if (strcmp(item.options[j].key, o->key) == 0) {
        qvpack_report(rep, "%s:%d: option '%s' given twice", file, line, o->key);
        return;
      }
    }
    if (!expand(eq + 1, defs, o->value, sizeof o->value, why, sizeof why)) {
      qvpack_report(rep, "%s:%d: %s", file, line, why);
      return;
    }
    ++item.option_count;
  }
  *add_item(m) = item;
}

bool qvpack_manifest_parse(const char* file, const char* text, size_t size, const qvpack_defines* defs,
                           qvpack_manifest* m, qvpack_reporter* rep) {
  // Clears m without freeing it, so m must not still hold items from an earlier parse. Good lines
  // may be stored even when the result is false, so the items need freeing in both cases.
  memset(m, 0, sizeof *m);
  snprintf(m->file, sizeof m->file, "%s", file);
  snprintf(m->dir, sizeof m->dir, "%s", file);
  char* slash = strrchr(m->dir, '/');
  // "packs/ui.txt" gives "packs", "/ui.txt" keeps its slash and gives "/", and "ui.txt" gives ".".
  if (slash)
    slash[slash == m->dir ? 1 : 0] = '\0';
  else
    snprintf(m->dir, sizeof m->dir, ".");
  // The reporter may already carry errors from other work, so only those added here decide the
  // result.
  const int errors_before = rep->errors;
  qvpack_line_reader rd;
  qvpack_lines_begin(&rd, text, size);
  char line[QVPACK_LINE_CAP];
  bool too_long;
  while (qvpack_lines_next(&rd, line, &too_long)) {
    if (too_long) {
      qvpack_report(rep, "%s:%d: line longer than %d bytes", file, rd.line, QVPACK_LINE_CAP - 1);
      continue;
    }
    if (memchr(line, '"', strlen(line))) {
      qvpack_report(rep, "%s:%d: quotes are not part of the manifest format", file, rd.line);
      continue;
    }
    char* tok[QVPACK_MAX_TOKENS];
    int n = qvpack_split_tokens(line, tok, QVPACK_MAX_TOKENS);
    if (n == 0) continue;
    if (n < 0) {
      qvpack_report(rep, "%s:%d: too many fields", file, rd.line);
      continue;
    }
    parse_line(m, tok, n, rd.line, defs, rep);
  }
  // An empty manifest is reported only if nothing else was, since bad lines also leave count at 0.
  if (rep->errors == errors_before && m->count == 0) qvpack_report(rep, "%s: the manifest lists no resources", file);
  return rep->errors == errors_before;
}

void qvpack_manifest_free(qvpack_manifest* m) {
  free(m->items);
  m->items = nullptr;
  m->count = m->cap = 0;
}

// An option that is not asked for keeps used == false. The returned pointer points into the item
// and lasts only as long as the item does.
const char* qvpack_option_get(qvpack_manifest_item* item, const char* key) {
  for (int i = 0; i < item->option_count; ++i) {
    if (strcmp(item->options[i].key, key) == 0) {
      item->options[i].used = true;
      return item->options[i].value;
    }
  }
  return nullptr;
}

bool qvpack_manifest_source_path(const qvpack_manifest* m, const char* source, char* out, size_t cap) {
  int n = qv_platform_path_is_absolute(source) ? snprintf(out, cap, "%s", source)
                                               : snprintf(out, cap, "%s/%s", m->dir, source);
  // snprintf returns the length it needed, so n >= cap means the path was cut.
  return n > 0 && size_t(n) < cap;
}
