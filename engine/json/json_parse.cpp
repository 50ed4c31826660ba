// qv_json: the reader. One pass over the text with an explicit stack of open
// containers (no recursion); strings are unescaped and checked as UTF-8
// straight into the arena.
#include <charconv>
#include <string.h>
#include <system_error>

#include "engine/json/json_local.h"

namespace {

// >>character classes
inline bool is_space(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Powers of ten a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const uint64_t kExactMantissa = (uint64_t)1 << 53;

struct Parser {
  const uint8_t* begin;
  const uint8_t* p;
  const uint8_t* end;
  qv_json_arena* arena;
  const char* reason;
  const uint8_t* fault;
};

bool fail(Parser* ps, const uint8_t* at, const char* reason) {
  ps->fault = at;
  ps->reason = reason;
  return false;
}

void skip_space(Parser* ps) {
  while (ps->p < ps->end && is_space(*ps->p)) ++ps->p;
}

// >>strings
int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits after "\u" at `at`; -1 when they are not.
int read_hex4(const Parser* ps, const uint8_t* at) {
  if (ps->end - at < 4) return -1;
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hex_value(at[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

size_t utf8_encode(uint32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = (uint8_t)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (uint8_t)(0xC0 | (cp >> 6));
    out[1] = (uint8_t)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (uint8_t)(0xE0 | (cp >> 12));
    out[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (uint8_t)(0xF0 | (cp >> 18));
  out[1] = (uint8_t)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (uint8_t)(0x80 | (cp & 0x3F));
  return 4;
}

// The string whose opening quote is at ps->p, unescaped into the free end of
// the arena (nothing else allocates meanwhile) and zero-terminated.
bool parse_string(Parser* ps, const char** text, uint32_t* len) {
  const uint8_t* p = ps->p + 1;
  const uint8_t* end = ps->end;
  qv_json_arena* a = ps->arena;
  uint8_t* out = a->base + a->used;
  size_t room = a->capacity - a->used;
  size_t n = 0;
  for (;;) {
    const uint8_t* run = p;
    p = qv_json_skip_plain(p, end);
    size_t run_len = (size_t)(p - run);
    if (run_len) {
      if (run_len >= room - n) return fail(ps, run, "arena full");
      memcpy(out + n, run, run_len);
      n += run_len;
    }
    if (p == end) return fail(ps, end, "unexpected end of text");
    uint8_t c = *p;
    if (c == '"') {
      ++p;
      break;
    }
    if (c < 0x20) return fail(ps, p, "control character in string");
    uint8_t bytes[4];
    size_t count = 0;
    if (c == '\\') {
      if (end - p < 2) return fail(ps, end, "unexpected end of text");
      switch (p[1]) {
        case '"': bytes[0] = '"'; break;
        case '\\': bytes[0] = '\\'; break;
        case '/': bytes[0] = '/'; break;
        case 'b': bytes[0] = '\b'; break;
        case 'f': bytes[0] = '\f'; break;
        case 'n': bytes[0] = '\n'; break;
        case 'r': bytes[0] = '\r'; break;
        case 't': bytes[0] = '\t'; break;
        case 'u': {
          int cp = read_hex4(ps, p + 2);
          if (cp < 0) return fail(ps, p, "invalid \\u escape");
          const uint8_t* escape = p;
          p += 6;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(ps, escape, "lone surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            int low = end - p >= 2 && p[0] == '\\' && p[1] == 'u' ? read_hex4(ps, p + 2) : -1;
            if (low < 0xDC00 || low > 0xDFFF) return fail(ps, escape, "lone surrogate");
            p += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          count = utf8_encode((uint32_t)cp, bytes);
          break;
        }
        default:
          return fail(ps, p, "invalid escape");
      }
      if (count == 0) {
        count = 1;
        p += 2;
      }
    } else {
      count = qv_json_utf8_length(p, end);
      if (count == 0) return fail(ps, p, "invalid UTF-8");
      memcpy(bytes, p, count);
      p += count;
    }
    if (count >= room - n) return fail(ps, p, "arena full");
    memcpy(out + n, bytes, count);
    n += count;
  }
  if (n > QV_JSON_MAX_STRING - 1) return fail(ps, ps->p, "string too long");
  if (n >= room) return fail(ps, ps->p, "arena full");
  out[n] = '\0';
  size_t taken = qv_json_text_bytes(n);
  if (taken > room) return fail(ps, ps->p, "arena full");
  a->used += taken;
  *text = (const char*)out;
  *len = (uint32_t)n;
  ps->p = p;
  return true;
}

// >>numbers
// Overflow or underflow, told apart by the decimal exponent of the first
// significant digit: only a number of magnitude >= 1 can overflow.
bool magnitude_at_least_one(const uint8_t* start, const uint8_t* end) {
  const uint8_t* p = start;
  if (*p == '-') ++p;
  long long int_digits = 0, first = -1, position = 0;
  for (; p < end && is_digit(*p); ++p, ++position) {
    if (first < 0 && *p != '0') first = position;
    ++int_digits;
  }
  long long exponent = 0;
  if (first >= 0) {
    exponent = int_digits - 1 - first;
  } else if (p < end && *p == '.') {
    long long j = 0;
    for (++p; p < end && is_digit(*p); ++p, ++j)
      if (first < 0 && *p != '0') first = j;
    exponent = first >= 0 ? -(first + 1) : 0;
  }
  while (p < end && *p != 'e' && *p != 'E') ++p;
  if (p < end) {
    ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    long long e = 0;
    for (; p < end && is_digit(*p); ++p)
      if (e < 100000000) e = e * 10 + (*p - '0');
    exponent += neg ? -e : e;
  }
  return exponent >= 0;
}

bool parse_number(Parser* ps, qv_json_value* v) {
  const uint8_t* start = ps->p;
  const uint8_t* p = start;
  const uint8_t* end = ps->end;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  if (p == end || !is_digit(*p)) return fail(ps, p, "invalid number");
  uint64_t mantissa = 0;
  int digits = 0;  // significant digits gathered in `mantissa` (at most 19)
  bool exact = true;  // `mantissa` holds every digit
  if (*p == '0') {
    ++p;
    if (p < end && is_digit(*p)) return fail(ps, p, "leading zero");
  } else {
    for (; p < end && is_digit(*p); ++p) {
      if (digits < 19) mantissa = mantissa * 10 + (uint64_t)(*p - '0');
      else exact = false;
      if (digits < 20) ++digits;
    }
  }
  bool integer = true;
  int exp10 = 0;  // the decimal point's shift of `mantissa`
  if (p < end && *p == '.') {
    integer = false;
    ++p;
    if (p == end || !is_digit(*p)) return fail(ps, p, "invalid number");
    for (; p < end && is_digit(*p); ++p) {
      if (digits == 0 && *p == '0') {
        if (exp10 > -1000000) --exp10;  // leading zeros of the fraction are not significant
        continue;
      }
      if (digits < 19) {
        mantissa = mantissa * 10 + (uint64_t)(*p - '0');
        --exp10;
      } else {
        exact = false;
      }
      if (digits < 20) ++digits;
    }
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    bool eneg = false;
    if (p < end && (*p == '+' || *p == '-')) eneg = *p++ == '-';
    if (p == end || !is_digit(*p)) return fail(ps, p, "invalid number");
    int e = 0;
    for (; p < end && is_digit(*p); ++p)
      if (e < 100000) e = e * 10 + (*p - '0');
    exp10 += eneg ? -e : e;
  }
  ps->p = p;
  v->type = QV_JSON_NUMBER;
  // "-0" stays the double -0.0: an exact integer would lose its sign.
  if (integer && exact && !(neg && mantissa == 0) &&
      (neg ? mantissa <= (uint64_t)INT64_MAX + 1 : mantissa <= (uint64_t)INT64_MAX)) {
    int64_t i = neg ? (int64_t)(0 - mantissa) : (int64_t)mantissa;
    v->as.num.i = i;
    v->as.num.d = (double)i;
    v->flags |= QV_JSON_FLAG_EXACT_INT;
    return true;
  }
  // Both factors exact, so one correctly rounded operation gives the value.
  if (exact && mantissa <= kExactMantissa && exp10 >= -22 && exp10 <= 22) {
    double d = (double)mantissa;
    d = exp10 < 0 ? d / kPow10[-exp10] : d * kPow10[exp10];
    v->as.num.d = neg ? -d : d;
    return true;
  }
  double d = 0.0;
  std::from_chars_result r = std::from_chars((const char*)start, (const char*)p, d, std::chars_format::general);
  if (r.ptr != (const char*)p) return fail(ps, start, "invalid number");
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(start, p)) return fail(ps, start, "number out of range");
    d = neg ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return fail(ps, start, "invalid number");
  }
  v->as.num.d = d;
  return true;
}

// >>values
bool parse_literal(Parser* ps, const char* word, size_t n) {
  if ((size_t)(ps->end - ps->p) < n || memcmp(ps->p, word, n) != 0) return fail(ps, ps->p, "unexpected character");
  ps->p += n;
  return true;
}

// A scalar, or a new empty container, at ps->p.
qv_json_value* parse_scalar_or_open(Parser* ps) {
  uint8_t c = *ps->p;
  qv_json_value* v = qv_json_new_node(ps->arena, QV_JSON_NULL);
  if (!v) {
    fail(ps, ps->p, "arena full");
    return nullptr;
  }
  bool ok = true;
  switch (c) {
    case '{':
      v->type = QV_JSON_OBJECT;
      ++ps->p;
      break;
    case '[':
      v->type = QV_JSON_ARRAY;
      ++ps->p;
      break;
    case '"':
      v->type = QV_JSON_STRING;
      ok = parse_string(ps, &v->as.str.text, &v->as.str.len);
      break;
    case 't':
      v->type = QV_JSON_BOOL;
      v->as.boolean = true;
      ok = parse_literal(ps, "true", 4);
      break;
    case 'f':
      v->type = QV_JSON_BOOL;
      ok = parse_literal(ps, "false", 5);
      break;
    case 'n':
      ok = parse_literal(ps, "null", 4);
      break;
    default:
      if (c == '-' || is_digit(c)) ok = parse_number(ps, v);
      else ok = fail(ps, ps->p, "unexpected character");
      break;
  }
  return ok ? v : nullptr;
}

bool fail_at_end_or(Parser* ps, const char* reason) {
  return fail(ps, ps->p, ps->p == ps->end ? "unexpected end of text" : reason);
}

// A member's key and colon at ps->p, whitespace skipped on both sides.
bool parse_key(Parser* ps, const char** key, uint32_t* key_len) {
  skip_space(ps);
  if (ps->p == ps->end || *ps->p != '"') return fail_at_end_or(ps, "expected a key");
  if (!parse_string(ps, key, key_len)) return false;
  skip_space(ps);
  if (ps->p == ps->end || *ps->p != ':') return fail_at_end_or(ps, "expected ':'");
  ++ps->p;
  skip_space(ps);
  return true;
}

qv_json_value* parse_text(Parser* ps) {
  qv_json_value* stack[QV_JSON_MAX_DEPTH];
  int depth = 0;
  qv_json_value* root = nullptr;
  const char* key = nullptr;
  uint32_t key_len = 0;
  bool member_due = false;  // inside an object: a key comes before the value
  skip_space(ps);
  if (ps->p == ps->end) {
    fail(ps, ps->p, "empty text");
    return nullptr;
  }
  for (;;) {
    if (member_due && !parse_key(ps, &key, &key_len)) return nullptr;
    if (ps->p == ps->end) {
      fail(ps, ps->p, "unexpected end of text");
      return nullptr;
    }
    const uint8_t* at = ps->p;
    qv_json_value* v = parse_scalar_or_open(ps);
    if (!v) return nullptr;
    if (depth == 0) {
      root = v;
    } else {
      v->key = member_due ? key : nullptr;
      v->key_len = member_due ? key_len : 0;
      qv_json_link_last(stack[depth - 1], v);
    }
    if (v->type == QV_JSON_ARRAY || v->type == QV_JSON_OBJECT) {
      if (depth == QV_JSON_MAX_DEPTH) {
        fail(ps, at, "nesting too deep");
        return nullptr;
      }
      skip_space(ps);
      uint8_t close = v->type == QV_JSON_ARRAY ? ']' : '}';
      if (ps->p == ps->end || *ps->p != close) {
        stack[depth++] = v;
        member_due = v->type == QV_JSON_OBJECT;
        continue;
      }
      ++ps->p;  // empty: the value is complete
    }
    // A value is complete: close what ends here, then the next item.
    for (;;) {
      if (depth == 0) return root;
      skip_space(ps);
      qv_json_value* top = stack[depth - 1];
      bool array = top->type == QV_JSON_ARRAY;
      if (ps->p < ps->end && *ps->p == (array ? ']' : '}')) {
        ++ps->p;
        --depth;
        continue;
      }
      if (ps->p == ps->end || *ps->p != ',') {
        fail_at_end_or(ps, array ? "expected ',' or ']'" : "expected ',' or '}'");
        return nullptr;
      }
      ++ps->p;
      skip_space(ps);
      member_due = !array;
      break;
    }
  }
}

}  // namespace

qv_json_value* qv_json_parse(qv_json_arena* arena, const char* text, size_t len, qv_json_error* error) {
  qv_json_error scratch;
  if (!error) error = &scratch;
  error->offset = 0;
  error->reason = nullptr;
  if (!text && len) {
    error->reason = "text is null";
    return nullptr;
  }
  Parser ps;
  ps.begin = (const uint8_t*)(text ? text : "");
  ps.p = ps.begin;
  ps.end = ps.begin + len;
  ps.arena = arena;
  ps.reason = nullptr;
  ps.fault = ps.begin;
  if (len >= 3 && ps.p[0] == 0xEF && ps.p[1] == 0xBB && ps.p[2] == 0xBF) ps.p += 3;  // byte order mark
  size_t mark = arena->used;
  qv_json_value* root = parse_text(&ps);
  if (root) {
    skip_space(&ps);
    if (ps.p != ps.end) {
      fail(&ps, ps.p, "trailing characters");
      root = nullptr;
    }
  }
  if (!root) {
    arena->used = mark;
    error->offset = (size_t)(ps.fault - ps.begin);
    error->reason = ps.reason ? ps.reason : "invalid text";
  }
  return root;
}
