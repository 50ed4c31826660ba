// The registry: resolution by priority and mount order, virtual packs,
// activation (failures, budget, duplicates, invalidation), blob policies and
// pins, unmounting, the rebuild hooks, handles and the contract checks.
#include "tests/resource/pack_fixture.h"

using namespace packfix;

namespace {

// An alias in effect; it gives these tests their own suite name, and HookTest extends it.
class RegistryTest : public ResourceTest {};

// Builds a single-entry pack, so a pack's one blob can double as its label in the activation log.
Spec one(const char* path, uint8_t type, const std::string& bytes) {
  Spec s;
  s.entries.push_back(entry(path, type, bytes));
  return s;
}

// >>resolution
TEST_F(RegistryTest, PriorityThenMountOrderDecides) {
  // Both packs offer the same resource id, and the winner has to follow from priority and, on a
  // tie, from the order of mounting.
  struct Case {
    const char* name;
    int16_t first_priority, second_priority;  // in mount order
    const char* winner;                       // "first" or "second"
  };
  const Case cases[] = {
      {"higher priority mounted first", 100, 90, "first"},
      {"higher priority mounted second", 90, 100, "second"},
      {"equal priority: the later mount", 100, 100, "second"},
      {"negative priorities", -5, -6, "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mount_parsed("first", c.first_priority, one("meshes/tram", QV_RESOURCE_MESH, "first"));
    mount_parsed("second", c.second_priority, one("meshes/tram", QV_RESOURCE_MESH, "second"));
    // The world lives through all the cases, so the list is emptied to count this case's
    // activations alone.
    world().activated.clear();
    qv_resource_handle h = qv_resource_request(qv_resource_id("meshes/tram"), QV_RESOURCE_MESH);
    qv_resource_poll();
    // Both candidates are activated, the losing one too. That is why a later change of priority or
    // an unmount can switch over without a new activation.
    ASSERT_EQ(world().activated.size(), 2u);
    // The fake activator hands out rising numbers, so the last two calls got next_value - 2 and
    // next_value - 1. After the first case these are 100 and 101 with next_value at 102. The
    // activation log tells which pack got which, so no activation order is assumed.
    uint32_t first_value = world().activated[0] == "first" ? world().next_value - 2 : world().next_value - 1;
    uint32_t second_value = world().activated[0] == "first" ? world().next_value - 1 : world().next_value - 2;
    EXPECT_EQ(qv_resource_value(h), std::string(c.winner) == "first" ? first_value : second_value);
    qv_resource_unmount(qv_pack_id("first"));
    qv_resource_unmount(qv_pack_id("second"));
    qv_resource_poll();
    // The handle outlives its packs: with no candidate left it reads 0, and the next case requests
    // the same id and uses it again.
    EXPECT_EQ(qv_resource_value(h), 0u);
  }
}

TEST_F(RegistryTest, SetPriorityMovesTheResolution) {
  uint32_t game = mount_parsed("game", 100, one("textures/sky", QV_RESOURCE_TEXTURE, "game"));
  uint32_t music = mount_parsed("music", 90, one("textures/sky", QV_RESOURCE_TEXTURE, "music"));
  qv_resource_handle h = qv_resource_request(qv_resource_id("textures/sky"), QV_RESOURCE_TEXTURE);
  qv_resource_poll();
  uint32_t game_value = qv_resource_value(h);
  uint32_t version = qv_resource_version(h);
  // One above the other pack's 100, so the order flips without relying on the rule for ties. The
  // change shows after the next poll.
  EXPECT_EQ(qv_resource_set_priority(music, 101), QV_RESOURCE_OK);
  qv_resource_poll();
  EXPECT_NE(qv_resource_value(h), game_value);
  // The version changes along with the value, so code that caches a value can compare versions to
  // find out that it is stale.
  EXPECT_NE(qv_resource_version(h), version);
  EXPECT_EQ(qv_resource_set_priority(qv_pack_id("none"), 1), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "set_priority pack not found");
  // Unmounting the winner falls back to the other pack.
  qv_resource_unmount(music);
  qv_resource_poll();
  // The same number as before shows that the losing entry kept its activation throughout;
  // activating it again would have given a new value.
  EXPECT_EQ(qv_resource_value(h), game_value);
  (void)game;
}

TEST_F(RegistryTest, RawDataAppearsWhenItsPackArrives) {
  // A request may come before any pack holds the resource. The handle is usable at once and reads
  // as empty until a pack supplies the data.
  qv_resource_handle relax = qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
  qv_resource_poll();
  uint32_t size = 1;
  EXPECT_EQ(qv_resource_value(relax), 0u);
  EXPECT_EQ(qv_resource_raw(relax, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(qv_resource_is_active(relax));

  Spec s;
  s.entries.push_back(raw_entry("audio/music/relax", "OggS relax clip"));
  uint32_t music = mount_parsed("music", 90, s);
  qv_resource_poll();
  EXPECT_EQ(qv_resource_pack_state(music), QV_PACK_READY);
  EXPECT_TRUE(qv_resource_is_active(relax));
  const uint8_t* raw = qv_resource_raw(relax, &size);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string((const char*)raw, size), "OggS relax clip");
  EXPECT_TRUE(world().activated.empty());  // raw data needs no activation
}

// >>virtual packs
TEST_F(RegistryTest, RegisterOnlyOnVirtualPacks) {
  // A real pack at priority 100 stays underneath the virtual one mounted at 200 below, so the test
  // can watch the value being covered and uncovered.
  uint32_t game = mount_parsed("game", 100, one("meshes/box", QV_RESOURCE_MESH, "box"));
  uint64_t box = qv_resource_id("meshes/box");
  EXPECT_EQ(qv_resource_register(game, box, QV_RESOURCE_MESH, 7), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "register on non-virtual pack");
  EXPECT_EQ(qv_resource_register(qv_pack_id("none"), box, QV_RESOURCE_MESH, 7), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "register pack not found");

  qv_resource_handle h = qv_resource_request(box, QV_RESOURCE_MESH);
  qv_resource_poll();
  uint32_t from_pack = qv_resource_value(h);
  uint32_t overlay = qv_pack_id("overlay");
  ASSERT_EQ(qv_resource_mount_virtual(overlay, 200), QV_RESOURCE_OK);
  ASSERT_EQ(qv_resource_register(overlay, box, QV_RESOURCE_MESH, 7), QV_RESOURCE_OK);
  qv_resource_poll();
  // The registered number is handed out as given, without going through the type's activator.
  EXPECT_EQ(qv_resource_value(h), 7u);
  ASSERT_EQ(qv_resource_register(overlay, box, QV_RESOURCE_MESH, 8), QV_RESOURCE_OK);  // update
  qv_resource_poll();
  EXPECT_EQ(qv_resource_value(h), 8u);
  // 0 is what a handle without a value reads as, so it cannot be registered as a value; the entry
  // holding 8 remains until it is unregistered.
  EXPECT_EQ(qv_resource_register(overlay, box, QV_RESOURCE_MESH, 0), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "register with value 0");
  ASSERT_EQ(qv_resource_unregister(overlay, box), QV_RESOURCE_OK);
  qv_resource_poll();
  EXPECT_EQ(qv_resource_value(h), from_pack);
  // Virtual values belong to their registrant: unmounting does not deactivate them.
  qv_resource_register(overlay, box, QV_RESOURCE_MESH, 9);
  world().deactivated.clear();
  qv_resource_unmount(overlay);
  EXPECT_TRUE(world().deactivated.empty());
}

// >>activation
TEST_F(RegistryTest, FailedActivationWaitsForInvalidation) {
  Spec s;
  s.entries.push_back(entry("shaders/broken.frag", QV_RESOURCE_SHADER, "!broken"));
  s.entries.push_back(entry("shaders/fine.vert", QV_RESOURCE_SHADER, "fine"));
  mount_parsed("game", 100, s);
  qv_resource_handle broken = qv_resource_request(qv_resource_id("shaders/broken.frag"), QV_RESOURCE_SHADER);
  qv_resource_handle fine = qv_resource_request(qv_resource_id("shaders/fine.vert"), QV_RESOURCE_SHADER);
  // Five polls but one attempt for each blob: a failed entry is not retried on its own, which
  // would repeat the failing work every frame.
  for (int i = 0; i < 5; ++i) qv_resource_poll();
  EXPECT_EQ(world().activated, (std::vector<std::string>{"!broken", "fine"}));
  EXPECT_EQ(qv_resource_value(broken), 0u);
  EXPECT_FALSE(qv_resource_is_active(broken));
  qv_resource_entry_info info;
  ASSERT_TRUE(qv_resource_entry_info_at(0, &info));
  EXPECT_EQ(info.state, QV_ENTRY_FAILED);
  // The line counts successes, so the two attempts are logged as one asset.
  EXPECT_TRUE(logged("activated 1 assets (0.0ms / 8.0ms budget)"));

  // Invalidation retries the failure and re-activates the good one with a new value.
  uint32_t fine_value = qv_resource_value(fine);
  uint32_t fine_version = qv_resource_version(fine);
  world().activated.clear();
  qv_resource_invalidate_type(QV_RESOURCE_SHADER);
  // The failed shader holds no value, so the good one's is the single value given back.
  EXPECT_EQ(world().deactivated, (std::vector<uint32_t>{fine_value}));
  EXPECT_EQ(qv_resource_value(fine), 0u);  // the old value is gone at once
  qv_resource_poll();
  // Invalidation clears the failed state as well, so the broken shader gets a second attempt next
  // to the good one.
  EXPECT_EQ(world().activated, (std::vector<std::string>{"!broken", "fine"}));
  EXPECT_NE(qv_resource_value(fine), 0u);
  EXPECT_NE(qv_resource_value(fine), fine_value);
  EXPECT_NE(qv_resource_version(fine), fine_version);
  // Other types are left alone.
  world().activated.clear();
  qv_resource_invalidate_type(QV_RESOURCE_MESH);
  qv_resource_poll();
  EXPECT_TRUE(world().activated.empty());
}

// Nine of the ten blobs have the same bytes but separate offsets, and each is activated by itself:
// sharing depends on the place in the file, not on equal content.
TEST_F(RegistryTest, ActivationStaysWithinTheBudget) {
  Spec s;
  for (int i = 0; i < 10; ++i) s.entries.push_back(entry(("meshes/m" + std::to_string(i)).c_str(), QV_RESOURCE_MESH, "m"));
  s.entries.back().bytes = bytes_of("last");
  mount_parsed("game", 100, s);
  world().activate_cost_ms = 3.0;  // each activation takes 3 ms of the fake clock
  struct Frame {
    size_t total_activated;
    const char* line;
  };
  // The budget is compared with the time already spent before the next activation starts. At 3 ms
  // each, 0, 3 and 6 are below 8 and 9 is not, so three run and the total overshoots to 9 ms. Ten
  // entries therefore take 3 + 3 + 3 + 1.
  const Frame frames[] = {
      {3, "activated 3 assets (9.0ms / 8.0ms budget)"},
      {6, "activated 3 assets (9.0ms / 8.0ms budget)"},
      {9, "activated 3 assets (9.0ms / 8.0ms budget)"},
      {10, "activated 1 assets (3.0ms / 8.0ms budget)"},
  };
  for (const Frame& f : frames) {
    clear_log();
    qv_resource_poll();
    EXPECT_EQ(world().activated.size(), f.total_activated);
    EXPECT_EQ(texts(), (std::vector<std::string>{f.line}));
  }
  // Unlimited: everything in one poll.
  qv_resource_unmount(qv_pack_id("game"));
  // 0 means no limit, so the ten activations of 3 ms run in one poll and the line reports 30 ms
  // against 0.
  qv_resource_set_budget(0);
  mount_parsed("game", 100, s);
  world().activated.clear();
  clear_log();
  qv_resource_poll();
  EXPECT_EQ(world().activated.size(), 10u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"activated 10 assets (30.0ms / 0.0ms budget)"}));
}

TEST_F(RegistryTest, DuplicatesShareOneActivation) {
  Spec s;
  s.entries.push_back(entry("textures/a", QV_RESOURCE_TEXTURE, "same pixels"));
  Entry dup = entry("textures/b", QV_RESOURCE_TEXTURE, "");
  // build gives this entry the offset and size of entry 0, which is how a pack stores two ids with
  // the same data.
  dup.share_with = 0;
  s.entries.push_back(dup);
  Entry other_type = entry("meshes/c", QV_RESOURCE_MESH, "");
  other_type.share_with = 0;  // same bytes, another type: its own activation
  s.entries.push_back(other_type);
  uint32_t game = mount_parsed("game", 100, s);
  qv_resource_handle a = qv_resource_request(qv_resource_id("textures/a"), QV_RESOURCE_TEXTURE);
  qv_resource_handle b = qv_resource_request(qv_resource_id("textures/b"), QV_RESOURCE_TEXTURE);
  qv_resource_handle c = qv_resource_request(qv_resource_id("meshes/c"), QV_RESOURCE_MESH);
  qv_resource_poll();
  // Three entries, two calls: both textures share one, and the mesh needs its own because its type
  // has another activator and meaning for the value.
  EXPECT_EQ(world().activated.size(), 2u);
  EXPECT_NE(qv_resource_value(a), 0u);
  EXPECT_EQ(qv_resource_value(b), qv_resource_value(a));
  EXPECT_NE(qv_resource_value(c), qv_resource_value(a));
  qv_resource_entry_info info;
  ASSERT_TRUE(qv_resource_entry_info_at(1, &info));
  EXPECT_TRUE(info.duplicate);
  ASSERT_TRUE(qv_resource_entry_info_at(2, &info));
  EXPECT_FALSE(info.duplicate);
  // Each value is deactivated once, on invalidation and on unmount alike.
  qv_resource_invalidate_type(QV_RESOURCE_TEXTURE);
  // Both texture entries carry the value, but giving it back twice would release a number that is
  // already gone.
  EXPECT_EQ(world().deactivated.size(), 1u);
  qv_resource_poll();
  // The two from before plus one new call that serves both textures again.
  EXPECT_EQ(world().activated.size(), 3u);
  EXPECT_EQ(qv_resource_value(b), qv_resource_value(a));
  world().deactivated.clear();
  qv_resource_unmount(game);
  // One for the shared texture value and one for the mesh.
  EXPECT_EQ(world().deactivated.size(), 2u);
}

// >>blob policies and pins
constexpr uint8_t kFont = 5;

TEST_F(RegistryTest, AutoPolicyReleasesAnIdleBlob) {
  Spec s;
  Entry tex = entry("textures/t", QV_RESOURCE_TEXTURE, "pixels");
  tex.meta = {{0x77, bytes_of("meta")}};
  s.entries.push_back(tex);
  s.entries.push_back(raw_entry("audio/click", "click"));
  // The same content at a lower priority and with the default policy. The handles resolve to the
  // other pack, and this one shows later that its blob is still held.
  uint32_t keep = mount_parsed("keep", 1, s);
  uint32_t autop = qv_pack_id("auto");
  qv_resource_mount(autop, 2);
  // The policy belongs to a mounted pack, so this comes after the mount; for an unknown id the
  // call fails, as checked at the end.
  qv_resource_set_blob_policy(autop, QV_BLOB_AUTO, 5000);
  std::vector<uint8_t> b = build(s);
  qv_resource_parse_pack(autop, b.data(), b.size());
  qv_resource_handle tex_h = qv_resource_request(tex.id, QV_RESOURCE_TEXTURE);
  qv_resource_handle click = qv_resource_request(qv_resource_id("audio/click"), QV_RESOURCE_RAW);
  qv_resource_poll();
  uint32_t value = qv_resource_value(tex_h);
  ASSERT_NE(value, 0u);
  ASSERT_NE(qv_resource_raw(click, nullptr), nullptr);
  ASSERT_NE(qv_resource_meta(tex_h, 0x77, nullptr), nullptr);

  // Stops 1 ms short of the 5000 ms limit; the step of 1 ms further down reaches it exactly, and
  // that is already enough for the release.
  world().now_ms += 4999;
  qv_resource_poll();
  // This read at 4999 ms does not restart the idle time, since the blob still goes at 5000.
  EXPECT_NE(qv_resource_raw(click, nullptr), nullptr);
  world().now_ms += 1;
  qv_resource_poll();
  // The value stays; raw data and metadata of the pack are gone.
  EXPECT_EQ(qv_resource_value(tex_h), value);
  // The lower pack holds the same clip with its blob intact, but a released blob does not change
  // the resolution: the handle stays with the winning pack and reads null.
  EXPECT_EQ(qv_resource_raw(click, nullptr), nullptr);
  EXPECT_EQ(qv_resource_meta(tex_h, 0x77, nullptr), nullptr);
  clear_log();
  qv_resource_dump_pack(autop);
  EXPECT_EQ(texts()[1], "  (no blob data to dump)");
  // KEEP never releases.
  world().now_ms += 1e9;
  qv_resource_poll();
  clear_log();
  qv_resource_dump_pack(keep);
  EXPECT_NE(texts()[0].find("blob=yes"), std::string::npos);
  EXPECT_EQ(qv_resource_set_blob_policy(qv_pack_id("x"), QV_BLOB_AUTO, 1), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "set_blob_policy pack not found");
}

TEST_F(RegistryTest, PinnedBlobIsHeldWithOneWarningPerEpisode) {
  qv_resource_set_type_callbacks(kFont, fake_activate, fake_deactivate);
  // With this flag an active entry pins the blob of its pack, for types whose values go on reading
  // the blob after activation.
  qv_resource_set_type_flags(kFont, QV_RESOURCE_FLAG_PIN_BLOB);
  uint32_t game = qv_pack_id("game");
  qv_resource_mount(game, 100);
  qv_resource_set_blob_policy(game, QV_BLOB_AUTO, 100);
  std::vector<uint8_t> b = build(one("fonts/body", kFont, "FONT"));
  qv_resource_parse_pack(game, b.data(), b.size());
  qv_resource_handle font = qv_resource_request(qv_resource_id("fonts/body"), kFont);
  qv_resource_poll();
  ASSERT_TRUE(qv_resource_is_active(font));
  // The three escaped bytes are the UTF-8 form of a long dash. The pack id is in decimal here,
  // while the unmount message below prints it as lower-case hex.
  std::string warning = "blob pack " + std::to_string(game) + " pinned (pins=1) \xE2\x80\x94 QV_BLOB_AUTO held as KEEP";
  clear_log();
  for (int i = 0; i < 5; ++i) {
    // Each step is ten times the 100 ms limit, so every one of the five polls finds the release
    // due and held back; the log still gets one line.
    world().now_ms += 1000;
    qv_resource_poll();
  }
  ASSERT_EQ(world().lines.size(), 1u);
  EXPECT_EQ(world().lines[0].level, QV_LOG_WARN);
  EXPECT_EQ(world().lines[0].text, warning);
  qv_resource_pack_info info;
  ASSERT_TRUE(qv_resource_pack_info_at(0, &info));
  EXPECT_EQ(info.pins, 1u);
  // The blob is still there at its full 60 bytes: 32 of header, 24 for the entry and 4 of data.
  EXPECT_EQ(info.blob_size, b.size());

  clear_log();
  qv_resource_unmount(game);
  char want[160];
  snprintf(want, sizeof want, "unmount pack 0x%08x while blob pinned (pins=1) \xE2\x80\x94 consumers will render tofu", game);
  // The pin gives a warning in the form of an error line but does not stop the unmount, and the
  // font's value is gone right after it.
  EXPECT_EQ(texts(QV_LOG_ERROR), (std::vector<std::string>{want}));
  EXPECT_EQ(qv_resource_value(font), 0u);
}

// >>unmount
TEST_F(RegistryTest, UnmountDeactivatesAndClearsValuesAtOnce) {
  Spec s;
  s.entries.push_back(entry("meshes/a", QV_RESOURCE_MESH, "a"));
  s.entries.push_back(entry("textures/b", QV_RESOURCE_TEXTURE, "b"));
  s.entries.push_back(entry("shaders/c.vert", QV_RESOURCE_SHADER, "!c"));  // failed: nothing to deactivate
  uint32_t game = mount_parsed("game", 100, s);
  qv_resource_handle a = qv_resource_request(qv_resource_id("meshes/a"), QV_RESOURCE_MESH);
  qv_resource_handle b = qv_resource_request(qv_resource_id("textures/b"), QV_RESOURCE_TEXTURE);
  qv_resource_poll();
  uint32_t va = qv_resource_value(a), vb = qv_resource_value(b);
  uint32_t version = qv_resource_version(a);
  EXPECT_EQ(qv_resource_unmount(game), QV_RESOURCE_OK);
  // Values are given back in entry order, and the failed shader adds nothing because its
  // activation returned 0.
  EXPECT_EQ(world().deactivated, (std::vector<uint32_t>{va, vb}));
  // No stale value is handed out between the unmount and the next poll.
  EXPECT_EQ(qv_resource_value(a), 0u);
  // The version moves at the unmount itself, without a poll, so a cached value can be recognised
  // as stale at once.
  EXPECT_NE(qv_resource_version(a), version);
  EXPECT_EQ(qv_resource_entry_count(), 0u);
  EXPECT_EQ(qv_resource_pack_count(), 0u);
  EXPECT_EQ(qv_resource_unmount(game), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "unmount pack not found");
}

TEST_F(RegistryTest, MountTwiceIsRefused) {
  EXPECT_EQ(qv_resource_mount(qv_pack_id("game"), 100), QV_RESOURCE_OK);
  EXPECT_EQ(qv_resource_mount(qv_pack_id("game"), 90), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "pack already mounted");
  // Virtual and ordinary packs share one set of ids, so neither kind can be mounted over the
  // other.
  EXPECT_EQ(qv_resource_mount_virtual(qv_pack_id("game"), 90), QV_RESOURCE_ERROR);
  EXPECT_EQ(qv_resource_pack_count(), 1u);
}

// >>rebuild hooks
struct HookLog {
  // One line for each hook call, in call order, with the blob's text and the value, so that a test
  // can compare whole sequences.
  std::vector<std::string> events;
  int changed_calls = 0;
  int register_rounds = 0;  // the changed hook re-registers this many times
  uint32_t overlay = 0;
};
// Static because the hooks are plain functions without a context argument; HookTest resets it
// before each test.
HookLog& hooks() {
  static HookLog h;
  return h;
}

// Refuses blobs that start with 'R'; stores a tag in the user slot.
bool text_resolve(const uint8_t* blob, uint32_t size, uint32_t value, void** slot) {
  std::string bytes(blob ? (const char*)blob : "", size);
  hooks().events.push_back("resolve " + bytes + " " + std::to_string(value));
  // The refusal comes before the slot is written, so a refused blob leaves no tag behind.
  if (!bytes.empty() && bytes[0] == 'R') return false;
  // Static so that the address stored in the slot stays valid after the call returns.
  static int tag;
  *slot = &tag;
  return true;
}
void text_release(const uint8_t* blob, uint32_t size, uint32_t value, void** slot) {
  hooks().events.push_back("release " + std::string(blob ? (const char*)blob : "", size) + " " + std::to_string(value));
  *slot = nullptr;
}
void text_changed(const uint8_t* blob, uint32_t size, qv_resource_handle, uint32_t value) {
  hooks().changed_calls++;
  hooks().events.push_back("changed " + std::string(blob ? (const char*)blob : "", size) + " " + std::to_string(value));
  if (hooks().register_rounds > 0) {
    // Counts down before registering, so the requests for more rounds run out. With one round set,
    // the registered value is 1000 + 0.
    hooks().register_rounds--;
    // Asks for another round: a virtual value appears for another resource.
    qv_resource_register(hooks().overlay, 0xABC, QV_RESOURCE_MESH, 1000 + (uint32_t)hooks().register_rounds);
  }
}

// Adds the font type with all its hooks on top of the common setup, with shared hook state that
// starts empty for each test.
class HookTest : public RegistryTest {
 protected:
  void SetUp() override {
    // The base setup has to run first: it initialises the resource module that the calls below
    // configure.
    RegistryTest::SetUp();
    hooks() = HookLog{};
    qv_resource_set_type_callbacks(kFont, fake_activate, fake_deactivate);
    qv_resource_set_type_hooks(kFont, text_resolve, text_release);
    qv_resource_set_type_changed(kFont, text_changed);
    qv_resource_set_type_flags(kFont, QV_RESOURCE_FLAG_RESOLVE);
  }
};

TEST_F(HookTest, ResolveRefusalFallsBackAndHooksFollowEveryChange) {
  mount_parsed("low", 10, one("fonts/ui", kFont, "low"));
  mount_parsed("high", 20, one("fonts/ui", kFont, "Refused"));
  qv_resource_handle h = qv_resource_request(qv_resource_id("fonts/ui"), kFont);
  // The poll activates both blobs and then resolves by priority.
  qv_resource_poll();
  // Activation order follows the slots: low (100), then high (101).
  EXPECT_EQ(hooks().events, (std::vector<std::string>{"resolve Refused 101", "resolve low 100", "changed low 100"}));
  // The value comes from the pack with priority 10, because a refusal sends the search on to the
  // next candidate.
  EXPECT_EQ(qv_resource_value(h), 100u);
  EXPECT_NE(qv_resource_user_slot(h), nullptr);
  uint32_t version = qv_resource_version(h);

  // A refused entry is not offered again; nothing changes on later rebuilds.
  hooks().events.clear();
  // Forces a new resolution without changing its outcome: the better pack is already refused, and
  // the other is the one candidate left.
  qv_resource_set_priority(qv_pack_id("low"), 5);
  qv_resource_poll();
  EXPECT_TRUE(hooks().events.empty());
  EXPECT_EQ(qv_resource_version(h), version);

  // A better accepted candidate: release the old resolution, resolve the new.
  mount_parsed("best", 30, one("fonts/ui", kFont, "best"));
  qv_resource_poll();
  // The release comes first, so the old resolution is taken down before the new one fills the user
  // slot. The refused blob is not offered again here either.
  EXPECT_EQ(hooks().events, (std::vector<std::string>{"release low 100", "resolve best 102", "changed best 102"}));
  EXPECT_EQ(qv_resource_value(h), 102u);
  EXPECT_NE(qv_resource_version(h), version);

  // Losing it: release at unmount, then the fallback.
  hooks().events.clear();
  qv_resource_unmount(qv_pack_id("best"));
  qv_resource_poll();
  // The fallback comes back with its old value of 100: it stayed activated while it was covered,
  // but it has to go through the resolve hook again.
  EXPECT_EQ(hooks().events, (std::vector<std::string>{"release best 102", "resolve low 100", "changed low 100"}));

  // Shutdown releases what is still resolved.
  hooks().events.clear();
  qv_resource_shutdown();
  EXPECT_EQ(hooks().events, (std::vector<std::string>{"release low 100"}));
  // TearDown shuts the module down once more, so it has to be running again by then.
  qv_resource_init();  // for TearDown
}

TEST_F(HookTest, HooksThatChangeTheRegistryGetAnotherRound) {
  hooks().overlay = qv_pack_id("overlay");
  qv_resource_mount_virtual(hooks().overlay, 1);
  // Requested up front so that a handle is waiting for the value which the changed hook registers
  // during the poll.
  qv_resource_handle extra = qv_resource_request(0xABC, QV_RESOURCE_MESH);
  mount_parsed("game", 10, one("fonts/ui", kFont, "font"));
  qv_resource_request(qv_resource_id("fonts/ui"), kFont);
  // Lets the hook register once. The new value belongs to a mesh, which has no changed hook in
  // this test, so the second round ends the rebuild.
  hooks().register_rounds = 1;
  qv_resource_poll();
  EXPECT_EQ(hooks().changed_calls, 1);
  // The registration made in the changed hook was resolved in the same poll.
  EXPECT_EQ(qv_resource_value(extra), 1000u);
}

using HookDeathTest = HookTest;

TEST_F(HookDeathTest, ARebuildThatNeverSettlesAborts) {
  // The block runs in a child process, so the endless hook and the overlay pack leave the parent's
  // registry as it was.
  EXPECT_DEATH(
      {
        hooks().overlay = qv_pack_id("overlay");
        qv_resource_mount_virtual(hooks().overlay, 1);
        qv_resource_request(0xABC, QV_RESOURCE_MESH);
        // A type whose changed hook keeps registering new values.
        qv_resource_set_type_changed(QV_RESOURCE_MESH, [](const uint8_t*, uint32_t, qv_resource_handle, uint32_t v) {
          // Each call registers a value one higher, so each round sees a change and calls the hook
          // again: 1, 2, 3 and so on until the limit of 4 rounds stops the poll.
          qv_resource_register(qv_pack_id("overlay"), 0xABC, QV_RESOURCE_MESH, v + 1);
        });
        qv_resource_register(hooks().overlay, 0xABC, QV_RESOURCE_MESH, 1);
        qv_resource_poll();
      },
      "qv_resource_poll: rebuild did not settle after 4 rounds");
}

// >>handles
TEST_F(RegistryTest, HandlesCarryIndexAndGeneration) {
  // The low 16 bits of a handle are a slot index counted from 1 and the high 16 bits a generation
  // that is not 0, so 0 is free to mean no handle.
  qv_resource_handle a = qv_resource_request(111, QV_RESOURCE_MESH);
  qv_resource_handle b = qv_resource_request(222, QV_RESOURCE_RAW);
  EXPECT_EQ(a & 0xFFFFu, 1u);
  EXPECT_EQ(b & 0xFFFFu, 2u);
  EXPECT_NE(a >> 16, 0u);
  EXPECT_NE(b >> 16, 0u);
  EXPECT_EQ(qv_resource_request(111, QV_RESOURCE_MESH), a);
  EXPECT_EQ(qv_resource_find(111), a);
  // Looking up an unknown id returns 0 and creates nothing, as the handle count of 3 below
  // confirms.
  EXPECT_EQ(qv_resource_find(333), 0u);
  EXPECT_EQ(qv_resource_type(b), QV_RESOURCE_RAW);
  // Ids that share their low bits probe to distinct slots.
  qv_resource_handle c = qv_resource_request(111 + QV_RESOURCE_HASH_SLOTS, QV_RESOURCE_MESH);
  EXPECT_NE(c, a);
  // Adding the table size keeps the low bits of 111, so both ids start probing at the same place;
  // the lookup has to compare the full id to tell them apart.
  EXPECT_EQ(qv_resource_find(111 + QV_RESOURCE_HASH_SLOTS), c);
  EXPECT_EQ(qv_resource_handle_count(), 3u);

  // After a restart the same slot gets a new generation: old handles are stale.
  qv_resource_shutdown();
  qv_resource_init();
  qv_resource_handle again = qv_resource_request(111, QV_RESOURCE_MESH);
  EXPECT_EQ(again & 0xFFFFu, 1u);
  // The index is 1 again, so the difference lies in the generation. This keeps a handle from
  // before the restart from reaching the new resource.
  EXPECT_NE(again, a);
  EXPECT_EQ(qv_resource_type(a), 0u);
  EXPECT_FALSE(qv_resource_is_active(a));
  EXPECT_EQ(qv_resource_value(0), 0u);
  // Index 1 is in use, but the made-up generation does not match, so the handle reads as type 0.
  EXPECT_EQ(qv_resource_type(0x7FFF0001u), 0u);
}

TEST_F(RegistryTest, SameActivationPairMayBeSetAgain) {
  // The fixture's SetUp has already set this pair. Repeating the same one is accepted; a different
  // one aborts, as the death test below checks.
  qv_resource_set_type_callbacks(QV_RESOURCE_MESH, fake_activate, fake_deactivate);
  EXPECT_STREQ(qv_resource_type_name(QV_RESOURCE_MESH), "mesh");
  EXPECT_STREQ(qv_resource_type_name(QV_RESOURCE_TEXTURE), "texture");
  EXPECT_STREQ(qv_resource_type_name(QV_RESOURCE_SHADER), "shader");
  EXPECT_STREQ(qv_resource_type_name(QV_RESOURCE_RAW), "???");
  EXPECT_STREQ(qv_resource_type_name(200), "???");
}

using RegistryDeathTest = RegistryTest;

// Exists to differ from fake_activate; what it returns plays no part.
uint32_t other_activate(const uint8_t*, uint32_t) { return 1; }

TEST_F(RegistryDeathTest, ContractViolationsAbort) {
  // Done in the parent, so every child process below starts with this handle already present.
  qv_resource_request(111, QV_RESOURCE_MESH);
  EXPECT_DEATH(qv_resource_request(111, QV_RESOURCE_TEXTURE), "qv_resource_request: resource requested with another type");
  EXPECT_DEATH(qv_resource_set_type_callbacks(QV_RESOURCE_MESH, other_activate, fake_deactivate),
               "type already has a different activation pair");
  // Valid types are 0 to 7, which makes 8 the first one refused.
  EXPECT_DEATH(qv_resource_request(1, 8), "type must be below 8");
  // The loop runs to the limit inclusive, so it makes 17 mounts with distinct ids and the last one
  // finds the 16 slots taken.
  EXPECT_DEATH(
      {
        for (uint32_t i = 0; i <= QV_RESOURCE_MAX_PACKS; ++i) qv_resource_mount(i, 0);
      },
      "qv_resource_mount: all 16 pack slots are in use");
  // The handle for 111 already takes one place, so the table fills before the loop reaches its
  // last id.
  EXPECT_DEATH(
      {
        for (uint64_t i = 1; i <= QV_RESOURCE_MAX_HANDLES + 1; ++i) qv_resource_request(1000 + i, QV_RESOURCE_MESH);
      },
      "resource handle table full");
  EXPECT_DEATH(
      {
        uint32_t v = qv_pack_id("v");
        qv_resource_mount_virtual(v, 0);
        for (uint64_t i = 1; i <= QV_RESOURCE_MAX_ENTRIES + 1; ++i) qv_resource_register(v, i, QV_RESOURCE_MESH, 1);
      },
      "qv_resource_register: resource registry full");
  // The shutdown happens in the parent because the child starts from the parent's state; the init
  // afterwards restores what TearDown expects.
  qv_resource_shutdown();
  EXPECT_DEATH(qv_resource_poll(), "qv_resource_poll: resource module not initialized");
  qv_resource_init();
}

}  // namespace
