// Loading through the file and stream sources: retries with back-off, the
// attempt limit, corrupt files, request pool exhaustion, progress, and the
// reload after an automatic blob release.

#include "engine/resource/io_internal.h"
#include "tests/resource/pack_fixture.h"
#include "tests/support/special_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

using namespace packfix;

namespace {

// Takes packs from mount through load to ready or failed, using real temporary files and a
// scripted in-memory stream. A load call only issues the request; later polls collect the result,
// parse the pack, activate its assets or schedule a retry. Time comes from a fake clock in
// world(), so back-off and blob release are tested without waiting. The tests therefore depend on
// the exact number of polls and on when the clock moves between them. Expected outcomes are read
// from the pack state, the captured log and the count of I/O requests in use.
class LoadTest : public ResourceTest {
 protected:
  // Builds the retry message exactly as the registry logs it, since the tests compare whole lines.
  // The longest result is under 60 characters, so the buffer cannot cut it off.
  static std::string line_retry(uint32_t id, int attempt, uint32_t delay) {
    char buf[96];
    snprintf(buf, sizeof buf, "pack 0x%08X attempt %d, retry in %ums", id, attempt, delay);
    return buf;
  }
  // The directory does not exist, so opening the file fails on every attempt.
  static std::string missing_path() { return testing::TempDir() + "no-such-dir/missing.qvpack"; }
  // Polls until the pack leaves the loading states (the file source answers
  // on the first poll after the request).
  static void poll_load() { qv_resource_poll(); }
};

// One mesh, which gets activated, and one raw entry, which does not. That is why tests see two
// registry entries but a single activation.
Spec small_spec() {
  Spec s;
  s.entries.push_back(entry("meshes/tram", QV_RESOURCE_MESH, "MESH"));
  s.entries.push_back(raw_entry("audio/music/relax", "clip"));
  return s;
}

TEST_F(LoadTest, FileLoadsParsesAndActivates) {
  std::vector<uint8_t> b = build(small_spec());
  std::string path = write_temp(b, "game.qvpack");
  uint32_t id = qv_pack_id("game");
  ASSERT_EQ(qv_resource_mount(id, 100), QV_RESOURCE_OK);
  // The handle is requested before the pack has any content; it resolves once the load completes.
  qv_resource_handle mesh = qv_resource_request(qv_resource_id("meshes/tram"), QV_RESOURCE_MESH);
  ASSERT_EQ(qv_resource_load_file(id, path.c_str()), QV_RESOURCE_OK);
  // Issuing the request already changes the state, before any poll.
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_LOADING);
  EXPECT_TRUE(logged("loading pack " + pack_hex(id) + " from " + path));
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
  EXPECT_TRUE(logged("pack " + pack_hex(id) + " loaded (" + std::to_string(b.size()) + " bytes)"));
  EXPECT_TRUE(logged("activated 1 assets (0.0ms / 8.0ms budget)"));
  EXPECT_EQ(qv_resource_value(mesh), 100u);
  uint32_t loaded = 0, total = 0;
  qv_resource_pack_progress(id, &loaded, &total);
  EXPECT_EQ(loaded, b.size());
  EXPECT_EQ(total, b.size());
  EXPECT_EQ(qv_io_file_in_use(), 0u);
}

TEST_F(LoadTest, MissingFileRetriesWithBackOffForever) {
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  ASSERT_EQ(qv_resource_load_file(id, missing_path().c_str()), QV_RESOURCE_OK);
  const uint32_t delays[] = {500, 750, 1125, 1687, 2530, 3795, 5692, 8538, 10000, 10000, 10000, 10000};
  int attempt = 1;
  for (uint32_t delay : delays) {
    SCOPED_TRACE(attempt);
    clear_log();
    qv_resource_poll();  // the request fails
    // The first failure is a warning that names the file and the reason;
    // the retries after it are information.
    std::vector<std::string> want = {line_retry(id, attempt, delay)};
    if (attempt == 1)
      want.insert(want.begin(), "pack " + pack_hex(id) + ": cannot read " + missing_path() + " (no file there); retrying");
    EXPECT_EQ(texts(), want);
    EXPECT_EQ(texts(QV_LOG_WARN).size(), attempt == 1 ? 1u : 0u);
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_MOUNTED);
    // Not a millisecond early.
    world().now_ms += delay - 1;
    qv_resource_poll();
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_MOUNTED);
    world().now_ms += 1;
    qv_resource_poll();  // the retry is issued
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_LOADING);
    ++attempt;
  }
}

