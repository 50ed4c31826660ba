// The load ladder on real files: every report state and message, the save
// document's layout, orphans and per-fragment failures.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/save/save_fixture.h"

namespace save_test {
namespace {

std::vector<std::string> member_names(const qv_json_value* object) {
  std::vector<std::string> names;
  for (const qv_json_value* item = qv_json_first(object); item; item = qv_json_next(item))
    names.push_back(qv_json_key(item));
  return names;
}

// Plain substring search. Callers put the closing newline into the expected text, which pins the
// end of the message, while other stderr output before or after it does no harm.
bool contains_line(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST_F(SaveTest, EmptyRootWritesOneSaveAtOnceWithMembersInOrder) {
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_NEW_GAME);
  EXPECT_STREQ(report.message, "no save found; new game");
  // The save and the lock that gives the folder to this copy of the game.
  EXPECT_EQ(list_dir(root), (std::vector<std::string>{"autosave.json", "game-lurrow.lock"}));

  // The bytes themselves: unformatted, members in their fixed order.
  std::string text = read_file(primary());
  const std::string head =
      R"({"format":1,"save_version":3,"saved_at":1700000000000,"save_seq":1,"app":"game-lurrow","build":"0",)"
      R"("features":{"settings":{"value":100,"note":"","v":1},"items":{)";
  EXPECT_EQ(text.substr(0, head.size()), head);
  JsonDoc doc(text);
  ASSERT_NE(doc.root(), nullptr);
  EXPECT_EQ(member_names(doc.root()),
            (std::vector<std::string>{"format", "save_version", "saved_at", "save_seq", "app", "build", "features",
                                      "checksum"}));
  EXPECT_EQ(member_names(qv_json_get(doc.root(), "features")),
            (std::vector<std::string>{"settings", "items", "gameplay_boxes", "game"}));

  // Every document reset, then every document seeded, in registration order.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset:settings", "reset:items", "reset:gameplay_boxes", "reset:game",
                                               "new_game:settings", "new_game:items", "new_game:gameplay_boxes",
                                               "new_game:game"}));
  EXPECT_FALSE(game_save_is_dirty());
  EXPECT_EQ(game_save_last_save_seq(), 1);
  EXPECT_EQ(game_save_last_saved_at(), 1700000000000);
}

// A clean load takes its counter and time from the file, copies the primary to the backup and
// leaves nothing to write.
TEST_F(SaveTest, ValidSaveLoadsAndBecomesTheBackup) {
  write_file(primary(), make_save(7, features_with(1, 2, 3, 4)));
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_STREQ(report.message, "loaded");
  EXPECT_EQ(report.failed_count, 0);
  EXPECT_EQ(g_docs[0].value, 1);
  EXPECT_EQ(g_docs[3].value, 4);
  EXPECT_EQ(game_save_last_save_seq(), 7);
  // This is the time stored in the file, not the 1700000000000 that a fresh save gets in the test
  // above, so loading must not stamp a new time.
  EXPECT_EQ(game_save_last_saved_at(), 1600000000000);
  EXPECT_EQ(read_file(backup()), read_file(primary()));
  EXPECT_FALSE(game_save_is_dirty());
  // Only the post_load hooks are recorded. A reset or new_game entry here would mean that loaded
  // values had been at risk of being replaced by defaults.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"post_load:settings", "post_load:items", "post_load:gameplay_boxes",
                                               "post_load:game"}));
  // An identical save still advances the counter.
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  EXPECT_EQ(seq_on_disk(), 8);
}

TEST_F(SaveTest, CorruptPrimaryRecoversFromBackup) {
  const std::string corrupt = "{\"format\":1,\"save_ver";
  write_file(primary(), corrupt);
  write_file(backup(), make_save(5, features_with(11, 12, 13, 14)));
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_STREQ(report.message, "primary corrupt; recovered from backup");
  EXPECT_EQ(g_docs[1].value, 12);
  // The recovered state is written at once and becomes the new backup; the
  // corrupt file is kept, not written over.
  EXPECT_EQ(seq_on_disk(), 6);
  EXPECT_EQ(read_file(backup()), read_file(primary()));
  EXPECT_EQ(read_file(path("autosave.corrupt")), corrupt);
  EXPECT_FALSE(game_save_is_read_only());
  EXPECT_EQ(warnings(),
            (std::vector<std::string>{"game_save: primary save unusable (save is not valid JSON: unexpected end of text at byte 21)",
                                      "game_save: primary corrupt; recovered from backup"}));
}

