// Rich-text markup: tags, the style stack and the tag set.
#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/ui/rich.h"

#define RICH_WARN(...) \
  do {                 \
    ++p->doc->warnings; \
    qv_log(QV_LOG_WARN, "ui.rich", __VA_ARGS__); \
  } while (0)

// >>tag set
namespace {

int table_find(const qv_rich_tagset_table* t, uint64_t key) {
  for (uint32_t i = 0; i < t->count; ++i) {
    if (t->keys[i] == key) return (int)i;
  }
  return -1;
}

// Slot for `name`: an existing entry is replaced, a 17th stops the program.
uint32_t table_slot(qv_rich_tagset_table* t, const char* name, const char* call) {
  if (!name) qv_fatal(call, "null name");
  uint64_t key = qv_hash64_str(name);
  int found = table_find(t, key);
  if (found >= 0) return (uint32_t)found;
  if (t->count >= QV_RICH_TAGSET_CAP) qv_fatal(call, "tag set table full (16 entries)");
  t->keys[t->count] = key;
  return t->count++;
}

}  // namespace

void qv_rich_tagset_clear(qv_rich_tagset* set) { memset(set, 0, sizeof(*set)); }

void qv_rich_tagset_add_font(qv_rich_tagset* set, const char* name, uint32_t font) {
  set->font_values[table_slot(&set->fonts, name, "qv_rich_tagset_add_font")] = font;
}
void qv_rich_tagset_add_color(qv_rich_tagset* set, const char* name, uint32_t rgba) {
  set->color_values[table_slot(&set->colors, name, "qv_rich_tagset_add_color")] = rgba;
}
void qv_rich_tagset_add_effect(qv_rich_tagset* set, const char* name, qv_rich_effect effect) {
  if (effect.stock > QV_RICH_FX_SWAY || (effect.stock == 0 && !effect.fn))
    qv_fatal("qv_rich_tagset_add_effect", "an effect needs a stock id 1 ... 8 or a function");
  set->effect_values[table_slot(&set->effects, name, "qv_rich_tagset_add_effect")] = effect;
}
void qv_rich_tagset_add_atlas(qv_rich_tagset* set, const char* name, uint32_t atlas) {
  set->atlas_values[table_slot(&set->atlases, name, "qv_rich_tagset_add_atlas")] = atlas;
}
void qv_rich_tagset_add_object(qv_rich_tagset* set, const char* name, qv_rich_object object) {
  set->object_values[table_slot(&set->objects, name, "qv_rich_tagset_add_object")] = object;
}

void qv_rich_tagset_add_stock_effects(qv_rich_tagset* set) {
  static const char* const names[] = {"wave", "shake", "rainbow", "pulse", "reveal", "bounce", "flash", "sway"};
  for (uint8_t i = 0; i < 8; ++i) qv_rich_tagset_add_effect(set, names[i], {(uint8_t)(i + 1), nullptr, nullptr});
}

