// Shared fixtures of the pack tests: per-test scratch folders, running the
// qvpack executable, and a sample manifest that uses every resource type
// and writer (a starting point for activating every blob with the engine's
// activators too).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// A folder of its own for the running test case, created when missing.
std::string scratch_dir();
void write_text(const std::string& path, const std::string& text);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::string& path);
bool file_exists(const std::string& path);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs qvpack with `args` (no shell between), its output captured; the
// text form splits its words as split_command_line does ('...' quotes).
RunResult run_qvpack(const std::vector<std::string>& args);
RunResult run_qvpack(const std::string& args);

// "-D FONT_DISPLAY=... -D FONT_BODY=... -D FONT_MONO=..." as the build passes them.
std::vector<std::string> pack_defines_args();
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);
// The system font file of a definition name ("FONT_BODY").
std::string font_path(const char* define_name);
// Folder of the game's manifests (assets/) and of the packs the build made.
std::string assets_source_dir();
std::string built_pack_dir();

// Writes the sample sources and manifest into `dir`; returns the manifest path.
std::string write_sample_manifest(const std::string& dir);
// Builds a manifest in-process with the writer library (errors appended to
// `errors`); returns the pack bytes, empty on failure.
std::vector<uint8_t> build_in_process(const std::string& manifest, std::vector<std::string>* errors);

// Resource ids of the sample manifest's resources.
uint64_t rid(const char* path);