// With every quarantine name taken the oldest copy makes room, so the
// corrupt primary is kept and the recovered progress reaches the disk.
TEST_F(SaveTest, CorruptPrimaryWithEveryQuarantineNameTakenRotatesAndRecovers) {
  for (const char* name : {"autosave.corrupt", "autosave.corrupt-1", "autosave.corrupt-2"}) write_file(path(name), name);
  write_file(primary(), "{torn");
  write_file(backup(), make_save(5, features_with(11, 12, 13, 14)));
  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_EQ(seq_on_disk(), 6);
  EXPECT_FALSE(game_save_writes_held());
  ASSERT_GE(warnings().size(), 2u);
  EXPECT_EQ(warnings()[warnings().size() - 2], "game_storage: every quarantine name was taken; removed the oldest copy (" +
                                                   path("autosave.corrupt") + ")");
  EXPECT_EQ(read_file(path("autosave.corrupt")), "autosave.corrupt-1");
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), "autosave.corrupt-2");
  EXPECT_EQ(read_file(path("autosave.corrupt-2")), "{torn");
}

// When the primary cannot be moved aside at all, the backup is still played
// but nothing is written over the damaged file until it can be moved.
TEST_F(SaveTest, CorruptPrimaryThatCannotBeMovedRecoversWithWritesHeld) {
  std::filesystem::create_directories(path("autosave.corrupt") + "/inside");
  for (const char* name : {"autosave.corrupt-1", "autosave.corrupt-2"}) write_file(path(name), name);
  write_file(primary(), "{torn");
  write_file(backup(), make_save(5, features_with(11, 12, 13, 14)));
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_EQ(g_docs[0].value, 11);
  EXPECT_TRUE(game_save_writes_held());
  ASSERT_GE(warnings().size(), 2u);
  EXPECT_EQ(warnings()[warnings().size() - 2],
            "game_save: the unusable save could not be moved aside (quarantine retention limit reached for this slot); "
            "recovered from backup, writes held");
  EXPECT_EQ(warnings().back(), "game_save: primary corrupt; recovered from backup");
  tick_until(now_ms + 5000);
  EXPECT_EQ(read_file(primary()), "{torn");
  std::filesystem::remove_all(path("autosave.corrupt"));
  tick_until(now_ms + 3000);
  EXPECT_FALSE(game_save_writes_held());
  EXPECT_EQ(read_file(path("autosave.corrupt")), "{torn");
  EXPECT_EQ(seq_on_disk(), 6);
}

TEST_F(SaveTest, UnreadablePrimaryRecoversFromBackupOrAwaitsNewGame) {
  // One character over the storage limit makes the read itself fail. The loader never gets to
  // parse the text, which is why the report says unreadable and not corrupt.
  const std::string oversized(GAME_STORAGE_TEXT_MAX + 1, ' ');
  write_file(primary(), oversized);
  write_file(backup(), make_save(5, features_with(11, 12, 13, 14)));
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_STREQ(report.message, "primary unreadable; recovered from backup");
  EXPECT_EQ(read_file(path("autosave.corrupt")), oversized);
  EXPECT_EQ(seq_on_disk(), 6);

  // The second round keeps the quarantine copy from the first, so the same bad content now has to
  // go to autosave.corrupt-1.
  write_file(primary(), oversized);
  std::filesystem::remove(backup());
  start();
  report = load();
  // Without a backup there is nothing to play, so the load stops here and the save stays read-only
  // until the player asks for a new game.
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_AWAITING_NEW_GAME);
  EXPECT_STREQ(report.message, "save read failed; original quarantined; new game");
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), oversized);
  EXPECT_TRUE(game_save_is_read_only());
  ASSERT_FALSE(warnings().empty());
  EXPECT_EQ(warnings().back(), "game_save: autosave read failed; original quarantined; awaiting new game");
}

