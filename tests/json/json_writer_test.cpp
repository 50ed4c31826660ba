// The writer (strings, layout, buffers and sinks, whatever it writes read
// back), arenas (bounds, running out) and tree edits.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/json/json.h"
#include "tests/json/json_text.h"

namespace {

// A tree with every kind of value, nesting, escapes and odd bytes.
qv_json_value* sample_tree(qv_json_arena* a) {
  qv_json_value* root = qv_json_make_object(a);
  qv_json_add_int(a, root, "int", -42);
  qv_json_add_number(a, root, "float", (double)0.1f);
  qv_json_add_bool(a, root, "yes", true);
  qv_json_add(a, root, "nothing", qv_json_make_null(a));
  qv_json_add_string(a, root, "escapes", "\"\\/\b\f\n\r\t\x01\x1f\x7f");
  qv_json_add_string(a, root, "utf8", "\xD0\xBC\xD0\xB8\xD1\x80 \xE2\x82\xAC \xF0\x9F\x98\x80");
  qv_json_add(a, root, "zero byte", qv_json_make_string_n(a, "a\0b", 3));
  qv_json_add_string(a, root, "key \"quoted\"\n", "k");
  qv_json_value* list = qv_json_add_array(a, root, "list");
  qv_json_append(list, qv_json_make_int(a, 1));
  qv_json_value* inner = qv_json_make_object(a);
  qv_json_add(a, inner, "empty", qv_json_make_array(a));
  qv_json_add(a, inner, "none", qv_json_make_object(a));
  qv_json_append(list, inner);
  qv_json_append(list, qv_json_make_string(a, ""));
  return root;
}

// >>what the writer writes reads back
TEST(JsonWriter, BothLayoutsReadBackToTheSameTree) {
  JsonArena arena;
  qv_json_value* tree = sample_tree(arena.get());
  std::string compact = json_print(tree);
  EXPECT_EQ(compact,
            "{\"int\":-42,\"float\":0.10000000149011612,\"yes\":true,\"nothing\":null,"
            "\"escapes\":\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\","
            "\"utf8\":\"\xD0\xBC\xD0\xB8\xD1\x80 \xE2\x82\xAC \xF0\x9F\x98\x80\",\"zero byte\":\"a\\u0000b\","
            "\"key \\\"quoted\\\"\\n\":\"k\",\"list\":[1,{\"empty\":[],\"none\":{}},\"\"]}");
  for (int style : {QV_JSON_COMPACT, QV_JSON_PRETTY}) {
    JsonDoc back(json_print(tree, style));
    ASSERT_NE(back.root(), nullptr) << style;
    EXPECT_EQ(json_print(back.root()), compact) << style;
  }
}

// The layout of the printer the stored reports and string dumps were made
// with: a tab per level, "key":<tab>value, arrays on one line with ", ".
TEST(JsonWriter, PrettyLayout) {
  JsonDoc doc(R"({"a":1,"b":[1,2,{"c":true,"d":{}}],"e":{},"f":[],"g":{"h":"x"}})");
  EXPECT_EQ(json_print(doc.root(), QV_JSON_PRETTY),
            "{\n\t\"a\":\t1,\n\t\"b\":\t[1, 2, {\n\t\t\t\"c\":\ttrue,\n\t\t\t\"d\":\t{\n\t\t\t}\n\t\t}],\n"
            "\t\"e\":\t{\n\t},\n\t\"f\":\t[],\n\t\"g\":\t{\n\t\t\"h\":\t\"x\"\n\t}\n}");
}

TEST(JsonWriter, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
  JsonArena arena;
  const char* bad[] = {"\xFF", "\xC3(", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80z", "\xE2\x82"};
  const char* want[] = {"\"\xEF\xBF\xBD\"",
                        "\"\xEF\xBF\xBD(\"",
                        "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
                        "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
                        "\"a\xEF\xBF\xBDz\"",
                        "\"\xEF\xBF\xBD\xEF\xBF\xBD\""};
  for (int i = 0; i < 6; ++i) {
    std::string text = json_print(qv_json_make_string(arena.get(), bad[i]));
    EXPECT_EQ(text, want[i]) << i;
    JsonDoc back(text, 0);
    EXPECT_NE(back.root(), nullptr) << i;
  }
}

// Long strings go out in pieces (through a sink, or when the buffer is
// nearly full); a piece never splits a UTF-8 sequence.
TEST(JsonWriter, LongStringsInPiecesKeepTheirSequences) {
  std::string s;
  for (int i = 0; i < 5000; ++i) s += (i % 3) ? "\xE2\x82\xAC" : "a\n";
  JsonArena arena;
  qv_json_value* v = qv_json_make_string(arena.get(), s.c_str());
  std::string piecewise = json_print(v);  // through a 4096-byte staging buffer
  std::vector<char> buf(s.size() * 2 + 16);
  size_t len = 0;
  ASSERT_TRUE(qv_json_print(v, QV_JSON_COMPACT, buf.data(), buf.size(), &len));
  EXPECT_EQ(piecewise, std::string(buf.data(), len));
  JsonDoc back(piecewise, 0);
  EXPECT_EQ(std::string(qv_json_string(back.root())), s);
}

// >>buffers and sinks
// The compact print into a buffer gives the writer's text, needs room for
// it and its terminator only, and never writes past the buffer.
TEST(JsonWriter, TheBufferHoldsTheTextAndItsTerminatorOrTheWriteFails) {
  for (const char* text : {R"({"a":[1,2,3],"b":"text"})",
                           R"({"\n\"k":["\u0001\t\u00e9\ud83d\ude00",0.1,-0,1e300,9223372036854775807,true,null],"e":{}})"}) {
    JsonDoc doc(text);
    std::string want = json_print(doc.root());
    std::vector<char> buf(want.size() + 1, 'x');
    size_t len = 0;
    ASSERT_TRUE(qv_json_print(doc.root(), QV_JSON_COMPACT, buf.data(), buf.size(), &len)) << text;
    EXPECT_EQ(len, want.size());
    EXPECT_STREQ(buf.data(), want.c_str());
    for (size_t cap = 1; cap <= want.size(); ++cap) {
      std::vector<char> small(cap + 8, 'x');
      EXPECT_FALSE(qv_json_print(doc.root(), QV_JSON_COMPACT, small.data(), cap, &len)) << cap;
      EXPECT_EQ(len, 0u);
      EXPECT_EQ(small[cap], 'x') << "wrote past the buffer at " << cap;
    }
  }
}

bool refuse_second(void* user, const char*, size_t) { return ++*static_cast<int*>(user) < 2; }

TEST(JsonWriter, ASinkTakesTheTextInPiecesAndCanStopIt) {
  JsonDoc doc(R"({"a":"0123456789012345678901234567890123456789","b":[1,2,3,4,5,6,7,8,9]})");
  std::string out;
  char staging[7];
  qv_json_writer w;
  qv_json_writer_init(&w, staging, sizeof staging, QV_JSON_PRETTY);
  qv_json_writer_set_sink(&w, json_text_append, &out);
  qv_json_write_value(&w, doc.root());
  ASSERT_TRUE(qv_json_writer_finish(&w));
  EXPECT_EQ(out, json_print(doc.root(), QV_JSON_PRETTY));

  int calls = 0;
  qv_json_writer_init(&w, staging, sizeof staging, QV_JSON_COMPACT);
  qv_json_writer_set_sink(&w, refuse_second, &calls);
  qv_json_write_value(&w, doc.root());
  EXPECT_FALSE(qv_json_writer_finish(&w));
  EXPECT_EQ(calls, 2);
}

// A tree built deeper than any reader takes is refused by the writer as a
// data error, not written as a text that could not be read back.
TEST(JsonWriter, ATreeDeeperThanTheReaderTakesIsNotWritten) {
  JsonArena arena;
  qv_json_value* top = qv_json_make_array(arena.get());
  qv_json_value* at = top;
  for (int i = 1; i < QV_JSON_MAX_DEPTH; ++i) {
    qv_json_value* inner = qv_json_make_array(arena.get());
    qv_json_append(at, inner);
    at = inner;
  }
  EXPECT_NE(json_print(top), "(print failed)");
  qv_json_append(at, qv_json_make_array(arena.get()));
  EXPECT_EQ(json_print(top), "(print failed)");
}

// >>arenas
TEST(JsonArena, TheParseBoundHoldsTheDensestTexts) {
  const size_t n = 1 << 16;
  std::string zeros = "[", strings = "[", members = "{", keys = "{";
  for (size_t i = 0; i < n; ++i) {
    zeros += i ? ",0" : "0";
    strings += i ? ",\"\"" : "\"\"";
    members += i ? ",\"\":0" : "\"\":0";
    keys += i ? ",\"\":\"\"" : "\"\":\"\"";
  }
  for (std::string* t : {&zeros, &strings, &members, &keys}) {
    *t += t->front() == '[' ? "]" : "}";
    std::vector<uint8_t> block(qv_json_parse_bound(t->size()));
    qv_json_arena arena;
    qv_json_arena_init(&arena, block.data(), block.size());
    qv_json_error error;
    EXPECT_NE(qv_json_parse(&arena, t->data(), t->size(), &error), nullptr) << t->substr(0, 12) << " " << error.reason;
  }
  // A text that breaks off with containers still open (each took one byte)
  // is refused for what it is, never for want of room.
  std::string open_brackets(QV_JSON_MAX_DEPTH, '[');
  std::string open_members;
  for (int i = 0; i < QV_JSON_MAX_DEPTH; ++i) open_members += "[0,";
  for (const std::string& t : {open_brackets, open_members, open_brackets + "\"", std::string(QV_JSON_MAX_DEPTH + 1, '[')}) {
    std::vector<uint8_t> block(qv_json_parse_bound(t.size()));
    qv_json_arena arena;
    qv_json_arena_init(&arena, block.data(), block.size());
    qv_json_error error;
    EXPECT_EQ(qv_json_parse(&arena, t.data(), t.size(), &error), nullptr);
    EXPECT_STRNE(error.reason, "arena full") << t.substr(0, 12);
  }
}

TEST(JsonArena, RunningOutIsAnErrorThatLeavesTheArenaAsItWas) {
  const std::string text = R"({"name":"a longer string value","list":[1,2,3,{"k":"v"}]})";
  std::vector<uint8_t> block(qv_json_parse_bound(text.size()));
  bool fitted = false;
  for (size_t cap = 0; cap < block.size() && !fitted; cap += 8) {
    qv_json_arena arena;
    qv_json_arena_init(&arena, block.data(), cap);
    qv_json_value* before = qv_json_make_null(&arena);
    size_t used = arena.used;
    qv_json_error error;
    qv_json_value* v = qv_json_parse(&arena, text.data(), text.size(), &error);
    if (v) {
      EXPECT_EQ(json_print(v), text);
      fitted = true;
    } else if (before) {
      EXPECT_STREQ(error.reason, "arena full") << cap;
      EXPECT_EQ(arena.used, used) << cap;
    }
  }
  EXPECT_TRUE(fitted);
}

TEST(JsonArena, ACopyTakesAtMostItsCountedBytesAndNothingWhenItDoesNotFit) {
  JsonArena source;
  qv_json_value* tree = sample_tree(source.get());
  size_t bytes = qv_json_copy_bytes(tree);
  std::vector<uint8_t> block(bytes);
  qv_json_arena arena;
  qv_json_arena_init(&arena, block.data(), bytes);
  qv_json_value* copy = qv_json_copy(&arena, tree);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(json_print(copy), json_print(tree));
  qv_json_arena_init(&arena, block.data(), arena.used - 8);
  EXPECT_EQ(qv_json_copy(&arena, tree), nullptr);
  EXPECT_EQ(arena.used, 0u);
}

// >>edits
TEST(JsonEdits, SetRemoveReplaceAndDetach) {
  JsonDoc doc(R"({"a":1,"b":2,"a":3,"list":[1,2,3]})");
  qv_json_arena* a = doc.arena();
  qv_json_value* root = doc.root();
  ASSERT_TRUE(qv_json_set(a, root, "b", qv_json_make_string(a, "two")));  // in place
  ASSERT_TRUE(qv_json_set(a, root, "c", qv_json_make_bool(a, false)));    // appended
  EXPECT_EQ(json_print(root), R"({"a":1,"b":"two","a":3,"list":[1,2,3],"c":false})");
  qv_json_value* removed = qv_json_remove(root, "a");  // the first of the name
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(qv_json_number(removed), 1);
  EXPECT_EQ(json_print(root), R"({"b":"two","a":3,"list":[1,2,3],"c":false})");
  EXPECT_EQ(qv_json_remove(root, "missing"), nullptr);
  qv_json_value* list = qv_json_get(root, "list");
  qv_json_value* last = qv_json_at(list, 2);
  ASSERT_TRUE(qv_json_replace(list, qv_json_at(list, 0), qv_json_make_int(a, 10)));
  ASSERT_TRUE(qv_json_detach(list, last));
  ASSERT_TRUE(qv_json_append(list, qv_json_make_int(a, 30)));  // after a detached last element
  EXPECT_FALSE(qv_json_detach(list, last));
  EXPECT_EQ(json_print(root), R"({"b":"two","a":3,"list":[10,2,30],"c":false})");
  EXPECT_EQ(qv_json_count(list), 3u);
  // A detached value may go elsewhere; a failed make chains to false.
  ASSERT_TRUE(qv_json_add(a, root, "moved", last));
  EXPECT_EQ(json_print(qv_json_get(root, "moved")), "3");
  EXPECT_FALSE(qv_json_add(a, root, "nothing", nullptr));
}

}  // namespace