TEST_F(LoadTest, AttemptLimitFailsThePack) {
  struct Case {
    uint32_t max_attempts;
    std::vector<uint32_t> delays;  // the retries before the failure
  };
  // A limit of n allows n - 1 retries. With 4, the waits are 500, 750 and 1125, and the fourth
  // failure is final.
  const Case cases[] = {{1, {}}, {2, {500}}, {4, {500, 750, 1125}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_attempts);
    uint32_t id = qv_pack_id("game");
    qv_resource_mount(id, 100);
    qv_resource_set_retry(c.max_attempts, 500, 10000);
    clear_log();
    qv_resource_load_file(id, missing_path().c_str());
    // Each round lets one attempt fail, moves the clock past the delay and issues the next
    // attempt. The poll after the loop sees the last attempt fail.
    for (uint32_t delay : c.delays) {
      qv_resource_poll();
      world().now_ms += delay;
      qv_resource_poll();
    }
    qv_resource_poll();
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
    EXPECT_EQ(last_error(), "pack " + pack_hex(id) + " FAILED after " + std::to_string(c.max_attempts) + " attempts");
    // A failed pack stays failed.
    world().now_ms += 100000;
    qv_resource_poll();
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
    // Unmounting lets the next case mount the same id again with a fresh attempt count.
    qv_resource_unmount(id);
  }
}

TEST_F(LoadTest, RetryPicksUpAFileThatAppearsLater) {
  std::string path = testing::TempDir() + "late.qvpack";
  remove(path.c_str());
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  qv_resource_set_retry(0, 200, 1000);
  qv_resource_load_file(id, path.c_str());
  qv_resource_poll();
  EXPECT_TRUE(logged(line_retry(id, 1, 200)));
  write_temp(build(small_spec()), "late.qvpack");
  world().now_ms += 200;
  qv_resource_poll();
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
  qv_resource_pack_info info;
  ASSERT_TRUE(qv_resource_pack_info_at(0, &info));
  EXPECT_EQ(info.attempts, 2u);
  EXPECT_STREQ(info.path, path.c_str());
}

TEST_F(LoadTest, CorruptFileFailsAtOnceWithoutRetries) {
  std::vector<uint8_t> b = build(small_spec());
  // The file can still be read in full, so the failure comes from parsing. Only failed reads are
  // retried; reading the same bad bytes again would not help.
  b[H_CRC] ^= 0x10;  // one bit of the CRC field
  std::string path = write_temp(b, "flipped.qvpack");
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  qv_resource_load_file(id, path.c_str());
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
  std::vector<std::string> errors = {"CRC32 mismatch", "pack " + pack_hex(id) + " parse failed"};
  EXPECT_EQ(texts(QV_LOG_ERROR), errors);
  // This is longer than the largest delay of 10000, so a retry scheduled by mistake would run here
  // and change the log.
  world().now_ms += 60000;
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
  EXPECT_EQ(texts(QV_LOG_ERROR), errors);
  EXPECT_EQ(qv_resource_entry_count(), 0u);
}

// An empty file opens and reads without error, so it counts as a corrupt pack and not as a missing
// one: the pack fails at the first poll.
TEST_F(LoadTest, EmptyFileIsTooSmall) {
  std::string path = write_temp({}, "empty.qvpack");
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  qv_resource_load_file(id, path.c_str());
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
  EXPECT_EQ(texts(QV_LOG_ERROR), (std::vector<std::string>{"blob too small", "pack " + pack_hex(id) + " parse failed"}));
}

