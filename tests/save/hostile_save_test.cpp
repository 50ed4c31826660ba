// A bounded hostile-save run: seeded mutations of a real save written by a
// bot run of the headless runner, each loaded with no backup, the good
// backup or a damaged one, played for a moment, shut down and loaded again.
// Half of them start from the save as written, with its checksum; half from
// the same save without it (as an earlier build wrote it, or a hand edit
// leaves it), so that the damage reaches every document's reader.
// It holds: nothing aborts or hangs; the damaged primary is always kept byte
// for byte; a good backup is never replaced by a file that loads worse;
// a changed save that still has a checksum never loads as it is; every save
// the game writes loads back cleanly.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/save/storage.h"
#include "tests/save/game_save_fixture.h"
#include "tests/support/child_process.h"

namespace game_save_test {
namespace {

const int kMutations = 400;
const int kPlayFrames = 45;
const uint32_t kSeed = 0x5eed2112u;

// >>seeded randomness
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

// >>mutations
struct Place {
  qv_json_value* parent;
  qv_json_value* node;
};

void collect(qv_json_value* parent, std::vector<Place>* out) {
  for (qv_json_value* c = qv_json_first(parent); c; c = qv_json_next(c)) {
    out->push_back({parent, c});
    collect(c, out);
  }
}

qv_json_value* deep_array(qv_json_arena* a, int depth) {
  qv_json_value* top = qv_json_make_array(a);
  qv_json_value* at = top;
  for (int i = 1; at && i < depth; ++i) {
    qv_json_value* inner = qv_json_make_array(a);
    if (!qv_json_append(at, inner)) return nullptr;
    at = inner;
  }
  return top;
}

qv_json_value* odd_value(qv_json_arena* a, Rng& r) {
  switch (r.below(18)) {
    case 0: return qv_json_make_number(a, 1e300);
    case 1: return qv_json_make_number(a, -1e300);
    case 2: return qv_json_make_number(a, 9223372036854775807.0);
    case 3: return qv_json_make_number(a, -1);
    case 4: return qv_json_make_number(a, -2147483649.0);
    case 5: return qv_json_make_number(a, 1.5);
    case 6: return qv_json_make_string(a, "99999999999999999999");
    case 7: return qv_json_make_string(a, "-5");
    case 8: return qv_json_make_string(a, "5");
    case 9: return qv_json_make_bool(a, true);
    case 10: return qv_json_make_null(a);
    case 11: return qv_json_make_array(a);
    case 12: return qv_json_make_object(a);
    case 13: return qv_json_make_string(a, std::string(100000 + r.below(1000), 'x').c_str());
    case 14: return deep_array(a, r.below(2) ? 50 : 200);  // deeper nesting comes as text (mutate_text)
    case 15: return qv_json_make_string(a, "9000000000000000000");  // the i64 ceiling
    case 16: return qv_json_make_number(a, 4294967294.0);          // the u32 ceiling
    default: return qv_json_make_string(a, "\xff\xfe\xc3(");  // written as U+FFFD
  }
}

// One structural mutation of a random member: a new value, removed, doubled
// under the same key, an extra member, or a key with bad UTF-8.
void mutate_tree(qv_json_value* root, qv_json_arena* a, Rng& r) {
  std::vector<Place> places;
  collect(root, &places);
  if (places.empty()) return;
  Place at = places[r.below((uint32_t)places.size())];
  bool in_object = qv_json_is_object(at.parent);
  switch (r.below(6)) {
    case 0:
    case 1:
      qv_json_replace(at.parent, at.node, odd_value(a, r));
      break;
    case 2:
      qv_json_detach(at.parent, at.node);
      break;
    case 3:
      if (in_object) qv_json_add_n(a, at.parent, qv_json_key(at.node), qv_json_key_len(at.node), qv_json_copy(a, at.node));
      else qv_json_append(at.parent, qv_json_copy(a, at.node));
      break;
    case 4:
      if (qv_json_is_object(at.node)) qv_json_add(a, at.node, "extra_member", odd_value(a, r));
      else if (in_object) qv_json_add(a, at.parent, "unknown_member", odd_value(a, r));
      break;
    default:
      if (in_object) qv_json_add(a, at.parent, "bad\xff\xfekey", qv_json_copy(a, at.node));
      break;
  }
}

// Byte-level damage: flips, truncation, NaN and infinities in place of a
// number, nesting deeper than any reader takes, bad UTF-8 inside a string.
void mutate_text(std::string* text, Rng& r) {
  if (text->empty()) return;
  size_t at = r.below((uint32_t)text->size());
  switch (r.below(5)) {
    case 0:
      (*text)[at] = (char)((*text)[at] ^ (char)(1 + r.below(255)));
      break;
    case 1:
      text->resize(at);
      break;
    case 2: {
      size_t digit = text->find_first_of("0123456789", at);
      if (digit == std::string::npos) digit = text->find_first_of("0123456789");
      if (digit == std::string::npos) break;
      size_t end = text->find_first_not_of("0123456789.eE+-", digit);
      static const char* const kOdd[] = {"NaN", "-Infinity", "nan", "1e999", "-0"};
      text->replace(digit, (end == std::string::npos ? text->size() : end) - digit, kOdd[r.below(5)]);
      break;
    }
    case 3: {
      size_t digit = text->find_first_of("0123456789", at);
      if (digit != std::string::npos) text->replace(digit, 1, std::string(1500, '[') + std::string(1500, ']'));
      break;
    }
    default: {
      size_t quote = text->find('"', at);
      if (quote != std::string::npos) text->insert(quote + 1, "\xc3\x28\xa0\xa1");
      break;
    }
  }
}

std::string mutate(const std::string& base, Rng& r) {
  std::string text = base;
  int rounds = 1 + (int)r.below(3);
  for (int i = 0; i < rounds; ++i) {
    if (r.below(3) == 0) {
      mutate_text(&text, r);
      continue;
    }
    JsonDoc doc(text);
    if (!doc.root()) {
      mutate_text(&text, r);
      continue;
    }
    mutate_tree(doc.root(), doc.arena(), r);
    std::string printed = json_print(doc.root());
    if (printed != "(print failed)") text = printed;
  }
  return text;
}

// >>folder checks
bool folder_holds(const std::string& dir, const std::string& bytes) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file() && read_file(e.path().string()) == bytes) return true;
  return false;
}