// >>parser
namespace {

enum TagKind : uint8_t {
  TAG_NONE,
  TAG_B,
  TAG_I,
  TAG_U,
  TAG_S,
  TAG_COLOR,
  TAG_SCALE,
  TAG_FONT,
  TAG_LINK,
  TAG_FX,
  TAG_LAYER,
  TAG_OUTLINE,
  TAG_SHADOW,
  TAG_IMG,
  TAG_OBJ,
};

struct Str {
  const char* p;
  int n;
};

bool str_ieq(Str s, const char* lit) {
  size_t n = strlen(lit);
  if ((size_t)s.n != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s.p[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != lit[i]) return false;
  }
  return true;
}

// A non-empty leading part of `full` ("w" for "width").
bool is_prefix(Str key, const char* full) {
  if (key.n <= 0 || (size_t)key.n > strlen(full)) return false;
  for (int i = 0; i < key.n; ++i) {
    char c = key.p[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != full[i]) return false;
  }
  return true;
}

TagKind tag_kind(Str name) {
  static const struct {
    const char* name;
    TagKind kind;
  } kTags[] = {{"b", TAG_B},         {"i", TAG_I},         {"u", TAG_U},           {"s", TAG_S},
               {"color", TAG_COLOR}, {"scale", TAG_SCALE}, {"font", TAG_FONT},     {"link", TAG_LINK},
               {"fx", TAG_FX},       {"layer", TAG_LAYER}, {"outline", TAG_OUTLINE}, {"shadow", TAG_SHADOW},
               {"img", TAG_IMG},     {"obj", TAG_OBJ}};
  for (const auto& t : kTags) {
    if (str_ieq(name, t.name)) return t.kind;
  }
  return TAG_NONE;
}

struct Parser {
  qv_rich_doc* doc;
  const qv_rich_base_style* base;
  const qv_rich_tagset* tags;
  qv_rich_style styles[QV_RICH_MAX_STYLES];
  uint32_t style_count;
  struct {
    TagKind kind;
    bool pushed;
  } open[QV_RICH_MAX_OPEN];
  uint32_t open_count;
  bool runs_full;
};

const qv_rich_style& top(const Parser* p) { return p->styles[p->style_count - 1]; }

qv_rich_run* new_run(Parser* p, uint8_t kind) {
  if (p->doc->run_count >= QV_RICH_MAX_RUNS) {
    if (!p->runs_full) RICH_WARN("rich markup: more than %u runs -- the rest is dropped", (unsigned)QV_RICH_MAX_RUNS);
    p->runs_full = true;
    return nullptr;
  }
  qv_rich_run* r = &p->doc->runs[p->doc->run_count++];
  memset(r, 0, sizeof(*r));
  r->kind = kind;
  r->style = top(p);
  return r;
}

// 0 valid, 1 invalid, 2 cut off at the end.
int check_utf8(const uint8_t* s, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    uint8_t c = s[i];
    uint32_t need;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      cp = c & 0x07;
    } else {
      return 1;
    }
    for (uint32_t k = 1; k <= need; ++k) {
      if (i + k >= n) return 2;
      if ((s[i + k] & 0xC0) != 0x80) return 1;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return 1;
    i += need + 1;
  }
  return 0;
}

void add_text(Parser* p, uint32_t start, uint32_t end) {
  if (end <= start) return;
  int bad = check_utf8((const uint8_t*)p->doc->text + start, end - start);
  if (bad == 1) {
    RICH_WARN("rich markup: invalid UTF-8 in text -- segment skipped");
    return;
  }
  if (bad == 2) {
    RICH_WARN("rich markup: truncated UTF-8 sequence in text -- segment skipped");
    return;
  }
  qv_rich_run* r = new_run(p, QV_RICH_RUN_TEXT);
  if (!r) return;
  r->start = start;
  r->length = end - start;
}

// >>values
float parse_number(Parser* p, Str v) {
  if (v.n <= 0) {
    RICH_WARN("rich markup: empty numeric value -- using 0");
    return 0.0f;
  }
  int i = 0;
  bool neg = false;
  if (v.p[i] == '+' || v.p[i] == '-') neg = v.p[i++] == '-';
  double value = 0.0, scale = 1.0;
  int digits = 0;
  while (i < v.n && v.p[i] >= '0' && v.p[i] <= '9') {
    value = value * 10.0 + (v.p[i++] - '0');
    ++digits;
  }
  if (i < v.n && v.p[i] == '.') {
    ++i;
    while (i < v.n && v.p[i] >= '0' && v.p[i] <= '9') {
      scale *= 0.1;
      value += (v.p[i++] - '0') * scale;
      ++digits;
    }
  }
  if (digits == 0) {
    RICH_WARN("rich markup: numeric value '%.*s' had no digits -- using 0", v.n, v.p);
    return 0.0f;
  }
  if (i != v.n) {
    RICH_WARN("rich markup: non-numeric value '%.*s' -- using 0", v.n, v.p);
    return 0.0f;
  }
  if (!(value <= QV_RICH_NUMBER_MAX)) {  // also an infinity from hundreds of digits
    RICH_WARN("rich markup: numeric value '%.*s' out of range -- clamped to %g", v.n, v.p,
              (double)(neg ? -QV_RICH_NUMBER_MAX : QV_RICH_NUMBER_MAX));
    value = QV_RICH_NUMBER_MAX;
  }
  return (float)(neg ? -value : value);
}