// Both files bad: each goes to the next free quarantine name (the backup
// first, so that no later backup is written over it); kept files are never
// written over; when no name is left the primary stays where it is and
// nothing is written until it can be moved.
TEST_F(SaveTest, BothCorruptQuarantineUnderNumberedNames) {
  write_file(path("autosave.corrupt"), "older quarantine");
  write_file(primary(), "bad primary");
  write_file(backup(), "{bad backup");
  start();
  g_docs[0].value = 55;
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_AWAITING_NEW_GAME);
  EXPECT_STREQ(report.message, "primary and backup corrupt; quarantined, awaiting new game");
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), "{bad backup");
  EXPECT_EQ(read_file(path("autosave.corrupt-2")), "bad primary");
  EXPECT_EQ(read_file(path("autosave.corrupt")), "older quarantine");
  EXPECT_FALSE(exists(primary()));
  EXPECT_FALSE(exists(backup()));
  EXPECT_NE(std::find(warnings().begin(), warnings().end(),
                      "game_save: the unusable backup was moved to quarantine (" + path("autosave.corrupt-1") + ")"),
            warnings().end());
  EXPECT_EQ(g_docs[0].value, 0);  // reset, not seeded
  EXPECT_TRUE(game_save_is_read_only());
  EXPECT_EQ(game_save_status(), 2);
  // Nothing is written while waiting for New Game.
  game_save_mark_dirty();
  tick_until(now_ms + 5000);
  EXPECT_FALSE(exists(primary()));
  char msg[128];
  EXPECT_FALSE(game_save_save_manual(msg, sizeof msg));
  EXPECT_STREQ(msg, "save is read-only until New Game or a successful repair/import");
  game_save_new_game_result ng = game_save_new_game(nullptr, msg, sizeof msg);
  EXPECT_TRUE(ng.applied);
  EXPECT_TRUE(ng.saved);
  EXPECT_EQ(g_docs[0].value, 100);
  EXPECT_EQ(game_save_status(), 0);

  // No name can be made free: a folder sits at the oldest name.
  std::filesystem::remove(path("autosave.corrupt"));
  std::filesystem::create_directories(path("autosave.corrupt") + "/inside");
  write_file(primary(), "bad primary, no room");
  write_file(backup(), "{also bad");
  start();
  report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE);
  EXPECT_STREQ(report.message, "corrupt save could not be moved aside; retrying, writes held");
  EXPECT_TRUE(game_save_writes_held());
  EXPECT_EQ(warnings().back(),
            "game_save: the save is corrupt but could not be moved aside (quarantine retention limit reached for this "
            "slot); retrying, writes held");
  EXPECT_EQ(g_docs[0].value, 100);  // the player can play
  ng = game_save_new_game(nullptr, msg, sizeof msg);
  EXPECT_TRUE(ng.applied);
  EXPECT_FALSE(ng.saved);
  EXPECT_STREQ(msg, "save is held: the previous file could not be moved aside");
  tick_until(now_ms + 5000);
  EXPECT_EQ(read_file(primary()), "bad primary, no room");

  // Room again: the next tick moves the file and saving resumes.
  std::filesystem::remove_all(path("autosave.corrupt"));
  lines.clear();
  tick_until(now_ms + 100);
  EXPECT_FALSE(game_save_writes_held());
  EXPECT_EQ(read_file(path("autosave.corrupt")), "bad primary, no room");
  EXPECT_EQ(warnings(), std::vector<std::string>{"game_save: the unusable save could finally be moved aside; saving resumed"});
  tick_until(now_ms + 2000);
  EXPECT_TRUE(exists(primary()));
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), "{bad backup");
}

// The same file without a free quarantine name. Unlike the unreadable case above, which awaits New
// Game, this one starts a new save in memory and holds writes so the original survives.
TEST_F(SaveTest, UnreadablePrimaryWithNoQuarantineRoomIsHeld) {
  std::filesystem::create_directories(path("autosave.corrupt") + "/inside");
  for (const char* name : {"autosave.corrupt-1", "autosave.corrupt-2"}) write_file(path(name), name);
  const std::string oversized(GAME_STORAGE_TEXT_MAX + 1, ' ');
  write_file(primary(), oversized);
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE);
  EXPECT_STREQ(report.message, "save unreadable; set aside; new save started");
  // Check this flag as well as the report: the state says how the load ended, while the flag says
  // that the original is still at the primary's name and blocks saving.
  EXPECT_TRUE(game_save_writes_held());
  EXPECT_EQ(warnings().back(),
            "game_save: the save could not be read but could not be moved aside (quarantine retention limit reached "
            "for this slot); retrying, writes held");
  EXPECT_EQ(read_file(primary()), oversized);
}

