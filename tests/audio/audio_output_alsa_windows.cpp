// Test output for a Windows program under Wine: ALSA's file plugin as the
// default device, from the HOME the build starts the test with
// (tests/audio/CMakeLists.txt): a program under Wine cannot choose the
// configuration its own ALSA reads.
#include "tests/audio/audio_output.h"

namespace audiofix {

// Named by the build for the executables it gives the file route (empty for
// the others); `dir` is not needed.
std::string output_to_file(const std::string&) { return QV_TEST_AUDIO_OUTPUT; }

// Windows has no null device; both are the HOME without an .asoundrc.
const char* output_to_null_device(const std::string&) { return "no audio output device could be opened"; }
const char* output_to_no_device(const std::string&) { return "no audio output device could be opened"; }

}  // namespace audiofix
