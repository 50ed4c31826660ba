// Test helper: a character device or a FIFO standing where a tool writes its
// output, to check that the tool writes into it and never replaces it. A
// null device needs root (mknod); a FIFO works for everyone, and a reader
// thread keeps what arrives. POSIX only: supported() says whether this
// platform has them (Windows makes neither at a path).
#pragma once

#include <atomic>
#include <string>
#include <thread>

class SpecialOutput {
 public:
  enum Kind { kDevice, kFifo };

  static bool supported();

  ~SpecialOutput();

  // Makes the device (false when not allowed: not root) or the FIFO at
  // `path`, in place of whatever an earlier run left there.
  bool make(Kind kind, const std::string& path);

  // Still the device or FIFO it was made as (not a file that replaced it).
  bool intact() const;

  // What the FIFO received; call once the writer has finished.
  std::string received();

  static const char* name(Kind kind) { return kind == kDevice ? "device" : "FIFO"; }

  // A FIFO with nobody at either end, as a stray entry in a save folder
  // would be; false where there are none (or it cannot be made).
  static bool make_bare_fifo(const std::string& path);
  static bool is_fifo(const std::string& path);

 private:
  void read_until_stopped();
  void stop_reader();

  Kind kind_ = kFifo;
  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::string bytes_;
};