TEST_F(SaveTest, NewerSavesAreSetAside) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string meta = R"("saved_at":1,"app":"game-lurrow","build":"0",)";
  const Case cases[] = {
      {"format 2", make_save(3, features_with(1, 2, 3, 4), R"("format":2,"save_version":3,)" + meta)},
      {"save_version 4", make_save(3, features_with(1, 2, 3, 4), R"("format":1,"save_version":4,)" + meta)},
      {"items fragment v 2", make_save(3, R"("items":{"value":1,"v":2})")},
      {"fragment v beyond the 32-bit range", make_save(3, R"("game":{"value":1,"v":4294967296})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_root();
    write_file(primary(), c.text);
    start();
    game_save_load_report report = load();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_NEWER_SET_ASIDE);
    EXPECT_STREQ(report.message, "save is newer than this build; set aside; new save started");
    EXPECT_EQ(read_file(path("autosave.corrupt")), c.text);
    EXPECT_EQ(seq_on_disk(), 1);
    EXPECT_EQ(g_docs[1].value, 100);
    EXPECT_EQ(warnings(), std::vector<std::string>{"game_save: the save is newer than this build; moved to quarantine, new save started"});
  }
}

// Each rejected primary (without a backup) names its reason in the log and
// ends quarantined, awaiting New Game.
TEST_F(SaveTest, ValidationMessages) {
  struct Case {
    std::string text;
    const char* reason;
    bool validator;
  };
  const std::string f = features_with(1, 2, 3, 4);
  const std::string at_seq = R"("saved_at":1,"save_seq":2,)";
  const Case cases[] = {
      {"[1,2]", "save is not an object", false},
      {"{\"format\":1} trailing", "save is not valid JSON: trailing characters at byte 13", false},
      {"QVSV1:no-colon", "malformed transform header", false},
      {R"({"format":"1"})", "invalid save format", false},
      {R"({"format":1,"app":"other"})", "save belongs to another app", false},
      {R"({"format":1,"app":"game-lurrow","build":0})", "invalid build metadata", false},
      {R"({"format":1,"app":"game-lurrow","save_version":3})", "invalid build metadata", false},
      {R"({"format":1,"app":"game-lurrow","build":"0","save_seq":1})", "save metadata is incomplete", false},
      {R"({"format":1,"app":"game-lurrow","build":"0","saved_at":1,"save_seq":-1})", "save metadata is incomplete",
       false},
      {R"({"format":1,"app":"game-lurrow","build":"0","saved_at":1,"save_seq":"12x"})", "save metadata is incomplete",
       false},
      {(R"({"format":1,"app":"game-lurrow","build":"0",)" + at_seq + R"("save_version":0,"features":{}})"),
       "invalid save_version", false},
      {(R"({"format":1,"app":"game-lurrow","build":"0",)" + at_seq + R"("save_version":2.5,"features":{}})"),
       "invalid save_version", false},
      {(R"({"format":1,"app":"game-lurrow","build":"0",)" + at_seq + R"("save_version":3,"features":[]})"),
       "save has no features", false},
      {(R"({"format":1,"app":"game-lurrow",)" + at_seq + R"("features":{)" + f + "}}"),
       "document migrations require a validator", false},
      {(R"({"format":1,"app":"game-lurrow",)" + at_seq + R"("features":{)" + f + "}}"),
       "missing document migration step", true},
      {make_save(2, features_with(1, 501, 3, 4)), "items exceed the wallet", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    clear_root();
    write_file(primary(), c.text);
    start(c.validator);
    game_save_load_report report = load();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_AWAITING_NEW_GAME);
    ASSERT_FALSE(warnings().empty());
    EXPECT_EQ(warnings()[0], std::string("game_save: primary save unusable (") + c.reason + ")");
    EXPECT_EQ(read_file(path("autosave.corrupt")), c.text);
  }
}

// An old save: metadata present but neither save_version nor
// build, with the game's validator installed; the backup is tried next.
TEST_F(SaveTest, OldSaveWithoutMigrationFallsBackToBackup) {
  write_file(primary(), R"({"format":1,"app":"game-lurrow","saved_at":1,"save_seq":9,"features":{}})");
  write_file(backup(), make_save(4, features_with(1, 2, 3, 4)));
  start(true);
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_EQ(warnings()[0], "game_save: primary save unusable (missing document migration step)");
  // The backup's 4 plus one. The rejected primary had 9, and its counter is not carried over.
  EXPECT_EQ(seq_on_disk(), 5);
}