TEST_F(LoadTest, FullRequestPoolFailsTheLoad) {
  std::string path = write_temp(build(small_spec()), "pool.qvpack");
  // Each load holds one request until a poll, so this loop fills the pool. The ids start at 100
  // and must stay below 200, the extra pack's id, which holds for pools of up to 100 requests.
  for (uint32_t i = 0; i < QV_RESOURCE_IO_REQUESTS; ++i) {
    qv_resource_mount(100 + i, 0);
    ASSERT_EQ(qv_resource_load_file(100 + i, path.c_str()), QV_RESOURCE_OK);
  }
  qv_resource_mount(200, 0);
  // A full pool fails the pack immediately, with no retry scheduled.
  EXPECT_EQ(qv_resource_load_file(200, path.c_str()), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "load failed to issue I/O request");
  EXPECT_EQ(qv_resource_pack_state(200), QV_PACK_FAILED);
  // The loads in flight finish normally and free their requests.
  qv_resource_poll();
  EXPECT_EQ(qv_io_file_in_use(), 0u);
  EXPECT_EQ(qv_resource_pack_state(100), QV_PACK_READY);
}

TEST_F(LoadTest, PathTooLongIsRefused) {
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  std::string path(300, 'a');
  EXPECT_EQ(qv_resource_load_file(id, path.c_str()), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "load_file path too long (300 bytes, at most 255)");
  // A load that cannot start fails the pack, so whoever waits for it (the
  // boot) sees the failure instead of a pack that never loads.
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
}

TEST_F(LoadTest, UnmountCancelsTheRequestInFlight) {
  std::string path = write_temp(build(small_spec()), "cancel.qvpack");
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  qv_resource_load_file(id, path.c_str());
  // There is no poll between load and unmount, so the request is still open when the pack goes
  // away.
  EXPECT_EQ(qv_io_file_in_use(), 1u);
  qv_resource_unmount(id);
  EXPECT_EQ(qv_io_file_in_use(), 0u);
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_MOUNTED);  // 0: not mounted
  // The state of an unmounted pack looks the same as that of a mounted one, so this count is what
  // proves the pack is gone.
  EXPECT_EQ(qv_resource_pack_count(), 0u);
}

// >>stream source
struct FakeStream {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> steps;  // bytes available at each poll
  // Index of the next entry in steps.
  size_t step = 0;
  bool open_ok = true;
  bool fail = false;
  int closes = 0;
};

bool stream_open(void* user) { return static_cast<FakeStream*>(user)->open_ok; }
// Plays back the script. A set fail flag wins over everything else; otherwise each call uses up
// one step and reports pending, and the call after the last step reports all bytes and done. With
// three steps, the fourth poll completes the stream.
int32_t stream_poll(void* user, uint32_t* loaded, uint32_t* total) {
  FakeStream* s = static_cast<FakeStream*>(user);
  *total = (uint32_t)s->bytes.size();
  if (s->fail) return QV_STREAM_FAILED;
  if (s->step < s->steps.size()) {
    *loaded = s->steps[s->step++];
    return QV_STREAM_PENDING;
  }
  *loaded = *total;
  return QV_STREAM_DONE;
}
// Hands over the whole content in one call and refuses any other size.
bool stream_read(void* user, uint8_t* dst, uint32_t size) {
  FakeStream* s = static_cast<FakeStream*>(user);
  if (size != s->bytes.size()) return false;
  memcpy(dst, s->bytes.data(), size);
  return true;
}
// Counts the calls, so tests can check that each successful open is matched by one close.
void stream_close(void* user) { static_cast<FakeStream*>(user)->closes++; }

