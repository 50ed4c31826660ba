// The child of the crash test: loads the save in the folder given as its
// argument, then changes its document and saves in a loop, printing each
// save_seq once that save is on disk, until it is killed. With "background"
// as its second argument it saves as the game's autosave does: every tick
// (no clocks, so no waiting) hands a save to the I/O thread, and a save
// counts as on disk once a later tick has recorded it.
#include <stdio.h>
#include <string.h>

#include "engine/log/log.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "tests/save/crash_doc.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: save_crash_child SAVE_ROOT [background]\n");
    return 2;
  }
  bool background = argc > 2 && strcmp(argv[2], "background") == 0;
  qv_log_set_level(QV_LOG_ERROR);
  game_storage_set_root_override(argv[1], nullptr, 0);
  game_save_init();
  game_save_register(&crash_doc::g_handler);
  game_save_load_report report;
  game_save_load(&report);
  printf("loaded %d %lld\n", report.state, (long long)game_save_last_save_seq());
  fflush(stdout);
  if (background) {
    game_save_set_clocks(nullptr, nullptr, nullptr);
    game_save_set_background_writes(true);
  }
  long long recorded = game_save_last_save_seq();
  // Bounded in case nobody kills it.
  for (int i = 0; i < 100000; ++i) {
    if (background) {
      crash_doc::set_counter(crash_doc::counter() + 1);
      game_save_mark_dirty();
      game_save_tick();
      if (game_save_last_save_seq() != recorded && !game_save_failed()) {
        recorded = game_save_last_save_seq();
        printf("%lld\n", recorded);
        fflush(stdout);
      }
      continue;
    }
    crash_doc::set_counter(crash_doc::counter() + 1);
    game_save_mark_dirty();
    char msg[128];
    if (game_save_save_now(msg, sizeof msg, false)) {
      printf("%lld\n", (long long)game_save_last_save_seq());
      fflush(stdout);
    }
  }
  return 0;
}
