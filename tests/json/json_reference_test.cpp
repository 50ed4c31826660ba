// Our reader and writer beside cJSON, the library the stored files were made
// with (built where the system has it): the files themselves, the schema
// texts, the grammar's edge cases, and the pretty layout.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/state/state.h"
#include "tests/json/json_reference.h"
#include "tests/json/json_text.h"

namespace {

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(JSON_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

json_reference::Outcome compare_text(const std::string& text) {
  return json_reference::compare((const uint8_t*)text.data(), text.size());
}

TEST(JsonReference, StoredFilesReadTheSameInBoth) {
  for (const char* name : {"bot_600s_autosave.json", "bot_ending_autosave.json", "bot_600s_report.json",
                           "bot_ending_report.json"}) {
    std::string text = read_fixture(name);
    ASSERT_FALSE(text.empty()) << name;
    json_reference::Outcome out = compare_text(text);
    EXPECT_EQ(out.verdict, json_reference::kAgree) << name << ": " << out.detail;
  }
}

TEST(JsonReference, SchemaTextsReadTheSameInBoth) {
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) {
    const game_doc* doc = game_state_document(i);
    json_reference::Outcome out = compare_text(doc->schema_text);
    EXPECT_EQ(out.verdict, json_reference::kAgree) << doc->name << ": " << out.detail;
  }
}

// Each edge case either reads the same in both, or is one of the listed
// differences; none is a fault of either.
TEST(JsonReference, EdgeCasesAgreeOrDifferOnlyWhereAllowed) {
  const char* texts[] = {
      "[01]", "[1.]", "[-.5]", "[1.e5]", "[\"\\u12G4\"]", "[1e400]", "\f[]", "[]\x01", "[\"a\x01\"]", "[\"\xC0\x80\"]",
      "{\"a\":1,\"a\":2}", "[\"\\ud83d\\ude00\"]", "[\"\\ud83d\"]", "[\"a\\u0000b\"]", "{\"k\\u0000x\":1}",
      "[5e-324,1e-400,-0,0.1,123456789012345678901234567890]", "\xEF\xBB\xBF{}", "[true,false,null]",
  };
  for (const char* t : texts) {
    json_reference::Outcome out = compare_text(t);
    EXPECT_NE(out.verdict, json_reference::kDiffer) << t << ": " << out.detail;
  }
  EXPECT_EQ(compare_text("[" + std::string(300, '1') + "]").verdict, json_reference::kAgree);
  std::string deep = std::string(300, '[') + std::string(300, ']');
  EXPECT_EQ(compare_text(deep).verdict, json_reference::kAllowed);
}

// The pretty layout is the reference printer's, byte for byte: a report it
// wrote (whose numbers are all in their shortest form) comes out the same.
TEST(JsonReference, PrettyLayoutIsTheReferencePrinters) {
  std::string report = read_fixture("bot_600s_report.json");
  JsonDoc doc(report);
  ASSERT_NE(doc.root(), nullptr);
  EXPECT_EQ(json_print(doc.root(), QV_JSON_PRETTY), report);
  cJSON* theirs = cJSON_Parse(report.c_str());
  char* printed = cJSON_Print(theirs);
  EXPECT_EQ(json_print(doc.root(), QV_JSON_PRETTY), printed);
  cJSON_free(printed);
  cJSON_Delete(theirs);
}

}  // namespace