TEST_F(LoadTest, StreamReportsProgressThenParses) {
  FakeStream fs;
  fs.bytes = build(small_spec());
  uint32_t total = (uint32_t)fs.bytes.size();
  fs.steps = {0, 10, total / 2};
  // The stream functions reach fs through this pointer, so fs has to outlive the load.
  qv_resource_stream src = {stream_open, stream_poll, stream_read, stream_close, &fs};
  uint32_t id = qv_pack_id("stream");
  qv_resource_mount(id, 10);
  ASSERT_EQ(qv_resource_load_stream(id, &src), QV_RESOURCE_OK);
  struct Step {
    uint8_t state;
    uint32_t loaded;
  };
  // With nothing received the pack still counts as loading; the first bytes turn it into
  // streaming. The poll that reports done also reads and parses, so the pack is ready within that
  // same poll.
  const Step steps[] = {{QV_PACK_LOADING, 0}, {QV_PACK_STREAMING, 10}, {QV_PACK_STREAMING, total / 2},
                        {QV_PACK_READY, total}};
  for (const Step& s : steps) {
    qv_resource_poll();
    EXPECT_EQ(qv_resource_pack_state(id), s.state);
    uint32_t loaded = 0, all = 0;
    qv_resource_pack_progress(id, &loaded, &all);
    EXPECT_EQ(loaded, s.loaded);
    // The total is compared only once bytes have arrived.
    if (s.loaded) {
      EXPECT_EQ(all, total);
    }
  }
  EXPECT_EQ(fs.closes, 1);
  EXPECT_EQ(qv_resource_entry_count(), 2u);
  EXPECT_EQ(qv_io_stream_in_use(), 0u);
}

TEST_F(LoadTest, StreamFailuresAreRetried) {
  FakeStream fs;
  fs.bytes = build(small_spec());
  fs.open_ok = false;
  qv_resource_stream src = {stream_open, stream_poll, stream_read, stream_close, &fs};
  uint32_t id = qv_pack_id("stream");
  qv_resource_mount(id, 10);
  qv_resource_load_stream(id, &src);
  qv_resource_poll();
  EXPECT_TRUE(logged(line_retry(id, 1, 500)));
  // A stream whose open failed must not be closed.
  EXPECT_EQ(fs.closes, 0);  // never opened
  fs.open_ok = true;
  // The second attempt opens but fails while polling, so this time close has to run once.
  fs.fail = true;
  world().now_ms += 500;
  // One poll issues the second attempt, the next sees it fail. It is attempt 2, so the wait grows
  // from 500 to 750.
  qv_resource_poll();
  qv_resource_poll();
  EXPECT_TRUE(logged(line_retry(id, 2, 750)));
  EXPECT_EQ(fs.closes, 1);
  fs.fail = false;
  world().now_ms += 750;
  qv_resource_poll();
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
}

