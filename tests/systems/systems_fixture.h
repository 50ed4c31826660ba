// Shared pieces of the game-systems tests: a whole game state built the way
// the game builds it (bus, documents, catalogue, a fresh new game) with a
// fixed wall clock, plus helpers to look at the effect queue, the bus and the
// log.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "game/runtime/game_app.h"

// The wall clock the fixture installs (milliseconds since 1970).
extern int64_t g_test_wall_ms;

struct LogLines {
  std::vector<std::pair<int, std::string>> lines;
  LogLines();
  ~LogLines();
  int count(const std::string& text) const;
};

class SystemsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh new game (every document reset, no save read).
  void new_game();
  // n frames of dt through the game frame (autosave off).
  void frames(int n, float dt = 1.0f / 60.0f);

  GameApp* app = nullptr;
  GameplayRuntime& rt() { return app->sim.runtime; }
  GameWorld& world() { return app->world; }
  GameSim& sim() { return app->sim; }

  // Effects queued since the runtime was created, optionally of one kind.
  std::vector<GameplayEffect> effects(int kind = -1) const;
  int64_t wallet() const;
  void give_coins(int64_t coins);
  int level(const char* track) const;
  bool command(uint32_t kind, uint64_t id0 = 0, int32_t i0 = 0, int32_t i1 = 0, float f0 = 0.0f);
  // Events of one name in this frame's log.
  int bus_count(const char* name) const;
  // A wandering person (a different one each call) made to stand at (x, z).
  int32_t place_person(float x, float z);
  std::vector<int32_t> placed;
};
