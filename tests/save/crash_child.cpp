// The child of the crash test: loads the save in the folder given as its
// argument, then changes its document and saves in a loop, printing each
// save_seq once that save is on disk, until it is killed.
#include <stdio.h>

#include "engine/log/log.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "tests/save/crash_doc.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: save_crash_child SAVE_ROOT\n");
    return 2;
  }
  qv_log_set_level(QV_LOG_ERROR);
  game_storage_set_root_override(argv[1], nullptr, 0);
  game_save_init();
  game_save_register(&crash_doc::g_handler);
  game_save_load_report report;
  game_save_load(&report);
  printf("loaded %d %lld\n", report.state, (long long)game_save_last_save_seq());
  fflush(stdout);
  // Bounded in case nobody kills it.
  for (int i = 0; i < 100000; ++i) {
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