// The limits an installation sets: a file that is plainly not there (nothing
// at the path, a folder, a FIFO, a loop of links) fails at once, naming the
// path; one that cannot be read for another reason is retried for a bounded
// time only.
TEST_F(LoadTest, RetryLimitsFailAnAbsentPackAtOnceAndAnUnreadableOneInTime) {
  TestTempDir tmp("retry_limits_");
  const std::string dir = tmp.path();
  const std::string folder = dir + "/folder.qvpack";
  std::filesystem::create_directories(test_fs_path(folder));
  // FIFOs are POSIX only; a loop of links needs the right to make links
  // (Windows gives it to few users): a row whose entry cannot be made is left out.
  const std::string fifo = dir + "/fifo.qvpack";
  const bool have_fifo = SpecialOutput::make_bare_fifo(fifo);
  const std::string loop = dir + "/loop.qvpack";
  std::error_code ec;
  std::filesystem::create_symlink("loop.qvpack", test_fs_path(loop), ec);
  const bool have_loop = !ec;
  struct Case {
    std::string path;
    std::string reason;
    bool made;
  };
  const Case cases[] = {
      {missing_path(), "no file there", true},
      {folder, "not a regular file", true},
      {fifo, "not a regular file", have_fifo},
      {loop, "a loop of links", have_loop},
  };
  TestWatchdog watchdog(30, "loading a pack beside a FIFO");  // an open that waits on the FIFO would hang here
  for (const Case& c : cases) {
    if (!c.made) continue;
    SCOPED_TRACE(c.path);
    uint32_t id = qv_pack_id("game");
    qv_resource_mount(id, 100);
    qv_resource_set_retry_limits(30000, true);
    clear_log();
    qv_resource_load_file(id, c.path.c_str());
    qv_resource_poll();
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
    EXPECT_EQ(last_error(), "pack " + pack_hex(id) + ": cannot read " + c.path + " (" + c.reason + ")");
    EXPECT_EQ(std::string(qv_resource_pack_failure(id)), c.path + ": " + c.reason);
    qv_resource_unmount(id);
  }

  // Not absent (a source that cannot open yet): retried until 30 s have
  // passed since the first attempt, then failed with the last reason.
  FakeStream fs;
  fs.bytes = build(small_spec());
  fs.open_ok = false;
  qv_resource_stream src = {stream_open, stream_poll, stream_read, stream_close, &fs};
  uint32_t id = qv_pack_id("stream");
  qv_resource_mount(id, 10);
  qv_resource_set_retry_limits(30000, true);
  qv_resource_load_stream(id, &src);
  double start = world().now_ms;
  int polls = 0;
  while (qv_resource_pack_state(id) != QV_PACK_FAILED && polls++ < 1000) {
    world().now_ms += 100;
    qv_resource_poll();
  }
  ASSERT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
  EXPECT_GE(world().now_ms - start, 30000.0);
  EXPECT_LE(world().now_ms - start, 30000.0 + 200.0);
  EXPECT_EQ(last_error().rfind("pack " + pack_hex(id) + " FAILED after ", 0), 0u) << last_error();
  EXPECT_NE(last_error().find(" attempts in 30 s (stream: the source could not be opened)"), std::string::npos)
      << last_error();
  for (const std::string& p : {folder, fifo, loop}) remove(p.c_str());
  rmdir(dir.c_str());
}

// >>blob release and reload
// A type whose resolved handles pin their pack's blob (as fonts do).
constexpr uint8_t kPinType = 5;

TEST_F(LoadTest, ReleasedBlobComesBackWhenAPinningHandleNeedsIt) {
  Spec s = small_spec();
  s.entries.push_back(entry("fonts/body", kPinType, "FONT"));
  std::vector<uint8_t> b = build(s);
  std::string path = write_temp(b, "auto.qvpack");
  // The callbacks and the pin flag must be in place before the load, because the font is activated
  // when the pack is parsed.
  qv_resource_set_type_callbacks(kPinType, fake_activate, fake_deactivate);
  qv_resource_set_type_flags(kPinType, QV_RESOURCE_FLAG_PIN_BLOB);
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  // The blob may be dropped once 1000 ms have passed with nothing pinning it. Assets that are
  // already activated stay active without it.
  qv_resource_set_blob_policy(id, QV_BLOB_AUTO, 1000);
  qv_resource_load_file(id, path.c_str());
  qv_resource_poll();
  ASSERT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
  world().now_ms += 1000;
  qv_resource_poll();
  qv_resource_pack_info info;
  ASSERT_TRUE(qv_resource_pack_info_at(0, &info));
  EXPECT_EQ(info.blob_size, 0u);  // released

  // The font is active, but resolving it needs the blob: the pack reloads.
  qv_resource_handle font = qv_resource_request(qv_resource_id("fonts/body"), kPinType);
  // This poll finds that the font needs the missing blob and schedules the reload, which puts the
  // pack back to mounted.
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_MOUNTED);
  EXPECT_FALSE(qv_resource_is_active(font));
  qv_resource_poll();  // issued
  qv_resource_poll();  // loaded, resolved
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
  EXPECT_TRUE(qv_resource_is_active(font));
  ASSERT_TRUE(qv_resource_pack_info_at(0, &info));
  EXPECT_EQ(info.blob_size, b.size());
  // The resolved font handle now holds the blob in memory.
  EXPECT_EQ(info.pins, 1u);
  // Reloading did not activate anything a second time.
  EXPECT_EQ(world().activated.size(), 2u);
}