bool clean(const game_save_load_report& r) { return r.state == GAME_SAVE_LOAD_LOADED && r.failed_count == 0; }

// >>the bot's save
std::string g_bot_save;        // as written, ending with its checksum
std::string g_bot_save_plain;  // the same without the checksum

class HostileSaves : public GameSaveTest {
 public:
  static void SetUpTestSuite() {
    std::string dir = std::string(::testing::TempDir()) + "hostile_bot_save";
    std::filesystem::remove_all(dir);
    ChildResult r = run_child(LURROW_SIM_PATH, {"--bot", "--seconds", "300", "--save-root", dir, "--wall-clock-ms",
                                                "1767225600000", "--log-level", "error", "--report",
                                                dir + ".report.json"});
    if (exit_code(r) == 0) g_bot_save = read_file(dir + "/autosave.json");
    g_bot_save_plain = save_text_unsealed(g_bot_save);
    std::filesystem::remove_all(dir);
  }

  // Loads `file` as the only file of a scratch folder: how well does it load?
  game_save_load_report probe(const std::string& file) {
    std::string saved_root = root;
    root = base + "/probe";
    std::filesystem::remove_all(root);
    write_file(primary(), file);
    game_storage_set_root_override(root.c_str(), nullptr, 0);
    game_save_load_report r = boot();
    stop();
    root = saved_root;
    game_storage_set_root_override(root.c_str(), nullptr, 0);
    return r;
  }
};

