// The save's checksum: the last member of the document, the CRC-32 of every
// byte before the comma that precedes it. The game writes it; a save whose
// checksum does not match, or that carries one anywhere else or in another
// form, is damaged and recovered like any other; a save without one loads
// as before (every other save test uses such saves).
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/save/save_fixture.h"

namespace save_test {
namespace {

const char kTailHead[] = ",\"checksum\":\"crc32:";

std::string crc_text(const std::string& bytes) {
  char hex[9];
  snprintf(hex, sizeof hex, "%08x", (unsigned)qv_crc32(0, bytes.data(), bytes.size()));
  return hex;
}

// `save` (an object's text ending in '}') with its checksum as the game
// writes it.
std::string sealed(const std::string& save) {
  std::string covered = save.substr(0, save.size() - 1);
  return covered + kTailHead + crc_text(covered) + "\"}";
}

// The checksum text of a sealed save.
std::string checksum_of(const std::string& text) {
  size_t at = text.rfind(kTailHead);
  return at == std::string::npos ? "" : text.substr(at + strlen(kTailHead), 8);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const std::string kPrimary = make_save(7, features_with(1, 2, 3, 4));
const std::string kBackup = make_save(5, features_with(11, 12, 13, 14));

TEST_F(SaveTest, TheGameSealsEverySaveAndItsSavesLoadBack) {
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
  std::string text = read_file(primary());
  size_t comma = text.rfind(kTailHead);
  ASSERT_NE(comma, std::string::npos) << text;
  // The very last bytes of the file: nothing after the closing brace.
  EXPECT_EQ(text.substr(comma), std::string(kTailHead) + crc_text(text.substr(0, comma)) + "\"}");

  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(read_file(backup()), text);
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  std::string next = read_file(primary());
  EXPECT_EQ(next, sealed(next.substr(0, next.rfind(kTailHead)) + "}"));

  // An export carries it too and imports again; damaged, it does not.
  char msg[128] = "";
  char* exported = game_save_export(msg, sizeof msg);
  ASSERT_NE(exported, nullptr);
  std::string out = exported;
  game_save_free_text(exported);
  EXPECT_EQ(out, sealed(out.substr(0, out.rfind(kTailHead)) + "}"));
  EXPECT_TRUE(game_save_import(out.c_str(), msg, sizeof msg)) << msg;
  EXPECT_FALSE(game_save_import(replaced(out, "\"value\":100,", "\"value\":101,").c_str(), msg, sizeof msg));
  EXPECT_STREQ(msg, "import is not a valid save");
}

// Layouts other than the game's own are fine as long as the bytes are the
// ones the checksum was taken over: whitespace around the last member and
// after the document.
TEST_F(SaveTest, ChecksumsLoadWhateverTheWhitespaceAroundThem) {
  const std::string covered = kPrimary.substr(0, kPrimary.size() - 1);
  const std::string crc = crc_text(covered);
  const std::string texts[] = {
      sealed(kPrimary) + "\n",
      sealed(kPrimary) + " \r\n\t",
      covered + ",\n\t\"checksum\":\t\"crc32:" + crc + "\"\n}\n",
      covered + ", \"checksum\" : \"crc32:" + crc + "\" }",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(covered.size()));
    clear_root();
    write_file(primary(), text);
    write_file(backup(), kBackup);
    start();
    game_save_load_report report = load();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
    EXPECT_EQ(g_docs[1].value, 2);
    EXPECT_TRUE(warnings().empty());
  }
}

// One flipped bit anywhere the checksum covers, a checksum that is not the
// last member, or one in another form: the primary is damaged, moved aside
// as it is, and the backup is played.
TEST_F(SaveTest, ChecksumsThatDoNotMatchOrAreOutOfPlaceAreDamage) {
  const std::string good = sealed(kPrimary);
  const std::string covered = kPrimary.substr(0, kPrimary.size() - 1);
  const std::string crc = checksum_of(good);
  auto last = [&](const std::string& value) { return covered + ",\"checksum\":" + value + "}"; };
  std::string other = crc, upper = crc;
  other[0] = other[0] == '0' ? '1' : '0';
  for (char& c : upper) c = (char)toupper((unsigned char)c);
  if (upper == crc) upper[0] = 'A';  // all digits: any letter is another form
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"a flipped bit in a value", replaced(good, "\"value\":2,", "\"value\":3,"), "save checksum does not match"},
      {"a flipped bit in a key", replaced(good, "\"note\"", "\"nOte\""), "save checksum does not match"},
      {"another checksum", last("\"crc32:" + other + "\""), "save checksum does not match"},
      {"a member after it", good.substr(0, good.size() - 1) + ",\"extra\":1}", "save checksum is not the last member"},
      {"first instead of last", "{\"checksum\":\"crc32:" + crc + "\"," + kPrimary.substr(1),
       "save checksum is not the last member"},
      {"twice", replaced(good, "\"features\"", "\"checksum\":\"crc32:" + crc + "\",\"features\""),
       "save checksum is not the last member"},
      {"upper-case digits", last("\"crc32:" + upper + "\""), "save checksum is malformed"},
      {"seven digits", last("\"crc32:" + crc.substr(1) + "\""), "save checksum is malformed"},
      {"another algorithm", last("\"crc64:" + crc + "\""), "save checksum is malformed"},
      {"a number", last("12345678"), "save checksum is malformed"},
      {"its key escaped", covered + ",\"checks\\u0075m\":\"crc32:" + crc + "\"}", "save checksum is malformed"},
      {"its value escaped", last("\"crc\\u0033\\u0032:" + crc + "\""), "save checksum is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_root();
    write_file(primary(), c.text);
    write_file(backup(), kBackup);
    start();
    game_save_load_report report = load();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
    EXPECT_STREQ(report.message, "primary corrupt; recovered from backup");
    EXPECT_EQ(g_docs[1].value, 12);
    EXPECT_EQ(read_file(path("autosave.corrupt")), c.text);
    std::vector<std::string> said = warnings();
    EXPECT_EQ(said.empty() ? "" : said[0], std::string("game_save: primary save unusable (") + c.reason + ")");
  }

  // Without a backup it is damage all the same: kept aside, a new game.
  clear_root();
  write_file(primary(), cases[0].text);
  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_AWAITING_NEW_GAME);
  EXPECT_EQ(read_file(path("autosave.corrupt")), cases[0].text);
}

}  // namespace
}  // namespace save_test
