// The special outputs over mknod and mkfifo.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/support/special_output.h"

bool SpecialOutput::supported() { return true; }

bool SpecialOutput::make_bare_fifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool SpecialOutput::is_fifo(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

SpecialOutput::~SpecialOutput() { stop_reader(); }

bool SpecialOutput::make(Kind kind, const std::string& path) {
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

bool SpecialOutput::intact() const {
  struct stat st;
  if (lstat(path_.c_str(), &st) != 0) return false;
  return kind_ == kDevice ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode);
}

std::string SpecialOutput::received() {
  stop_reader();
  return bytes_;
}

void SpecialOutput::read_until_stopped() {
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

void SpecialOutput::stop_reader() {
  if (reader_.joinable()) {
    stop_ = true;
    reader_.join();
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
