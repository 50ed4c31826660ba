// The checksum on the game's own saves: what the game writes carries it and
// loads back; a key renamed by one flipped bit, which every document would
// read as a missing value, is caught by it and the backup is played instead.
#include <stdio.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/save/game_save_fixture.h"

namespace game_save_test {
namespace {

const char kTailHead[] = ",\"checksum\":\"crc32:";

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(GameSaveTest, GameSavesCarryAChecksumThatCatchesAKeyRenamedByOneFlippedBit) {
  // A save of an earlier build, without a checksum, loads as it always did
  // and becomes the backup.
  const std::string old_save = read_file(std::string(SAVE_FIXTURE_DIR) + "/bot_600s_autosave.json");
  ASSERT_EQ(count_of(old_save, "\"kills\":6264,"), 1u);
  write_file(primary(), old_save);
  game_save_load_report report = boot();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(app.sim.runtime.ranks.kills, 6264);
  play(60);
  stop();

  // What the game wrote ends with its checksum and loads back clean.
  const std::string written = read_file(primary());
  size_t comma = written.rfind(kTailHead);
  EXPECT_NE(comma, std::string::npos);
  if (comma != std::string::npos) {
    char crc[9];
    snprintf(crc, sizeof crc, "%08x", (unsigned)qv_crc32(0, written.data(), comma));
    EXPECT_EQ(written.substr(comma), std::string(kTailHead) + crc + "\"}");
  }
  report = boot();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(report.failed_count, 0);
  const int64_t kills = app.sim.runtime.ranks.kills;
  EXPECT_GE(kills, 6264);
  stop();

  // That load made it the backup. Now "kills" -> "kilLs" ('l' and 'L'
  // differ in one bit): read as it is, the save would load with 0 kills.
  ASSERT_EQ(read_file(backup()), written);
  ASSERT_EQ(count_of(written, "\"kills\":"), 1u);
  std::string damaged = written;
  damaged.replace(damaged.find("\"kills\":"), 8, "\"kilLs\":");
  write_file(primary(), damaged);
  lines.clear();
  report = boot();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_STREQ(report.message, "primary corrupt; recovered from backup");
  EXPECT_EQ(app.sim.runtime.ranks.kills, kills);
  EXPECT_TRUE(read_file(path("autosave.corrupt")) == damaged);  // (too long to print)
  std::vector<std::string> said = warnings();
  EXPECT_EQ(said.empty() ? "" : said[0], "game_save: primary save unusable (save checksum does not match)");
  stop();
}

}  // namespace
}  // namespace game_save_test
