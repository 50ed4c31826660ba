// Test helper: ends the test process with a message when a scope takes
// longer than it may (a read that waits on a FIFO, a hung child), so a hang
// shows up as a failure instead of a CI time-out. Portable, over std::thread.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TestWatchdog {
 public:
  TestWatchdog(double seconds, std::string what) : what_(std::move(what)) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
        fprintf(stderr, "watchdog: %s took longer than %.0f s\n", what_.c_str(), seconds);
        fflush(stderr);
        _Exit(124);
      }
    });
  }
  ~TestWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  TestWatchdog(const TestWatchdog&) = delete;
  TestWatchdog& operator=(const TestWatchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};
