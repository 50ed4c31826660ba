// Test helper: a save's text made ready for an edit by hand. The game ends
// every save with a checksum member over the bytes before it; a test that
// changes those bytes drops the member first, as a player must, or the game
// would take the edited save for a damaged one.
#pragma once

#include <string>

inline std::string save_text_unsealed(const std::string& text) {
  size_t at = text.rfind(",\"checksum\":");
  return at == std::string::npos ? text : text.substr(0, at) + "}";
}
