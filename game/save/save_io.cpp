// game_save: the I/O thread of background saves. The autosave tick builds and
// prints the save on the main thread (the state must not change under it)
// and hands the text here; this thread writes it (temporary, sync, rename,
// sync of the folder), refreshes the backup from it when asked, and leaves
// the outcome for the main thread, which does all the bookkeeping and logs.
//
// One write at a time, taken in the order given: the main thread waits for
// the one in flight before it starts another or touches the save folder in
// any other way, so storage is never used from two threads at once. The
// thread and its text buffer (as large as the largest save) are made on the
// first background save and ended by `save_io_stop`.
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "game/save/save_local.h"
#include "game/save/save_msg.h"

namespace {

struct SaveIo {
  std::mutex lock;
  std::condition_variable wake;      // a job, or the request to stop
  std::condition_variable finished;  // the job's outcome is there
  std::thread* worker = nullptr;
  bool stop = false;
  bool job_waiting = false;  // given, not yet taken by the thread
  bool in_flight = false;    // given, outcome not yet taken by the main thread
  bool outcome_ready = false;
  SaveIoJob job;
  char* text = nullptr;  // GAME_STORAGE_TEXT_MAX + 1 bytes
  size_t length = 0;
  SaveIoOutcome outcome;
};

SaveIo* g_io = nullptr;  // never freed: a thread still running at exit must find it

void run(SaveIo* io) {
  std::unique_lock<std::mutex> hold(io->lock);
  for (;;) {
    io->wake.wait(hold, [io] { return io->job_waiting || io->stop; });
    if (!io->job_waiting) return;
    io->job_waiting = false;
    SaveIoJob job = io->job;
    hold.unlock();

    SaveIoOutcome out;
    memset(&out, 0, sizeof out);
    out.job = job;
    out.ok = game_storage_write_prepared(&job.target, io->text, io->length, false, out.reason, sizeof out.reason);
    if (out.ok && job.refresh_backup) {
      SaveText written = {io->text, io->length};
      out.backup_tried = true;
      out.backup_ok = game_storage_commit_backup_prepared(&job.target, save_same_text, &written, out.backup_reason,
                                                          sizeof out.backup_reason);
    }

    hold.lock();
    io->outcome = out;
    io->outcome_ready = true;
    io->finished.notify_all();
  }
}

bool start(void) {
  if (g_io && g_io->worker) return true;
  if (!g_io) g_io = new (std::nothrow) SaveIo;
  if (!g_io) return false;
  if (!g_io->text) g_io->text = (char*)malloc((size_t)GAME_STORAGE_TEXT_MAX + 1);
  if (!g_io->text) return false;
  g_io->stop = false;
  g_io->worker = new (std::nothrow) std::thread(run, g_io);
  return g_io->worker != nullptr;
}

}  // namespace

bool save_io_submit(const SaveIoJob* job, const char* text, size_t length) {
  if (length > GAME_STORAGE_TEXT_MAX || save_io_in_flight() || !start()) return false;
  std::lock_guard<std::mutex> hold(g_io->lock);
  memcpy(g_io->text, text, length);
  g_io->text[length] = '\0';
  g_io->length = length;
  g_io->job = *job;
  g_io->job_waiting = true;
  g_io->in_flight = true;
  g_io->outcome_ready = false;
  g_io->wake.notify_one();
  return true;
}

bool save_io_in_flight(void) {
  if (!g_io) return false;
  std::lock_guard<std::mutex> hold(g_io->lock);
  return g_io->in_flight;
}

bool save_io_take(SaveIoOutcome* out, bool wait) {
  if (!g_io) return false;
  std::unique_lock<std::mutex> hold(g_io->lock);
  if (!g_io->in_flight) return false;
  if (!g_io->outcome_ready) {
    if (!wait) return false;
    g_io->finished.wait(hold, [] { return g_io->outcome_ready; });
  }
  *out = g_io->outcome;
  g_io->outcome_ready = false;
  g_io->in_flight = false;
  return true;
}

void save_io_stop(void) {
  if (!g_io || !g_io->worker) return;
  {
    std::lock_guard<std::mutex> hold(g_io->lock);
    g_io->stop = true;
    g_io->wake.notify_one();
  }
  g_io->worker->join();  // a job still waiting is written first
  delete g_io->worker;
  g_io->worker = nullptr;
  free(g_io->text);
  g_io->text = nullptr;
}
