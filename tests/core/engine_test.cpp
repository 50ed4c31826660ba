#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"

namespace {

std::vector<std::string> g_lines;
void sink(int level, const char* tag, const char* msg, void*) {
  g_lines.push_back(std::string(qv_log_level_name(level)) + " [" + tag + "] " + msg);
}

TEST(EngineTest, LifecycleLogsAndCodes) {
  g_lines.clear();
  qv_log_add_sink(sink, nullptr);
  EXPECT_EQ(qv_engine_init(nullptr), QV_ENGINE_INVALID_CONFIG);
  EXPECT_FALSE(qv_engine_initialized());
  qv_engine_config cfg{"Lurrow"};
  EXPECT_EQ(qv_engine_init(&cfg), QV_ENGINE_OK);
  EXPECT_EQ(qv_engine_init(&cfg), QV_ENGINE_ALREADY_INITIALIZED);
  EXPECT_TRUE(qv_engine_initialized());
  qv_engine_shutdown();
  qv_engine_shutdown();  // second one does nothing
  qv_engine_config unnamed{nullptr};
  EXPECT_EQ(qv_engine_init(&unnamed), QV_ENGINE_OK);
  qv_engine_shutdown();
  // The sink is removed before the comparison, with the same function and pointer it was added
  // with, so later tests do not write into g_lines.
  qv_log_remove_sink(sink, nullptr);
  std::vector<std::string> want = {
      "ERROR [core] invalid engine config",
      "INFO [core] Quorvane Engine 0.1.0 initializing: app='Lurrow'",
      "ERROR [core] engine already initialized",
      "INFO [core] Quorvane Engine shutting down",
      "INFO [core] Quorvane Engine 0.1.0 initializing: app='(unnamed)'",
      "INFO [core] Quorvane Engine shutting down",
  };
  EXPECT_EQ(g_lines, want);
}

// The version the engine reports (and logs at start-up) is the project's
// version from the build, built once and kept.
TEST(EngineTest, VersionFollowsTheProject) {
  const char* first = qv_engine_version();
  EXPECT_STREQ(first, QV_TEST_PROJECT_VERSION);
  // This compares pointers, not text: a second call must return the very same string.
  EXPECT_EQ(qv_engine_version(), first);
  EXPECT_STREQ(qv_engine_build_type(), "Release");
  EXPECT_STREQ(qv_engine_build_config(), "native-release");
}

TEST(HashTest, KnownValues) {
  // Reference values of XXH64/XXH32 with seed 0.
  EXPECT_EQ(qv_hash64("", 0), 0xEF46DB3751D8E999ull);
  EXPECT_EQ(qv_hash32("", 0), 0x02CC5D05u);
  EXPECT_EQ(qv_hash64_str("abc"), 0x44BC2CF5AD770999ull);
  EXPECT_EQ(qv_hash32_str("abc"), 0x32D153FFu);
  // The CRC-32's check value, and the same CRC continued in two parts.
  EXPECT_EQ(qv_crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(qv_crc32(qv_crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  EXPECT_EQ(qv_crc32(0, "", 0), 0u);
}

}  // namespace
