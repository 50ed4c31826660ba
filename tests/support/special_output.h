// Test helper: a character device or a FIFO standing where a tool writes its
// output, to check that the tool writes into it and never replaces it. A
// null device needs root (mknod); a FIFO works for everyone, and a reader
// thread keeps what arrives. POSIX only.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class SpecialOutput {
 public:
  enum Kind { kDevice, kFifo };

  ~SpecialOutput() { stop_reader(); }

  // Makes the device (false when not allowed: not root) or the FIFO at
  // `path`, in place of whatever an earlier run left there.
  bool make(Kind kind, const std::string& path) {
    kind_ = kind;
    path_ = path;
    unlink(path.c_str());
    if (kind == kDevice) return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (mkfifo(path.c_str(), 0666) != 0) return false;
    // Opened without waiting: a writer's blocking open then finds its reader.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ < 0) return false;
    stop_ = false;
    reader_ = std::thread([this] { read_until_stopped(); });
    return true;
  }

  // Still the device or FIFO it was made as (not a file that replaced it).
  bool intact() const {
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0) return false;
    return kind_ == kDevice ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode);
  }

  // What the FIFO received; call once the writer has finished.
  std::string received() {
    stop_reader();
    return bytes_;
  }

  static const char* name(Kind kind) { return kind == kDevice ? "device" : "FIFO"; }

 private:
  void read_until_stopped() {
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        bytes_.append(buf, (size_t)n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (stop_) return;  // the writer is done and the pipe is empty
      usleep(1000);
    }
  }

  void stop_reader() {
    if (reader_.joinable()) {
      stop_ = true;
      reader_.join();
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  Kind kind_ = kFifo;
  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::string bytes_;
};
