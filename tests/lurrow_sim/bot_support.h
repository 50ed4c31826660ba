// Helpers of the bot tests: scratch folders, running lurrow-sim, reading
// its JSON report.
#pragma once

#include <string>

#include "tests/json/json_text.h"

std::string bot_temp_dir(const char* name);
// Runs lurrow-sim with `args`; exit status, stderr in `err`, the wall time
// of the run in `seconds`.
int bot_run(const std::string& args, std::string* err = nullptr, double* seconds = nullptr);

// A parsed report (owned).
struct Report {
  JsonDoc doc;
  const qv_json_value* root;
  explicit Report(const std::string& path);
  bool ok() const { return root != nullptr; }
  double num(const char* name) const;
  std::string str(const char* name) const;
  bool flag(const char* name) const;
  const qv_json_value* obj(const char* name) const;
  // The members of an object member printed as JSON (for equality checks).
  std::string json(const char* name) const;
};
