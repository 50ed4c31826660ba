// Shared fixture of the save tests: a temporary save root on disk, small fake
// documents behind real handlers, a simulated clock and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/save/save.h"
#include "game/save/storage.h"
#include "tests/json/json_text.h"
#include "tests/save/save_platform.h"

namespace save_test {

// >>fake documents
// A document with one number and one text. `value` must be an integral
// number in 0..1000000; new_game seeds 100.
struct FakeDoc {
  const char* name;
  int value;
  std::string note;
  int encode_calls;
};

enum { kDocCount = 4 };
extern FakeDoc g_docs[kDocCount];
extern const game_save_handler g_handlers[kDocCount];  // settings, items, gameplay_boxes, game
extern std::vector<std::string> g_calls;                // "reset:items", "new_game:game", ...

void reset_docs();
void register_docs();
int total_encode_calls();

// >>files
bool contains(const std::string& text, const std::string& part);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);  // sorted names

// A save text with the given counter and features body (without braces).
std::string make_save(long long seq, const std::string& features, const std::string& head = "");
// The four fake fragments with the given values, as a features body.
std::string features_with(int settings, int items, int boxes, int game);

// >>log capture
struct LogLine {
  int level;
  std::string text;
};

// >>fixture
class SaveTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Starts the save system over the fake documents and the fake clock.
  void start(bool with_validator = false);
  // Removes the save root with everything in it, once the save system has
  // let go of it (Windows keeps a folder whose lock file is open).
  void clear_root();
  game_save_load_report load();
  // Ticks every `step` ms from now until `until` (inclusive).
  void tick_until(long long until, long long step = 100);
  // With `background` set, `start` hands the autosave's writes to the I/O
  // thread; `settle` waits for the one in flight and records it, as the tick
  // does once its outcome matters (turning background writes off and on).
  void settle();
  bool background = false;

  std::string path(const char* name) const { return root + "/" + name; }
  std::string primary() const { return path("autosave.json"); }
  std::string backup() const { return path("autosave.bak"); }
  long long seq_on_disk() const;
  std::vector<std::string> warnings() const;

  std::string base;  // temporary folder of this test
  std::string root;  // the save root inside it
  bool started = false;
  long long now_ms = 0;
  long long wall_ms = 1700000000000ll;
  std::vector<LogLine> lines;
};

}  // namespace save_test
