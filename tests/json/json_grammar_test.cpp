// The reader against the JSON grammar: a table of texts with what each must
// give (the tree, written back compactly) or the reason and byte offset of
// its refusal.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/json/json.h"
#include "tests/json/json_text.h"

namespace {

struct GrammarCase {
  const char* what;
  std::string text;
  const char* tree;    // the compact writing of the tree, or null when refused
  const char* reason;  // the refusal
  size_t offset;
};

std::string nested(int depth) { return std::string((size_t)depth, '[') + std::string((size_t)depth, ']'); }

const std::vector<GrammarCase>& grammar_cases() {
  static const std::vector<GrammarCase> cases = {
      // >>values and whitespace
      {"literals", "[true,false,null]", "[true,false,null]", nullptr, 0},
      {"every whitespace byte", " \t\n\r{ \t\n\r\"a\" \t\n\r: \t\n\r1 \t\n\r, \"b\":[ ]\n}\r\n", R"({"a":1,"b":[]})",
       nullptr, 0},
      {"a scalar alone", " 7 ", "7", nullptr, 0},
      {"empty containers", R"({"a":{},"b":[]})", R"({"a":{},"b":[]})", nullptr, 0},
      {"byte order mark", "\xEF\xBB\xBF{}", "{}", nullptr, 0},
      {"form feed is not whitespace", "\f{}", nullptr, "unexpected character", 0},
      {"vertical tab is not whitespace", "[1,\v2]", nullptr, "unexpected character", 3},
      {"byte order mark inside", "[\xEF\xBB\xBF]", nullptr, "unexpected character", 1},
      {"misspelt literal", "[tru]", nullptr, "unexpected character", 1},
      {"literal in capitals", "True", nullptr, "unexpected character", 0},
      // >>empty and trailing
      {"empty text", "", nullptr, "empty text", 0},
      {"only whitespace", " \n\t ", nullptr, "empty text", 4},
      {"only a byte order mark", "\xEF\xBB\xBF", nullptr, "empty text", 3},
      {"trailing garbage", "{} x", nullptr, "trailing characters", 3},
      {"two values", "1 2", nullptr, "trailing characters", 2},
      {"a closing brace too many", "{}}", nullptr, "trailing characters", 2},
      {"a zero byte after the value", std::string("{}\0", 3), nullptr, "trailing characters", 2},
      {"a literal run on", "truex", nullptr, "trailing characters", 4},
      // >>structure
      {"trailing comma in an array", "[1,]", nullptr, "unexpected character", 3},
      {"trailing comma in an object", R"({"a":1,})", nullptr, "expected a key", 7},
      {"leading comma", "[,1]", nullptr, "unexpected character", 1},
      {"missing comma", "[1 2]", nullptr, "expected ',' or ']'", 3},
      {"missing colon", R"({"a" 1})", nullptr, "expected ':'", 5},
      {"missing value", R"({"a":})", nullptr, "unexpected character", 5},
      {"a number as key", R"({1:2})", nullptr, "expected a key", 1},
      {"unclosed array", "[1,2", nullptr, "unexpected end of text", 4},
      {"unclosed object", R"({"a":1)", nullptr, "unexpected end of text", 6},
      {"mismatched close", "[1}", nullptr, "expected ',' or ']'", 2},
      {"unterminated string", R"(["abc)", nullptr, "unexpected end of text", 5},
      // >>duplicate keys: all kept in order (lookups take the first)
      {"duplicate keys", R"({"a":1,"b":2,"a":3})", R"({"a":1,"b":2,"a":3})", nullptr, 0},
      // >>strings and escapes
      {"every short escape", R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\/\b\f\n\r\t"])", nullptr, 0},
      {"\\u escapes in both cases", R"(["\u00e9\u00C9\u20AC"])", "[\"\xC3\xA9\xC3\x89\xE2\x82\xAC\"]", nullptr, 0},
      {"\\u0000 is kept", R"(["a\u0000b"])", R"(["a\u0000b"])", nullptr, 0},
      {"control escapes are written as \\u00xx", R"(["\u0001\u001f"])", R"(["\u0001\u001f"])", nullptr, 0},
      {"unknown escape", R"(["\x"])", nullptr, "invalid escape", 2},
      {"escaped single quote", R"(["\'"])", nullptr, "invalid escape", 2},
      {"short \\u escape", R"(["\u12"])", nullptr, "invalid \\u escape", 2},
      {"\\u with a bad digit", R"(["\u12G4"])", nullptr, "invalid \\u escape", 2},
      {"backslash at the end", "[\"\\", nullptr, "unexpected end of text", 3},
      {"raw line feed in a string", "[\"a\nb\"]", nullptr, "control character in string", 3},
      {"raw tab in a string", "[\"\t\"]", nullptr, "control character in string", 2},
      {"raw 0x1f in a string", "[\"\x1f\"]", nullptr, "control character in string", 2},
      {"raw DEL in a string", "[\"\x7f\"]", "[\"\x7f\"]", nullptr, 0},
      {"control character in a key", "{\"\x01\":1}", nullptr, "control character in string", 2},
      // >>surrogates
      {"surrogate pair", R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]", nullptr, 0},
      {"surrogate pair in capitals", R"(["\uD83D\uDE00"])", "[\"\xF0\x9F\x98\x80\"]", nullptr, 0},
      {"highest code point", R"(["\udbff\udfff"])", "[\"\xF4\x8F\xBF\xBF\"]", nullptr, 0},
      {"lone high surrogate", R"(["\ud83d"])", nullptr, "lone surrogate", 2},
      {"high surrogate then a letter", R"(["\ud83dx"])", nullptr, "lone surrogate", 2},
      {"high surrogate then another escape", R"(["\ud83d\n"])", nullptr, "lone surrogate", 2},
      {"two high surrogates", R"(["\ud83d\ud83d"])", nullptr, "lone surrogate", 2},
      {"lone low surrogate", R"(["\ude00"])", nullptr, "lone surrogate", 2},
      {"low then high", R"(["\ude00\ud83d"])", nullptr, "lone surrogate", 2},
      // >>UTF-8
      {"two, three and four byte sequences", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
       "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]", nullptr, 0},
      {"Cyrillic key", "{\"\xD0\xBC\xD0\xB8\xD1\x80\":1}", "{\"\xD0\xBC\xD0\xB8\xD1\x80\":1}", nullptr, 0},
      {"overlong two bytes", "[\"\xC0\x80\"]", nullptr, "invalid UTF-8", 2},
      {"overlong two bytes C1", "[\"\xC1\xBF\"]", nullptr, "invalid UTF-8", 2},
      {"overlong three bytes", "[\"\xE0\x80\xAF\"]", nullptr, "invalid UTF-8", 2},
      {"overlong four bytes", "[\"\xF0\x80\x80\xAF\"]", nullptr, "invalid UTF-8", 2},
      {"encoded surrogate", "[\"\xED\xA0\x80\"]", nullptr, "invalid UTF-8", 2},
      {"above U+10FFFF", "[\"\xF4\x90\x80\x80\"]", nullptr, "invalid UTF-8", 2},
      {"F5 lead byte", "[\"\xF5\x80\x80\x80\"]", nullptr, "invalid UTF-8", 2},
      {"lone continuation byte", "[\"a\x80\"]", nullptr, "invalid UTF-8", 3},
      {"FF byte", "[\"\xFF\"]", nullptr, "invalid UTF-8", 2},
      {"sequence cut by the quote", "[\"\xE2\x82\"]", nullptr, "invalid UTF-8", 2},
      {"sequence cut by the end", "[\"\xE2\x82", nullptr, "invalid UTF-8", 2},
      {"bad UTF-8 in a key", "{\"\xC3\":1}", nullptr, "invalid UTF-8", 2},
      {"bad UTF-8 outside strings", "[\xC3\xA9]", nullptr, "unexpected character", 1},
      // >>numbers
      {"integers", "[0,-0,7,-7,1234567890123456789]", "[0,-0,7,-7,1234567890123456789]", nullptr, 0},
      {"int64 extremes", "[-9223372036854775808,9223372036854775807]", "[-9223372036854775808,9223372036854775807]",
       nullptr, 0},
      {"beyond int64 becomes a double", "[9223372036854775808]", "[9.223372036854776e+18]", nullptr, 0},
      {"fractions and exponents", "[0.5,-0.25,1e3,1E3,1e+3,1e-3,2.5E-1,0e5,-0.0]", "[0.5,-0.25,1000,1000,1000,0.001,0.25,0,-0]",
       nullptr, 0},
      {"many digits round correctly", "[0.1000000000000000055511151231257827]", "[0.1]", nullptr, 0},
      {"largest double", "[1.7976931348623157e308]", "[1.7976931348623157e+308]", nullptr, 0},
      {"smallest normal", "[2.2250738585072014e-308]", "[2.2250738585072014e-308]", nullptr, 0},
      {"smallest subnormal", "[4.9e-324]", "[5e-324]", nullptr, 0},
      {"below the smallest subnormal becomes zero", "[1e-400,-1e-400,0.0000001e-320]", "[0,-0,0]", nullptr, 0},
      {"overflow", "[1e309]", nullptr, "number out of range", 1},
      {"negative overflow", "[-1.8e308]", nullptr, "number out of range", 1},
      {"overflow by digits", "[" + std::string(400, '9') + "]", nullptr, "number out of range", 1},
      {"overflow by a huge exponent", "[1e99999999999999999999]", nullptr, "number out of range", 1},
      {"zero with a huge exponent", "[0e99999999999999999999]", "[0]", nullptr, 0},
      {"leading zero", "[01]", nullptr, "leading zero", 2},
      {"negative leading zero", "[-01]", nullptr, "leading zero", 3},
      {"double zero", "00", nullptr, "leading zero", 1},
      {"plus sign", "[+1]", nullptr, "unexpected character", 1},
      {"bare point", "[.5]", nullptr, "unexpected character", 1},
      {"point without digits", "[1.]", nullptr, "invalid number", 3},
      {"exponent without digits", "[1e]", nullptr, "invalid number", 3},
      {"exponent sign without digits", "[1e+]", nullptr, "invalid number", 4},
      {"minus alone", "[-]", nullptr, "invalid number", 2},
      {"minus then a letter", "[-a]", nullptr, "invalid number", 2},
      {"hexadecimal", "[0x10]", nullptr, "expected ',' or ']'", 2},
      {"NaN", "[NaN]", nullptr, "unexpected character", 1},
      {"nan", "[nan]", nullptr, "unexpected character", 1},
      {"Infinity", "[Infinity]", nullptr, "unexpected character", 1},
      {"-Infinity", "[-Infinity]", nullptr, "invalid number", 2},
  };
  return cases;
}

TEST(JsonGrammar, EveryCaseAcceptsOrRefusesAsTheGrammarSays) {
  for (const GrammarCase& c : grammar_cases()) {
    SCOPED_TRACE(c.what);
    JsonDoc doc(c.text, 0);
    if (c.tree) {
      ASSERT_NE(doc.root(), nullptr) << doc.doc.error.reason << " at " << doc.doc.error.offset;
      EXPECT_EQ(json_print(doc.root()), c.tree);
    } else {
      ASSERT_EQ(doc.root(), nullptr) << json_print(doc.root());
      EXPECT_STREQ(doc.doc.error.reason, c.reason);
      EXPECT_EQ(doc.doc.error.offset, c.offset);
    }
  }
}

// >>nesting
TEST(JsonGrammar, NestingUpToTheLimitAndNoDeeper) {
  JsonDoc deepest(nested(QV_JSON_MAX_DEPTH), 0);
  EXPECT_NE(deepest.root(), nullptr);
  JsonDoc too_deep(nested(QV_JSON_MAX_DEPTH + 1), 0);
  EXPECT_EQ(too_deep.root(), nullptr);
  EXPECT_STREQ(too_deep.doc.error.reason, "nesting too deep");
  EXPECT_EQ(too_deep.doc.error.offset, (size_t)QV_JSON_MAX_DEPTH);
  // Objects count as arrays do, and a very deep text is refused as quickly.
  std::string objects;
  for (int i = 0; i < QV_JSON_MAX_DEPTH; ++i) objects += "{\"a\":";
  JsonDoc mixed(objects + "[1]" + std::string(QV_JSON_MAX_DEPTH, '}'), 0);
  EXPECT_STREQ(mixed.doc.error.reason, "nesting too deep");
  JsonDoc huge(std::string(1000000, '['), 0);
  EXPECT_STREQ(huge.doc.error.reason, "nesting too deep");
}

// >>lookups on what was read
TEST(JsonGrammar, DuplicateKeysKeepEveryMemberAndLookupsTakeTheFirst) {
  JsonDoc doc(R"({"a":1,"b":2,"a":3})");
  ASSERT_NE(doc.root(), nullptr);
  EXPECT_EQ(qv_json_count(doc.root()), 3u);
  EXPECT_EQ(qv_json_number(qv_json_get(doc.root(), "a")), 1);
  std::vector<std::string> keys;
  for (const qv_json_value* m = qv_json_first(doc.root()); m; m = qv_json_next(m)) keys.push_back(qv_json_key(m));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(JsonGrammar, StringsAndKeysCarryTheirLengthPastAZeroByte) {
  JsonDoc doc(R"({"k\u0000ey":"a\u0000b"})");
  ASSERT_NE(doc.root(), nullptr);
  const qv_json_value* m = qv_json_first(doc.root());
  EXPECT_EQ(qv_json_key_len(m), 4u);
  EXPECT_EQ(std::string(qv_json_key(m), 4), std::string("k\0ey", 4));
  EXPECT_EQ(qv_json_string_len(m), 3u);
  EXPECT_EQ(std::string(qv_json_string(m), 3), std::string("a\0b", 3));
  EXPECT_EQ(qv_json_get(doc.root(), "k"), nullptr);  // the whole key, not up to the zero
  EXPECT_EQ(qv_json_get_n(doc.root(), "k\0ey", 4), m);
}

TEST(JsonGrammar, IntegersAreExactWhereTheLiteralIsAnIntegerWithinInt64) {
  struct Case {
    const char* text;
    bool exact;
    int64_t value;
  };
  const Case cases[] = {
      {"9007199254740993", true, 9007199254740993LL},  // 2^53 + 1: a double would lose it
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},  // beyond int64, and beyond 2^53
      {"1e3", true, 1000},                // an integral double within 2^53
      {"9007199254740992.0", true, 9007199254740992LL},
      {"1e16", false, 0},  // integral but beyond 2^53 as a double
      {"1.5", false, 0},
      {"-0", true, 0},
      {"\"5\"", false, 0},
  };
  for (const Case& c : cases) {
    JsonDoc doc(c.text);
    ASSERT_NE(doc.root(), nullptr) << c.text;
    int64_t v = -1;
    EXPECT_EQ(qv_json_int64(doc.root(), &v), c.exact) << c.text;
    if (c.exact) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  JsonDoc negative_zero("-0");
  EXPECT_TRUE(signbit(qv_json_number(negative_zero.root())));
}

}  // namespace