// `v` within [lo, hi]; outside, the bound with a warning naming the tag
// and the attribute.
float clamp_value(Parser* p, float v, float lo, float hi, const char* tag, Str value) {
  if (v >= lo && v <= hi) return v;
  float c = v < lo ? lo : hi;
  RICH_WARN("rich markup: <%s=%.*s> out of range -- clamped to %g", tag, value.n, value.p, (double)c);
  return c;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" -> opaque packed colour; false (after its warning) otherwise.
bool parse_hex(Parser* p, Str v, uint32_t* out) {
  if (v.n != 7) {
    RICH_WARN("rich markup: <color=#hex> must be #RRGGBB, got '%.*s' -- skipped", v.n, v.p);
    return false;
  }
  uint32_t rgb[3];
  for (int k = 0; k < 3; ++k) {
    int hi = hex_digit(v.p[1 + 2 * k]), lo = hex_digit(v.p[2 + 2 * k]);
    if (hi < 0 || lo < 0) {
      RICH_WARN("rich markup: malformed hex in <color=%.*s> -- skipped", v.n, v.p);
      return false;
    }
    rgb[k] = (uint32_t)(hi * 16 + lo);
  }
  *out = rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFF000000u;
  return true;
}

int lookup(const qv_rich_tagset_table* t, Str name) { return table_find(t, qv_hash64(name.p, (size_t)name.n)); }

// Splits "key=value" attributes separated by spaces; calls `fn` for each token.
template <typename Fn>
void each_attr(Str attrs, Fn fn) {
  int i = 0;
  while (i < attrs.n) {
    while (i < attrs.n && attrs.p[i] == ' ') ++i;
    int t0 = i;
    while (i < attrs.n && attrs.p[i] != ' ') ++i;
    if (i > t0) {
      Str tok = {attrs.p + t0, i - t0};
      int eq = -1;
      for (int k = 0; k < tok.n; ++k) {
        if (tok.p[k] == '=') {
          eq = k;
          break;
        }
      }
      if (eq < 0) {
        fn(tok, Str{nullptr, 0}, false);
      } else {
        fn(Str{tok.p, eq}, Str{tok.p + eq + 1, tok.n - eq - 1}, true);
      }
    }
  }
}

// >>tags
struct TagParts {
  Str name, value, attrs;
  bool has_value;
};

TagParts split_tag(Str body) {
  TagParts t{};
  int i = 0;
  while (i < body.n && body.p[i] != ' ' && body.p[i] != '=') ++i;
  t.name = {body.p, i};
  if (i < body.n && body.p[i] == '=') {
    t.has_value = true;
    int v0 = ++i;
    while (i < body.n && body.p[i] != ' ') ++i;
    t.value = {body.p + v0, i - v0};
  }
  t.attrs = {body.p + i, body.n - i};
  return t;
}

void apply_color_value(Parser* p, qv_rich_style* s, Str v) {
  if (v.n == 0) {
    RICH_WARN("rich markup: <color=> needs a value -- skipped");
    return;
  }
  if (v.p[0] == '#') {
    parse_hex(p, v, &s->color);
    return;
  }
  if (!p->tags) {
    RICH_WARN("rich markup: named <color=%.*s> needs a tagset -- skipped", v.n, v.p);
    return;
  }
  int k = lookup(&p->tags->colors, v);
  if (k < 0) {
    RICH_WARN("rich markup: unknown color name '%.*s' -- skipped", v.n, v.p);
    return;
  }
  s->color = p->tags->color_values[k];
}

void apply_fx(Parser* p, qv_rich_style* s, const TagParts& t) {
  Str v = t.value;
  if (t.has_value && v.n == 0) {
    RICH_WARN("rich markup: <fx=%.*s> empty effect name -- skipped", v.n, v.p);
    return;
  }
  if (!p->tags || v.n == 0) {
    RICH_WARN("rich markup: <fx=%.*s> needs a tagset + name -- skipped", v.n, v.p);
    return;
  }
  int k = lookup(&p->tags->effects, v);
  if (k < 0) {
    RICH_WARN("rich markup: unknown effect name '%.*s' -- skipped", v.n, v.p);
    return;
  }
  const qv_rich_effect& fx = p->tags->effect_values[k];
  s->effect = fx;
  s->has_amp = s->has_speed = false;
  s->amp = s->speed = 0.0f;
  bool custom_warned = false;
  each_attr(t.attrs, [&](Str key, Str value, bool has_eq) {
    if (!has_eq) {
      RICH_WARN("rich markup: <fx=name k=v> param needs key=value, got '%.*s' -- skipped", key.n, key.p);
      return;
    }
    bool amp = is_prefix(key, "amp"), speed = !amp && is_prefix(key, "speed");
    if (!amp && !speed) {
      RICH_WARN("rich markup: <fx=name k=v> unknown param key '%.*s' (use amp|speed) -- skipped", key.n, key.p);
      return;
    }
    if (fx.stock == 0) {
      if (!custom_warned) RICH_WARN("rich markup: <fx=%.*s k=v> params apply to STOCK effects only -- params ignored", v.n, v.p);
      custom_warned = true;
      return;
    }
    float number = clamp_value(p, parse_number(p, value), -QV_RICH_EFFECT_MAX, QV_RICH_EFFECT_MAX,
                               amp ? "fx amp" : "fx speed", value);
    if (amp) {
      s->amp = number;
      s->has_amp = true;
    } else {
      s->speed = number;
      s->has_speed = true;
    }
  });
}

void apply_layer(Parser* p, qv_rich_style* s, Str v) {
  s->layer = QV_RICH_LAYER_AUTO;
  if (v.n == 0) {
    RICH_WARN("rich markup: <layer=> needs a value -- using AUTO");
    return;
  }
  uint32_t value = 0;
  for (int i = 0; i < v.n; ++i) {
    if (v.p[i] < '0' || v.p[i] > '9') {
      RICH_WARN("rich markup: <layer=%.*s> must be a decimal uint -- using AUTO", v.n, v.p);
      return;
    }
    if (value < 100000) value = value * 10 + (uint32_t)(v.p[i] - '0');
  }
  if (value > 254) {
    RICH_WARN("rich markup: <layer=%.*s> exceeds 254 (255 is the AUTO sentinel) -- using AUTO", v.n, v.p);
    return;
  }
  s->layer = (uint8_t)value;
}

void apply_outline_shadow(Parser* p, qv_rich_style* s, Str attrs, bool shadow) {
  each_attr(attrs, [&](Str key, Str value, bool has_eq) {
    if (!has_eq) {
      RICH_WARN("rich markup: <outline/shadow k=v> attr needs key=value, got '%.*s' -- skipped", key.n, key.p);
      return;
    }
    if (!shadow && is_prefix(key, "width")) {
      s->outline_width = clamp_value(p, parse_number(p, value), -QV_RICH_EM_MAX, QV_RICH_EM_MAX, "outline width", value);
    } else if (is_prefix(key, "color")) {
      parse_hex(p, value, shadow ? &s->shadow_color : &s->outline_color);
    } else if (shadow && is_prefix(key, "dx")) {
      s->shadow_dx = clamp_value(p, parse_number(p, value), -QV_RICH_EM_MAX, QV_RICH_EM_MAX, "shadow dx", value);
    } else if (shadow && is_prefix(key, "dy")) {
      s->shadow_dy = clamp_value(p, parse_number(p, value), -QV_RICH_EM_MAX, QV_RICH_EM_MAX, "shadow dy", value);
    } else {
      RICH_WARN("rich markup: <outline/shadow k=v> unknown attr key '%.*s' -- skipped", key.n, key.p);
    }
  });
  if (!shadow && s->outline_color == 0 && s->outline_width > 0.0f) s->outline_color = 0xFF000000u;
  if (shadow && s->shadow_color == 0) s->shadow_color = 0xFF000000u;
}

void image_tag(Parser* p, const TagParts& t);
void object_tag(Parser* p, const TagParts& t);

void open_tag(Parser* p, Str body) {
  TagParts t = split_tag(body);
  TagKind kind = tag_kind(t.name);
  if (kind == TAG_NONE) {
    RICH_WARN("rich markup: unknown tag '%.*s' -- skipped", t.name.n, t.name.p);
    return;
  }
  if (kind == TAG_IMG) {  // forgiving: an image or object without the closing "/"
    image_tag(p, t);
    return;
  }
  if (kind == TAG_OBJ) {
    object_tag(p, t);
    return;
  }
  if (p->open_count >= QV_RICH_MAX_OPEN) {
    RICH_WARN("rich markup: tag nesting too deep (> %u) -- tag '%.*s' skipped", (unsigned)QV_RICH_MAX_OPEN, t.name.n,
              t.name.p);
    return;
  }
  qv_rich_style s = top(p);
  bool push = true;
  switch (kind) {
    case TAG_B: s.flags |= QV_RICH_BOLD; break;
    case TAG_I: s.flags |= QV_RICH_ITALIC; break;
    case TAG_U: s.flags |= QV_RICH_UNDERLINE; break;
    case TAG_S: s.flags |= QV_RICH_STRIKE; break;
    case TAG_COLOR: apply_color_value(p, &s, t.value); break;
    case TAG_SCALE: {
      float v = parse_number(p, t.value);
      if (!(isfinite(v) && v > 0.0f)) {
        RICH_WARN("rich markup: <scale=%.*s> must be finite > 0 -- using 1.0", t.value.n, t.value.p);
        v = 1.0f;
      }
      s.scale *= v;
      if (s.scale < QV_RICH_SCALE_MIN || s.scale > QV_RICH_SCALE_MAX) {
        float c = s.scale < QV_RICH_SCALE_MIN ? QV_RICH_SCALE_MIN : QV_RICH_SCALE_MAX;
        RICH_WARN("rich markup: <scale=%.*s> makes the size scale %g -- size scale clamped to %g", t.value.n,
                  t.value.p, (double)s.scale, (double)c);
        s.scale = c;
      }
      break;
    }
    case TAG_FONT: {
      if (!p->tags || t.value.n == 0) {
        RICH_WARN("rich markup: <font=%.*s> needs a tagset + name -- skipped", t.value.n, t.value.p);
        push = false;
        break;
      }
      int k = lookup(&p->tags->fonts, t.value);
      if (k < 0) {
        RICH_WARN("rich markup: unknown font name '%.*s' -- skipped", t.value.n, t.value.p);
        push = false;
        break;
      }
      s.font = p->tags->font_values[k];
      break;
    }
    case TAG_LINK: {
      if (top(p).link != 0) {
        RICH_WARN("rich markup: nested <link=%.*s> is not allowed -- skipped", t.value.n, t.value.p);
        push = false;
        break;
      }
      if (t.value.n == 0) {
        RICH_WARN("rich markup: <link=> needs an id -- skipped");
        push = false;
        break;
      }
      uint32_t id = qv_hash32(t.value.p, (size_t)t.value.n);
      if (id == 0) {
        RICH_WARN("rich markup: <link=%.*s> hashed to 0 (the none sentinel) -- skipped", t.value.n, t.value.p);
        push = false;
        break;
      }
      s.link = id;
      break;
    }
    case TAG_FX: apply_fx(p, &s, t); break;
    case TAG_LAYER: apply_layer(p, &s, t.value); break;
    case TAG_OUTLINE: apply_outline_shadow(p, &s, t.attrs, false); break;
    case TAG_SHADOW: apply_outline_shadow(p, &s, t.attrs, true); break;
    default: break;
  }
  // A tag whose value failed still opens, so that its close tag matches.
  p->open[p->open_count].kind = kind;
  p->open[p->open_count].pushed = push;
  ++p->open_count;
  if (push) p->styles[p->style_count++] = s;
}

void pop_open(Parser* p) {
  --p->open_count;
  if (p->open[p->open_count].pushed) --p->style_count;
}

void close_tag(Parser* p, Str name) {
  TagKind kind = tag_kind(name);
  if (kind == TAG_NONE || kind == TAG_IMG || kind == TAG_OBJ) {
    RICH_WARN("rich markup: unknown close tag '</%.*s>' -- skipped", name.n, name.p);
    return;
  }
  if (p->open_count == 0) {
    RICH_WARN("rich markup: close tag '</%.*s>' with no open -- skipped", name.n, name.p);
    return;
  }
  if (p->open[p->open_count - 1].kind != kind) {
    RICH_WARN("rich markup: mismatched close '</%.*s>' -- closing the open tag instead", name.n, name.p);
  }
  pop_open(p);
}

void image_tag(Parser* p, const TagParts& t) {
  Str v = t.value;
  if (!t.has_value || v.n == 0) {
    Str a = t.attrs;
    while (a.n > 0 && a.p[0] == ' ') a = {a.p + 1, a.n - 1};
    if (a.n > 0 && !t.has_value) {
      RICH_WARN("rich markup: <img=%.*s/> needs a region before any attrs -- skipped", a.n, a.p);
    } else {
      RICH_WARN("rich markup: <img=...> needs a region -- skipped");
    }
    return;
  }
  uint32_t atlas = 0;
  Str region = v;
  int colon = -1;
  for (int i = 0; i < v.n; ++i) {
    if (v.p[i] == ':') {
      colon = i;
      break;
    }
  }
  if (colon >= 0) {
    Str alias = {v.p, colon};
    region = {v.p + colon + 1, v.n - colon - 1};
    if (!p->tags) {
      RICH_WARN("rich markup: <img=%.*s/> alias needs a tagset -- skipped", v.n, v.p);
      return;
    }
    if (region.n == 0) {
      RICH_WARN("rich markup: <img=%.*s/> has an empty region after the alias -- skipped", v.n, v.p);
      return;
    }
    int k = lookup(&p->tags->atlases, alias);
    if (k < 0) {
      RICH_WARN("rich markup: unknown <img> atlas alias '%.*s' -- skipped", alias.n, alias.p);
      return;
    }
    atlas = p->tags->atlas_values[k];
  } else {
    if (p->base->default_atlas == 0) {
      RICH_WARN("rich markup: <img=%.*s/> needs a base style (no default_atlas) -- skipped", v.n, v.p);
      return;
    }
    atlas = p->base->default_atlas;
  }
  float scale = 1.0f, oy = 0.0f;
  uint8_t valign = QV_RICH_VALIGN_BASELINE;
  each_attr(t.attrs, [&](Str key, Str value, bool has_eq) {
    if (!has_eq) {
      RICH_WARN("rich markup: <img k=v> attr needs key=value, got '%.*s' -- skipped", key.n, key.p);
      return;
    }
    if (is_prefix(key, "scale")) {
      float s = parse_number(p, value);
      if (!(isfinite(s) && s > 0.0f)) {
        RICH_WARN("rich markup: <img=%.*s/> scale must be finite > 0 -- using 1.0", v.n, v.p);
        s = 1.0f;
      }
      scale = clamp_value(p, s, QV_RICH_SCALE_MIN, QV_RICH_SCALE_MAX, "img scale", value);
    } else if (is_prefix(key, "oy")) {
      oy = parse_number(p, value);
    } else if (is_prefix(key, "valign")) {
      static const char* const names[] = {"baseline", "middle", "top", "bottom"};
      bool ok = false;
      for (uint8_t k = 0; k < 4; ++k) {
        if (str_ieq(value, names[k])) {
          valign = k;
          ok = true;
        }
      }
      if (!ok) RICH_WARN("rich markup: <img valign=%.*s> must be baseline|middle|top|bottom -- kept default", value.n, value.p);
    } else {
      RICH_WARN("rich markup: <img k=v> unknown attr key '%.*s' (use scale|oy|valign) -- skipped", key.n, key.p);
    }
  });
  qv_rich_run* r = new_run(p, QV_RICH_RUN_IMAGE);
  if (!r) return;
  r->atlas = atlas;
  r->region = qv_hash64(region.p, (size_t)region.n);
  r->image_scale = scale;
  r->image_oy = oy;
  r->valign = valign;
}

void object_tag(Parser* p, const TagParts& t) {
  Str v = t.value;
  if (v.n == 0) {
    RICH_WARN("rich markup: <obj/> needs a name -- skipped");
    return;
  }
  if (!p->tags) {
    RICH_WARN("rich markup: <obj=%.*s/> needs a tagset -- skipped", v.n, v.p);
    return;
  }
  int k = lookup(&p->tags->objects, v);
  if (k < 0) {
    RICH_WARN("rich markup: unknown <obj=%.*s/> -- skipped", v.n, v.p);
    return;
  }
  qv_rich_run* r = new_run(p, QV_RICH_RUN_OBJECT);
  if (r) r->object = p->tags->object_values[k];
}

void self_closing(Parser* p, Str body) {
  TagParts t = split_tag(body);
  TagKind kind = tag_kind(t.name);
  if (kind == TAG_IMG) {
    image_tag(p, t);
  } else if (kind == TAG_OBJ) {
    object_tag(p, t);
  } else {
    RICH_WARN("rich markup: only <img=.../> or <obj=.../> self-close, got '%.*s' -- skipped", body.n, body.p);
  }
}

}  // namespace

