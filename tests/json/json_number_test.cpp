// Numbers: the forms the writer gives, and round trips of every kind of
// number the saves hold (int64 extremes, floats across the documents'
// ranges widened to double, negative zero, subnormals, any double).
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "engine/json/json.h"
#include "tests/json/json_text.h"

namespace {

// What one writer call writes as the whole text.
template <typename Write>
std::string written(Write write) {
  char buf[64];
  qv_json_writer w;
  qv_json_writer_init(&w, buf, sizeof buf, QV_JSON_COMPACT);
  write(&w);
  EXPECT_TRUE(qv_json_writer_finish(&w));
  return buf;
}

std::string number_text(double d) {
  return written([d](qv_json_writer* w) { qv_json_write_number(w, d); });
}

std::string int_text(int64_t v) {
  return written([v](qv_json_writer* w) { qv_json_write_int(w, v); });
}

uint64_t bits_of(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}

double double_of(uint64_t b) {
  double d;
  memcpy(&d, &b, 8);
  return d;
}

// The text read back, bit for bit.
bool reads_back(double d) {
  std::string text = number_text(d);
  JsonDoc doc(text, 0);
  return qv_json_is_number(doc.root()) && bits_of(qv_json_number(doc.root())) == bits_of(d);
}

// >>forms
// The shortest digits that read back, laid out as %.15g lays them out (as
// %.17g when more digits are needed): the stored files' form wherever the
// printer they were written with was exact.
TEST(JsonNumbers, WrittenForms) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-7.0, "-7"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {(double)0.8f, "0.800000011920929"},
      {(double)0.9f, "0.8999999761581421"},
      {(double)31.890003f, "31.890003204345703"},
      {1e-06, "1e-06"},
      {(double)1e-06f, "9.999999974752427e-07"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {100000000000000.0, "100000000000000"},
      {1e15, "1e+15"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {4294967294.0, "4294967294"},
      {1767225600000.0, "1767225600000"},
      {9007199254740991.0, "9007199254740991"},
      {1e300, "1e+300"},
      {-1e300, "-1e+300"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {5e-324, "5e-324"},
      {510.59999999999997, "510.59999999999997"},
      {NAN, "null"},
      {INFINITY, "null"},
      {-INFINITY, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(JsonNumbers, Int64ExtremesAreExactBothWays) {
  const int64_t values[] = {INT64_MIN, INT64_MIN + 1, -9007199254740993LL, -1, 0, 1, 4294967295LL,
                            9007199254740993LL, 9000000000000000000LL, INT64_MAX - 1, INT64_MAX};
  JsonArena arena;
  for (int64_t v : values) {
    std::string text = int_text(v);
    EXPECT_EQ(text, std::to_string(v));
    JsonDoc doc(text, 0);
    int64_t back = 0;
    ASSERT_TRUE(qv_json_int64(doc.root(), &back)) << text;
    EXPECT_EQ(back, v);
    // A value made from the integer is written with the same digits.
    EXPECT_EQ(json_print(qv_json_make_int(arena.get(), v)), text);
  }
}

// Floats in the order of their values, as consecutive integers.
int64_t float_order(float f) {
  int32_t i;
  memcpy(&i, &f, 4);
  return i < 0 ? (int64_t)INT32_MIN - i : i;
}

float float_at(int64_t order) {
  int32_t i = order < 0 ? (int32_t)((int64_t)INT32_MIN - order) : (int32_t)order;
  float f;
  memcpy(&f, &i, 4);
  return f;
}

// Every float field of the documents is a float widened to double: volumes
// and durability 0..1, hp and budgets up to 1000000, box positions
// -1000..1000, timers 0..60, the box hp floor 1e-06. Each float near the
// ends of each range and a stride through the rest is written and read back
// to the same double, and so to the same float.
TEST(JsonNumbers, FloatsOfTheDocumentRangesReadBackExactly) {
  struct Range {
    float lo, hi;
  };
  const Range ranges[] = {{0.0f, 1.0f}, {0.0f, 1000000.0f}, {-1000.0f, 1000.0f}, {0.0f, 60.0f}, {1e-06f, 1e-05f}};
  int checked = 0;
  for (const Range& r : ranges) {
    int64_t first = float_order(r.lo), last = float_order(r.hi);
    int64_t stride = (last - first) / 20000 + 1;
    for (int64_t k = first; k <= last;) {
      float f = float_at(k);
      double d = (double)f;
      ASSERT_TRUE(reads_back(d)) << number_text(d);
      JsonDoc doc(number_text(d), 0);
      EXPECT_EQ((float)qv_json_number(doc.root()), f);
      ++checked;
      bool near_end = k - first < 2000 || last - k < 2000;
      k = near_end ? k + 1 : std::min(k + stride, last - 1999);
    }
  }
  EXPECT_GT(checked, 50000);
}

// Doubles the game computes (report figures, i64 counters as numbers) can be
// anything finite: a stride through every bit pattern, subnormals and the
// edges included.
TEST(JsonNumbers, AnyFiniteDoubleReadsBackBitForBit) {
  const double edges[] = {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, nextafter(DBL_MIN, 0.0),
                          -0.0,    0.0,      1e22,    1e23,         9007199254740993.0, 5e-324};
  for (double d : edges) EXPECT_TRUE(reads_back(d)) << number_text(d);
  int checked = 0;
  for (uint64_t b = 1; b < 0xFFF0000000000000ull; b += 0x0000F3D5B7C9A1E7ull) {
    double d = double_of(b);
    if (!isfinite(d)) continue;
    ASSERT_TRUE(reads_back(d)) << number_text(d);
    ++checked;
  }
  EXPECT_GT(checked, 50000);
}

TEST(JsonNumbers, NegativeZeroKeepsItsSign) {
  JsonArena arena;
  qv_json_value* v = qv_json_make_number(arena.get(), -0.0);
  EXPECT_EQ(json_print(v), "-0");
  JsonDoc doc("-0");
  EXPECT_TRUE(signbit(qv_json_number(doc.root())));
}

TEST(JsonNumbers, NonFiniteNumbersNeverEnterATree) {
  JsonArena arena;
  for (double d : {(double)NAN, (double)INFINITY, (double)-INFINITY}) {
    qv_json_value* v = qv_json_make_number(arena.get(), d);
    EXPECT_TRUE(qv_json_is_null(v));
    EXPECT_EQ(json_print(v), "null");
  }
}

}  // namespace