game_save_document_migration_fn g_no_steps[2] = {nullptr, nullptr};
bool add_note_step(qv_json_value* features, qv_json_arena* arena, char*, int) {
  qv_json_value* items = qv_json_get(features, "items");
  qv_json_remove(items, "note");
  return qv_json_add_string(arena, items, "note", "migrated");
}

TEST_F(SaveTest, DocumentMigrationStepsRunAndMarkDirty) {
  // A save at version 1 needs two steps to reach 3: from 1 to 2, then from 2 to 3.
  const game_save_document_migration_fn steps[] = {add_note_step, add_note_step};
  write_file(primary(), make_save(4, features_with(1, 2, 3, 4),
                                  R"("format":1,"save_version":1,"saved_at":1,"app":"game-lurrow",)"));
  start(true);
  game_save_set_migrations(steps, 2);
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(g_docs[1].note, "migrated");
  // The migrated state differs from the file it came from, so it must count as unsaved. Compare
  // the clean load earlier, which ends not dirty.
  EXPECT_TRUE(game_save_is_dirty());

  write_file(primary(), make_save(4, features_with(1, 2, 3, 4),
                                  R"("format":1,"save_version":2,"saved_at":1,"app":"game-lurrow",)"));
  start(true);
  // The steps are set after start() and before load(), which uses them. This save is at version 2
  // and needs just one step, but its entry is null, so the whole file is refused.
  game_save_set_migrations(g_no_steps, 2);
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_AWAITING_NEW_GAME);
  EXPECT_EQ(warnings()[0], "game_save: primary save unusable (missing document migration step)");
}

TEST_F(SaveTest, OneBadFragmentIsResetWhileTheRestLoads) {
  std::string features = R"("settings":{"value":1,"v":1},"items":{"value":"oops","v":1},)"
                         R"("gameplay_boxes":{"value":3,"v":1},"game":{"value":4,"v":1})";
  write_file(primary(), make_save(3, features));
  start();
  // A leftover value: it must become 0, which proves that the failed fragment was reset and did
  // not simply keep what was in memory.
  g_docs[1].value = 77;
  // Messages about single fragments are read from stderr here, not through warnings(), so the
  // capture has to surround the load.
  testing::internal::CaptureStderr();
  game_save_load_report report = load();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  ASSERT_EQ(report.failed_count, 1);
  EXPECT_STREQ(report.failed_names[0], "items");
  EXPECT_EQ(g_docs[1].value, 0);
  EXPECT_EQ(g_docs[0].value, 1);
  EXPECT_EQ(g_docs[2].value, 3);
  EXPECT_TRUE(contains_line(err, "game_save: fragment 'items' failed to load, reset to defaults (expected number)\n"));

  // A missing fragment is reset silently; a fragment that is not an object fails.
  write_file(primary(), make_save(3, R"("settings":{"value":1},"game":[1])"));
  start();
  g_docs[1].value = 77;
  testing::internal::CaptureStderr();
  report = load();
  err = testing::internal::GetCapturedStderr();
  // Only the array counts as a failure. The absent items fragment is reset without being reported,
  // and settings loads although it has no version member.
  ASSERT_EQ(report.failed_count, 1);
  EXPECT_STREQ(report.failed_names[0], "game");
  EXPECT_EQ(g_docs[1].value, 0);
  EXPECT_TRUE(contains_line(err, "game_save: fragment 'game' failed to load, reset to defaults (state json must be object)\n"));
}

TEST_F(SaveTest, UnknownFragmentsAreKeptAndWrittenBackUnchanged) {
  const std::string mystery = R"({"a":[1,2.5,{"b":"c"}],"v":9,"deep":{"x":null}})";
  write_file(primary(), make_save(3, features_with(1, 2, 3, 4) + ",\"mystery\":" + mystery));
  start();
  testing::internal::CaptureStderr();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains_line(err, "game_save: retaining orphan fragment 'mystery' (no registered handler)\n"));
  ASSERT_EQ(game_save_orphan_count(), 1);
  EXPECT_STREQ(game_save_orphan_name(0), "mystery");

  g_docs[0].value = 9;
  game_save_mark_dirty();
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  JsonDoc doc(read_file(primary()));
  const qv_json_value* features = qv_json_get(doc.root(), "features");
  EXPECT_EQ(member_names(features),
            (std::vector<std::string>{"settings", "items", "gameplay_boxes", "game", "mystery"}));
  EXPECT_EQ(json_print(qv_json_get(features, "mystery")), mystery);
}

