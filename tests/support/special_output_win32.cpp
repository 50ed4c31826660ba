// Windows has no devices or FIFOs that a program can make at a path of its
// choosing: the special outputs are not supported there.
#include "tests/support/special_output.h"

bool SpecialOutput::supported() { return false; }

bool SpecialOutput::make_bare_fifo(const std::string&) { return false; }

bool SpecialOutput::is_fifo(const std::string&) { return false; }

SpecialOutput::~SpecialOutput() {}

bool SpecialOutput::make(Kind kind, const std::string& path) {
  kind_ = kind;
  path_ = path;
  return false;
}

bool SpecialOutput::intact() const { return false; }

std::string SpecialOutput::received() { return bytes_; }

void SpecialOutput::read_until_stopped() {}

void SpecialOutput::stop_reader() {}