TEST_F(LoadTest, ReloadOfAChangedFileIsRefused) {
  qv_resource_set_type_callbacks(kPinType, fake_activate, fake_deactivate);
  qv_resource_set_type_flags(kPinType, QV_RESOURCE_FLAG_PIN_BLOB);
  uint32_t id = qv_pack_id("game");
  struct Case {
    const char* font;  // one per case: handles live until shutdown
    std::string first_bytes;
    std::string second_bytes;
    bool same_size;
  };
  // The first case changes the length, 4 bytes to 11, and is caught by the file size. The second
  // keeps the length, so only a comparison of the contents can reveal it.
  const Case cases[] = {{"fonts/a", "FONT", "FONT-BIGGER", false}, {"fonts/b", "FONT", "TNOF", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    Spec first, second;
    first.entries.push_back(entry(c.font, kPinType, c.first_bytes));
    second.entries.push_back(entry(c.font, kPinType, c.second_bytes));
    std::vector<uint8_t> a = build(first), b = build(second);
    std::string path = write_temp(a, "changed.qvpack");
    qv_resource_mount(id, 100);
    qv_resource_set_blob_policy(id, QV_BLOB_AUTO, 10);
    qv_resource_load_file(id, path.c_str());
    qv_resource_poll();
    world().now_ms += 10;
    qv_resource_poll();  // blob released
    // The overwrite comes after the blob was released, so the reload reads bytes that differ from
    // those the active assets were made from.
    write_temp(b, "changed.qvpack");
    qv_resource_handle font = qv_resource_request(qv_resource_id(c.font), kPinType);
    qv_resource_poll();  // reload scheduled
    qv_resource_poll();  // issued
    qv_resource_poll();  // read and refused
    // A refused reload is final: the pack fails and no retry is scheduled.
    EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_FAILED);
    std::string want = c.same_size ? "pack " + pack_hex(id) + " reload refused: file contents changed since the first load"
                                   : "pack " + pack_hex(id) + " reload refused: file is " + std::to_string(b.size()) +
                                         " bytes, was " + std::to_string(a.size()) + " when first loaded";
    EXPECT_EQ(last_error(), want);
    EXPECT_FALSE(qv_resource_is_active(font));
    qv_resource_unmount(id);
  }
}

TEST_F(LoadTest, LoadingAReadyPackAgainKeepsItsBlob) {
  std::string path = write_temp(build(small_spec()), "again.qvpack");
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  qv_resource_handle relax = qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
  qv_resource_load_file(id, path.c_str());
  qv_resource_poll();
  // Raw values point straight into the pack's blob, so an unchanged pointer after the second load
  // shows that the first blob was kept.
  const uint8_t* before = qv_resource_raw(relax, nullptr);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(qv_resource_load_file(id, path.c_str()), QV_RESOURCE_OK);
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
  // Readers of the first copy are not left pointing at freed memory.
  EXPECT_EQ(qv_resource_raw(relax, nullptr), before);
  EXPECT_EQ(qv_resource_entry_count(), 2u);
  // The mesh was activated by the first load and not again by the second.
  EXPECT_EQ(world().activated.size(), 1u);
}

// >>contract
using LoadDeathTest = LoadTest;

TEST_F(LoadDeathTest, LoadingAPackThatIsNotMountedOrLoadingAborts) {
  EXPECT_DEATH(qv_resource_load_file(qv_pack_id("nope"), "x"), "qv_resource_load_file: pack not mounted");
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  // Without a poll the request stays in flight, which is the state the next check needs.
  qv_resource_load_file(id, missing_path().c_str());
  EXPECT_DEATH(qv_resource_load_file(id, "x"), "qv_resource_load_file: pack is already loading");
  uint32_t v = qv_pack_id("virtual");
  // A virtual pack gets its values by registration and has no file behind it.
  qv_resource_mount_virtual(v, 1);
  EXPECT_DEATH(qv_resource_load_file(v, "x"), "a virtual pack cannot load");
}

}  // namespace
