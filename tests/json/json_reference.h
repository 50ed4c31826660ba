// Our reader beside cJSON, the reference the stored files were read with:
// the same bytes through both, the accept/refuse decisions and the trees
// compared. Linux only (Debian's libcjson); used by the reference test and
// the differential fuzz target.
//
// Where the two may differ, on purpose (RFC 8259 refuses what cJSON takes):
//   - bytes that are not UTF-8 inside strings (cJSON copies any byte);
//   - control characters inside strings, and any byte up to 0x20 between
//     tokens (cJSON takes them all as whitespace, a zero byte included);
//   - leading zeros ("01"), a point without digits after it ("1.", "1.e5")
//     or before it after a minus ("-.5"), which strtod takes;
//   - a \u escape with a non-hex digit (cJSON reads it as U+0000);
//   - numbers too large for a double (cJSON keeps an infinity);
//   - nesting deeper than QV_JSON_MAX_DEPTH (cJSON allows 1000 levels).
// Nothing the other way: a text cJSON refuses, we refuse. When both take a
// text, the trees must be equal:
// the same kinds, members in the same order under the same keys, numbers
// with the same bits, strings with the same bytes (cJSON's strings and keys
// end at a \u0000, so ours are compared up to their first zero byte).
#pragma once

#include <cjson/cJSON.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/json/json.h"

namespace json_reference {

enum Verdict {
  kAgree = 0,    // both refuse, or both accept and the trees are equal
  kAllowed = 1,  // one of the differences listed above
  kDiffer = 2,   // a fault in one of the two
};

struct Outcome {
  Verdict verdict;
  std::string detail;
};

// >>what cJSON takes that the grammar does not
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Our refusal at `e.offset` is one cJSON is lenient about.
inline bool lenient_refusal(const uint8_t* data, size_t size, const qv_json_error& e, const cJSON* theirs) {
  uint8_t at = e.offset < size ? data[e.offset] : 0;
  uint8_t before = e.offset > 0 && e.offset <= size ? data[e.offset - 1] : 0;
  std::string reason = e.reason ? e.reason : "";
  if (reason == "invalid UTF-8" || reason == "control character in string" || reason == "leading zero" ||
      reason == "invalid \\u escape" || reason == "nesting too deep")
    return true;
  if (reason == "number out of range") {
    // cJSON kept an infinity somewhere.
    std::vector<const cJSON*> stack{theirs};
    while (!stack.empty()) {
      const cJSON* v = stack.back();
      stack.pop_back();
      if (cJSON_IsNumber(v) && !isfinite(v->valuedouble)) return true;
      for (const cJSON* c = v->child; c; c = c->next) stack.push_back(c);
    }
    return false;
  }
  if (reason == "invalid number") return before == '.' || (before == '-' && at == '.');
  // Any other refusal at a byte cJSON skips as whitespace.
  return e.offset < size && at <= 0x20 && at != ' ' && at != '\t' && at != '\n' && at != '\r';
}

// >>trees
inline bool same_text(const char* ours, size_t len, const char* theirs) {
  const void* zero = memchr(ours, '\0', len);
  size_t n = zero ? (size_t)((const char*)zero - ours) : len;
  return theirs && strlen(theirs) == n && memcmp(ours, theirs, n) == 0;
}

inline bool same_tree(const qv_json_value* a, const cJSON* b, std::string* where) {
  switch (qv_json_type_of(a)) {
    case QV_JSON_NULL:
      if (cJSON_IsNull(b)) return true;
      break;
    case QV_JSON_BOOL:
      if (cJSON_IsBool(b) && qv_json_is_true(a) == (bool)cJSON_IsTrue(b)) return true;
      break;
    case QV_JSON_NUMBER: {
      double x = qv_json_number(a), y = cJSON_IsNumber(b) ? b->valuedouble : NAN;
      if (cJSON_IsNumber(b) && memcmp(&x, &y, sizeof x) == 0) return true;
      break;
    }
    case QV_JSON_STRING:
      if (cJSON_IsString(b) && same_text(qv_json_string(a), qv_json_string_len(a), b->valuestring)) return true;
      break;
    case QV_JSON_ARRAY:
    case QV_JSON_OBJECT: {
      bool object = qv_json_is_object(a);
      if (object ? !cJSON_IsObject(b) : !cJSON_IsArray(b)) break;
      const cJSON* c = b->child;
      int index = 0;
      for (const qv_json_value* m = qv_json_first(a); m; m = qv_json_next(m), c = c->next, ++index) {
        if (!c) {
          *where += "/[" + std::to_string(index) + "] missing in cJSON";
          return false;
        }
        if (object && !same_text(qv_json_key(m), qv_json_key_len(m), c->string)) {
          *where += "/[" + std::to_string(index) + "] key";
          return false;
        }
        if (!same_tree(m, c, where)) {
          *where = "/[" + std::to_string(index) + "]" + *where;
          return false;
        }
      }
      if (!c) return true;
      *where += "/[" + std::to_string(index) + "] only in cJSON";
      return false;
    }
  }
  *where += " (values differ)";
  return false;
}

// >>the comparison
inline Outcome compare(const uint8_t* data, size_t size) {
  qv_json_doc ours;
  qv_json_doc_parse(&ours, (const char*)data, size, 0);
  // cJSON as the save reader called it: the terminator counts, so that
  // nothing but its whitespace may follow the value.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const char* end = nullptr;
  cJSON* theirs = cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, 1);
  Outcome out = {kAgree, ""};
  if (ours.root && theirs) {
    std::string where;
    if (!same_tree(ours.root, theirs, &where)) out = {kDiffer, "trees differ at " + where};
  } else if (ours.root && !theirs) {
    out = {kDiffer, "only ours accepts"};
  } else if (!ours.root && theirs) {
    std::string why = std::string(ours.error.reason ? ours.error.reason : "?") + " at byte " +
                      std::to_string(ours.error.offset);
    out = lenient_refusal(data, size, ours.error, theirs) ? Outcome{kAllowed, why}
                                                         : Outcome{kDiffer, "only cJSON accepts; ours: " + why};
  }
  cJSON_Delete(theirs);
  qv_json_doc_release(&ours);
  return out;
}

}  // namespace json_reference