void qv_rich_parse(const char* text, uint32_t length, const qv_rich_base_style* base, const qv_rich_tagset* tags,
                   qv_rich_doc* doc) {
  doc->text = text;
  doc->length = text ? length : 0;
  doc->run_count = 0;
  doc->warnings = 0;
  static Parser parser;  // main thread only; keeps 3 KiB of stacks off the call stack
  Parser* p = &parser;
  p->doc = doc;
  p->base = base;
  p->tags = tags;
  p->style_count = 1;
  p->open_count = 0;
  p->runs_full = false;
  qv_rich_style& s0 = p->styles[0];
  memset(&s0, 0, sizeof(s0));
  s0.color = base->color;
  s0.scale = 1.0f;
  s0.layer = QV_RICH_LAYER_AUTO;
  uint32_t seg = 0, i = 0, n = doc->length;
  while (i < n) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    add_text(p, seg, i);
    uint32_t close = i + 1;
    while (close < n && text[close] != '>') ++close;
    if (close >= n) {
      RICH_WARN("rich markup: unterminated tag (no '>') -- truncated");
      seg = i = n;
      break;
    }
    Str body = {text + i + 1, (int)(close - i - 1)};
    if (body.n == 0) {
      RICH_WARN("rich markup: empty tag <> -- skipped");
    } else if (body.p[0] == '/') {
      close_tag(p, {body.p + 1, body.n - 1});
    } else if (body.p[body.n - 1] == '/') {
      self_closing(p, {body.p, body.n - 1});
    } else {
      open_tag(p, body);
    }
    seg = i = close + 1;
  }
  add_text(p, seg, n);
  if (p->open_count) RICH_WARN("rich markup: %u unclosed tag(s) at end of string -- ignored", p->open_count);
}

uint32_t qv_rich_run_font(const qv_rich_run* run, const qv_rich_base_style* base) {
  return run->style.font ? run->style.font : base->font;
}

float qv_rich_run_size(const qv_rich_run* run, const qv_rich_base_style* base) { return base->size * run->style.scale; }
