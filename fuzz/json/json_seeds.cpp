// Writes starting inputs for the JSON fuzz targets into the folder given as
// the argument: the stored saves and reports of tests/save/fixtures, every
// document's schema text, and short texts at the grammar's edges.
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/state/state.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (fclose(f) == 0) && ok;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const char* const kEdges[] = {
    "[true,false,null]",
    "{\"a\":1,\"a\":2}",
    "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\\u0000\"]",
    "[0,-0,1e308,1e-400,4.9e-324,9223372036854775807,-9223372036854775808,0.1,1.5e3]",
    "[01,1.,-.5,1e400,\"\\uZZZZ\"]",
    "\xEF\xBB\xBF{\"\xD0\xBC\xD0\xB8\xD1\x80\":\"\xE2\x82\xAC\"}",
    "[[[[[[[[[[[[[[[[{}]]]]]]]]]]]]]]]]",
    "{\"a\":[1,{\"b\":{\"c\":[]}}],\"d\":\"\"}",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  bool ok = true;
  for (const char* name : {"bot_600s_autosave.json", "bot_ending_autosave.json", "bot_600s_report.json"})
    ok = write(dir + "/" + name, read(std::string(JSON_FIXTURE_DIR) + "/" + name)) && ok;
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) {
    const game_doc* doc = game_state_document(i);
    ok = write(dir + "/schema_" + doc->name + ".json", doc->schema_text) && ok;
  }
  int n = 0;
  for (const char* text : kEdges) ok = write(dir + "/edge_" + std::to_string(n++) + ".json", text) && ok;
  return ok ? 0 : 1;
}