TEST_F(HostileSaves, SeededMutationsNeverTrapOrLoseThePlayer) {
  ASSERT_FALSE(g_bot_save.empty()) << "the bot run wrote no save";
  ASSERT_NE(g_bot_save_plain, g_bot_save) << "the bot's save has no checksum";
  auto started = std::chrono::steady_clock::now();
  // QV_HOSTILE_SEED runs another seed by hand; the suite always runs kSeed.
  const char* seed_text = getenv("QV_HOSTILE_SEED");
  Rng rng{seed_text ? (uint32_t)strtoul(seed_text, nullptr, 0) | 1u : kSeed};
  std::map<int, int> states;
  int runs = 0, with_reset_fragments = 0, kept_aside = 0, held = 0, backups_replaced = 0, rewritten = 0, caught = 0;
  for (int m = 0; m < kMutations; ++m) {
    const bool sealed = m % 2 == 1;
    const std::string& good = sealed ? g_bot_save : g_bot_save_plain;
    const std::string damaged = mutate(good, rng);
    const std::string damaged_backup = mutate(good, rng);
    const bool still_sealed = damaged != good && damaged.find("\"checksum\"") != std::string::npos;
    for (int mode = 0; mode < 3; ++mode) {  // no backup, the good one, a damaged one
      SCOPED_TRACE("mutation " + std::to_string(m) + ", backup mode " + std::to_string(mode));
      ++runs;
      std::filesystem::remove_all(root);
      write_file(primary(), damaged);
      if (mode == 1) write_file(backup(), good);
      if (mode == 2) write_file(backup(), damaged_backup);
      testing::internal::CaptureStderr();
      game_save_load_report first = boot();
      ++states[first.state];
      with_reset_fragments += first.failed_count > 0;
      if (still_sealed) {
        ++caught;
        EXPECT_NE(first.state, GAME_SAVE_LOAD_LOADED) << "a changed save passed its checksum";
      }
      play(kPlayFrames);
      held += game_save_writes_held();
      stop();

      // The damaged primary is kept byte for byte, under some name.
      EXPECT_TRUE(folder_holds(root, damaged)) << "state " << first.state << ": " << first.message;
      kept_aside += exists(path("autosave.corrupt"));

      // A good backup is never replaced by a file that loads worse.
      if (mode == 1 && read_file(backup()) != good) {
        ++backups_replaced;
        std::string replacement = read_file(backup());
        game_save_load_report r = probe(replacement);
        EXPECT_TRUE(clean(r)) << "the good backup was replaced by a file that loads with state " << r.state
                              << " and " << r.failed_count << " reset fragments";
      }

      // Every save the game wrote loads back cleanly.
      std::string written = read_file(primary());
      game_save_load_report again = boot();
      if (exists(primary()) && written != damaged) {
        ++rewritten;
        EXPECT_TRUE(clean(again)) << "the game wrote a save that loads with state " << again.state << " ("
                                  << again.message << ") and " << again.failed_count << " reset fragments";
      }
      stop();
      testing::internal::GetCapturedStderr();
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string figures = "mutations " + std::to_string(kMutations) + ", runs " + std::to_string(runs) +
                        ", first-load states";
  for (const auto& s : states) figures += " " + std::to_string(s.first) + ":" + std::to_string(s.second);
  figures += ", with reset fragments " + std::to_string(with_reset_fragments) + ", a copy at autosave.corrupt " +
             std::to_string(kept_aside) + ", writes held " + std::to_string(held) + ", good backup replaced " +
             std::to_string(backups_replaced) + ", changed with a checksum " + std::to_string(caught) +
             ", rewritten primaries reloaded " + std::to_string(rewritten) +
             ", seconds " + std::to_string(seconds);
  printf("hostile saves: %s\n", figures.c_str());
  RecordProperty("figures", figures);
}

}  // namespace
}  // namespace game_save_test
