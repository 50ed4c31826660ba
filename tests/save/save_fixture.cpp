// Shared fixture of the save tests.
#include "tests/save/save_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "tests/save/save_platform.h"
#include "tests/support/temp_dir.h"

namespace save_test {

// The position is the template index of the callbacks below and the index the tests use: 0
// settings, 1 items, 2 gameplay_boxes, 3 game. The array outlives each test, so SetUp clears it.
FakeDoc g_docs[kDocCount] = {{"settings", 0, "", 0}, {"items", 0, "", 0}, {"gameplay_boxes", 0, "", 0}, {"game", 0, "", 0}};
// Holds reset, new_game and post_load calls in the order they ran. Encodes are only counted, and
// decodes leave no trace here.
std::vector<std::string> g_calls;

namespace {

// The callbacks get no user pointer, so each document needs its own function; the template index
// tells it which one it serves.
template <int I>
void doc_reset() {
  g_docs[I].value = 0;
  g_docs[I].note.clear();
  g_calls.push_back(std::string("reset:") + g_docs[I].name);
}

// Seeds 100 so that a new game can be told from a plain reset, which leaves 0. The note is not
// touched; the reset that runs before it clears that.
template <int I>
void doc_new_game() {
  g_docs[I].value = 100;
  g_calls.push_back(std::string("new_game:") + g_docs[I].name);
}

template <int I>
qv_json_value* doc_encode(qv_json_arena* arena) {
  ++g_docs[I].encode_calls;
  qv_json_value* o = qv_json_make_object(arena);
  if (!qv_json_add_int(arena, o, "value", g_docs[I].value) ||
      !qv_json_add_string(arena, o, "note", g_docs[I].note.c_str()))
    return nullptr;
  return o;
}

// A null buffer or a length of zero is skipped, and longer text is cut to fit with its terminator.
void set_msg(char* msg, int len, const char* text) {
  if (msg && len > 0) snprintf(msg, (size_t)len, "%s", text);
}

// All or nothing, like the real documents: the live state changes only when
// every member was read.
template <int I>
bool doc_decode(const qv_json_value* fragment, char* msg, int len) {
  if (!qv_json_is_object(fragment)) {
    set_msg(msg, len, "state json must be object");
    return false;
  }
  int value = 0;
  const qv_json_value* v = qv_json_get(fragment, "value");
  if (v) {
    double d = qv_json_number(v);
    if (!qv_json_is_number(v)) {
      set_msg(msg, len, "expected number");
      return false;
    }
    if (d < 0 || d > 1000000 || d != (int)d) {
      set_msg(msg, len, "value out of range");
      return false;
    }
    value = (int)d;
  }
  const qv_json_value* n = qv_json_get(fragment, "note");
  g_docs[I].value = value;
  g_docs[I].note = qv_json_is_string(n) ? qv_json_string(n) : "";
  return true;
}

template <int I>
void doc_post_load() {
  g_calls.push_back(std::string("post_load:") + g_docs[I].name);
}

// The struct starts zeroed, so a callback not set here is null. Version 1 matches the "v":1 that
// features_with writes.
template <int I>
game_save_handler make_handler() {
  game_save_handler h = {};
  h.name = g_docs[I].name;
  h.version = 1;
  h.reset = doc_reset<I>;
  h.new_game = doc_new_game<I>;
  h.encode = doc_encode<I>;
  h.decode = doc_decode<I>;
  h.post_load = doc_post_load<I>;
  return h;
}

// The user pointer is the running SaveTest, so a test moves time simply by assigning now_ms.
int64_t fake_monotonic(void* user) { return static_cast<SaveTest*>(user)->now_ms; }
int64_t fake_wall(void* user) { return static_cast<SaveTest*>(user)->wall_ms; }

// The cross-document check the game installs, in miniature.
bool fake_validator(const qv_json_value* features, char* msg, int len) {
  const qv_json_value* value = qv_json_get(qv_json_get(features, "items"), "value");
  if (qv_json_is_number(value) && qv_json_number(value) > 500) {
    set_msg(msg, len, "items exceed the wallet");
    return false;
  }
  return true;
}

// Keeps lines of every level that reach it and copies the text, so tests can read it after the
// call.
void capture_sink(int level, const char*, const char* message, void* user) {
  static_cast<SaveTest*>(user)->lines.push_back({level, message});
}

}  // namespace

// make_handler reads the names from g_docs, which is initialised first because it is defined
// earlier in the same file.
const game_save_handler g_handlers[kDocCount] = {make_handler<0>(), make_handler<1>(), make_handler<2>(),
                                                 make_handler<3>()};

// Unlike the reset callback, this also zeroes the encode counts and records no call.
void reset_docs() {
  for (FakeDoc& d : g_docs) {
    d.value = 0;
    d.note.clear();
    d.encode_calls = 0;
  }
  g_calls.clear();
}

// Registers in array order, the order in which the tests expect reset and new_game calls.
void register_docs() {
  for (const game_save_handler& h : g_handlers) game_save_register(&h);
}

// Grows until reset_docs, so tests compare two readings instead of expecting a fixed number.
int total_encode_calls() {
  int n = 0;
  for (const FakeDoc& d : g_docs) n += d.encode_calls;
  return n;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened reads as empty text; use exists to tell the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates missing parent folders, so a test can place a save before the root exists.
void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Sorted because directory iteration has no fixed order. An unreadable or missing folder gives an
// empty list.
std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A custom head replaces all the default members and must end with a comma, because save_seq
// follows it directly.
std::string make_save(long long seq, const std::string& features, const std::string& head) {
  std::string h = head.empty() ? R"("format":1,"save_version":3,"saved_at":1600000000000,"app":"game-lurrow","build":"0",)" : head;
  return "{" + h + "\"save_seq\":" + std::to_string(seq) + ",\"features\":{" + features + "}}";
}

std::string features_with(int settings, int items, int boxes, int game) {
  auto frag = [](const char* name, int v) {
    std::string s = "\"";
    s += name;
    s += "\":{\"value\":";
    s += std::to_string(v);
    s += ",\"note\":\"\",\"v\":1}";
    return s;
  };
  return frag("settings", settings) + "," + frag("items", items) + "," + frag("gameplay_boxes", boxes) + "," +
         frag("game", game);
}

std::string os_error_suffix(int code) {
  return std::string("(") + qv_platform_error_word() + " " + std::to_string(code) + ")";
}

void SaveTest::SetUp() {
  char made[1024];
  ASSERT_TRUE(qv_platform_make_temp_dir("save_test_", made, sizeof made));
  base = made;
  root = base + "/root";
  qv_platform_set_env("GAME_STORAGE_ROOT", root.c_str());
  game_storage_set_root_override("", nullptr, 0);
  reset_docs();
  qv_log_set_level(QV_LOG_INFO);
  qv_log_add_sink(capture_sink, this);
}

void SaveTest::TearDown() {
  if (started) game_save_shutdown(true);
  qv_log_remove_sink(capture_sink, this);
  qv_platform_set_env("GAME_STORAGE_ROOT", nullptr);
  std::error_code ec;
  std::filesystem::remove_all(test_fs_path(base), ec);
}

void SaveTest::clear_root() {
  if (started) game_save_shutdown(true);
  started = false;
  std::filesystem::remove_all(test_fs_path(root));
}

void SaveTest::start(bool with_validator) {
  if (started) game_save_shutdown(true);
  started = true;
  game_save_init();
  game_save_set_clocks(fake_monotonic, fake_wall, this);
  register_docs();
  if (with_validator) game_save_set_validator(fake_validator);
  if (background) game_save_set_background_writes(true);
  lines.clear();
}

void SaveTest::settle() {
  if (!background) return;
  game_save_set_background_writes(false);
  game_save_set_background_writes(true);
}

game_save_load_report SaveTest::load() {
  game_save_load_report report;
  game_save_load(&report);
  return report;
}

// Stops before a step that would pass the limit: from 11900 to 12000 there is one tick, and a
// limit already reached gives none.
void SaveTest::tick_until(long long until, long long step) {
  while (now_ms + step <= until) {
    now_ms += step;
    game_save_tick();
  }
}

long long SaveTest::seq_on_disk() const {
  JsonDoc doc(read_file(primary()));
  const qv_json_value* seq = qv_json_get(doc.root(), "save_seq");
  return qv_json_is_number(seq) ? (long long)qv_json_number(seq) : -1;
}

std::vector<std::string> SaveTest::warnings() const {
  std::vector<std::string> out;
  for (const LogLine& l : lines)
    if (l.level == QV_LOG_WARN) out.push_back(l.text);
  return out;
}

}  // namespace save_test