TEST_F(SaveTest, TheThirtyThirdOrphanIsDropped) {
  std::string features = features_with(1, 2, 3, 4);
  // Adds extra0 to extra32, 33 unknown names in all. The first 32 in file order are kept, and
  // extra32 is the one dropped and named in the log.
  for (int i = 0; i < 33; ++i) features += ",\"extra" + std::to_string(i) + "\":{}";
  write_file(primary(), make_save(3, features));
  start();
  testing::internal::CaptureStderr();
  load();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(game_save_orphan_count(), 32);
  EXPECT_TRUE(contains_line(err, "game_save: too many orphan fragments, dropping 'extra32'\n"));
}

// A document at version 2 upgrades an older fragment through its own steps.
bool doc_step_v1_to_v2(qv_json_value* fragment, qv_json_arena* arena, char*, int) {
  double value = qv_json_number(qv_json_get(fragment, "value"));
  return qv_json_set(arena, fragment, "value", qv_json_make_number(arena, value * 10));
}

TEST_F(SaveTest, FragmentMigrationsUpgradeOneVersionAtATime) {
  static const game_save_migration_fn steps[] = {doc_step_v1_to_v2};
  // Works on a copy, so the shared handler table stays at version 1 for the other tests.
  game_save_handler items_v2 = g_handlers[1];
  items_v2.version = 2;
  items_v2.migrations = steps;
  items_v2.migration_count = 1;
  game_save_handler items_v2_no_steps = items_v2;
  items_v2_no_steps.migrations = nullptr;
  items_v2_no_steps.migration_count = 0;

  struct Case {
    const game_save_handler* handler;
    int want_value;
    int want_failed;
  };
  // The same fragment is loaded twice: with the step, 7 becomes 70 and nothing fails; without it
  // the value is reset to 0 and one failure is reported.
  const Case cases[] = {{&items_v2, 70, 0}, {&items_v2_no_steps, 0, 1}};
  for (const Case& c : cases) {
    // The fragment carries no version member and is treated as version 1, so exactly one step
    // leads to version 2.
    write_file(primary(), make_save(3, R"("items":{"value":7})"));
    start();
    // start() has already registered the usual four handlers. Initialising again empties the
    // registry, so the changed items handler is the only one in it.
    game_save_init();
    game_save_register(c.handler);
    testing::internal::CaptureStderr();
    game_save_load_report report = load();
    std::string err = testing::internal::GetCapturedStderr();
    // A missing step inside one fragment costs only that fragment, and the save still loads. A
    // missing step for the whole document, tested above, rejects the file.
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
    EXPECT_EQ(report.failed_count, c.want_failed);
    EXPECT_EQ(g_docs[1].value, c.want_value);
    if (c.want_failed) {
      EXPECT_TRUE(contains_line(err, "game_save: fragment 'items' failed to load, reset to defaults (missing migration step)\n"));
    }
  }
}

TEST_F(SaveTest, RegistryKeepsOrderAndCapacity) {
  start();
  EXPECT_EQ(game_save_handler_count(), 4);
  EXPECT_STREQ(game_save_handler_at(2)->name, "gameplay_boxes");
  // The lookup returns the address of the registered handler itself, not of a copy.
  EXPECT_EQ(game_save_find_handler("game"), &g_handlers[3]);
  EXPECT_EQ(game_save_find_handler("nope"), nullptr);
  // With four handlers the valid positions are 0 to 3, so 4 is the first one past the end and
  // gives null.
  EXPECT_EQ(game_save_handler_at(4), nullptr);
  game_save_register(nullptr);
  // The same handler again and again: duplicates are not filtered out, so they fill the registry,
  // and registrations beyond its capacity are dropped without moving the count past the limit.
  for (int i = 0; i < 40; ++i) game_save_register(&g_handlers[0]);
  EXPECT_EQ(game_save_handler_count(), GAME_SAVE_MAX_HANDLERS);
}

}  // namespace
}  // namespace save_test
