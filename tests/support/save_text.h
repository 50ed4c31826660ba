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

// The save's time away marked as counted through the year 2100, unsealed: a
// save a test's fixed clock stamped years ago loads without the welcome-back
// card over what the test plays or draws. A save without the member is
// returned as it is.
inline std::string save_text_time_away_counted(const std::string& text) {
  size_t at = text.find("\"counted_through_ms\":");
  if (at == std::string::npos) return text;
  size_t from = text.find(':', at) + 1;
  std::string out = text;
  out.replace(from, out.find_first_of(",}", from) - from, "\"4102444800000\"");
  return save_text_unsealed(out);
}
