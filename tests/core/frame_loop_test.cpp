// Frame loop timing against a scripted clock: each frame advances the fake
// clock by a chosen amount, so dt, clamping, scaling, holding and pacing can
// be checked exactly.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "engine/core/core.h"

namespace {

// Every read advances the clock by a microsecond, so the pacing spin ends.
struct FakeClock {
  double now = 100.0;
  std::vector<uint32_t> sleeps;
};

constexpr double kReadTick = 1e-6;
constexpr float kTol = 1e-5f;

FakeClock g_clock;

double fake_now(void*) {
  g_clock.now += kReadTick;
  return g_clock.now;
}
void fake_sleep(uint32_t ms, void*) {
  g_clock.sleeps.push_back(ms);
  g_clock.now += ms / 1000.0;
}

struct Script {
  std::vector<double> frame_costs;  // seconds each frame "takes"
  size_t frame = 0;
  std::vector<float> dts;
  std::vector<uint32_t> counts;
  int frames_to_run = 0;
};

Script g_script;

void script_frame(double) {
  qv_frame* f = qv_frame_state();
  g_script.dts.push_back(f->dt);
  g_script.counts.push_back(f->frame_count);
  double cost = g_script.frame < g_script.frame_costs.size() ? g_script.frame_costs[g_script.frame] : 0.0;
  g_clock.now += cost;
  g_script.frame++;
  if ((int)g_script.frame >= g_script.frames_to_run) qv_engine_request_quit();
}

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clock = FakeClock{};
    g_script = Script{};
    qv_frame_reset();
    qv_engine_set_host(nullptr);
    qv_time_source src{fake_now, fake_sleep, nullptr};
    qv_time_set_source(&src);
  }
  void TearDown() override {
    qv_time_set_source(nullptr);
    qv_frame_reset();
  }
  void run(int frames) {
    g_script.frames_to_run = frames;
    qv_engine_run(script_frame);
  }
};

TEST_F(FrameLoopTest, RunningFramesMeasureClampAndScale) {
  // The first frame measures from the loop start; later frames measure the
  // previous frame's cost.
  g_script.frame_costs = {0.010, 3.0, 0.020, 0.0};
  qv_engine_set_time_scale(0.5f);
  run(4);
  ASSERT_EQ(g_script.dts.size(), 4u);
  EXPECT_NEAR(g_script.dts[0], 0.0f, kTol);
  EXPECT_NEAR(g_script.dts[1], 0.010f * 0.5f, kTol);
  EXPECT_FLOAT_EQ(g_script.dts[2], 0.1f * 0.5f);  // a 3 s stall is clamped to max_dt
  EXPECT_NEAR(g_script.dts[3], 0.020f * 0.5f, kTol);
  EXPECT_EQ(g_script.counts.back(), 4u);
  EXPECT_NEAR(qv_frame_state()->total_time, 0.065, 1e-4);
}

TEST_F(FrameLoopTest, ZeroTimeScaleStillCountsFrames) {
  g_script.frame_costs = {0.016, 0.016, 0.016};
  qv_engine_set_time_scale(0.0f);
  run(3);
  for (float dt : g_script.dts) {
    EXPECT_EQ(dt, 0.0f);
  }
  EXPECT_EQ(qv_frame_state()->frame_count, 3u);
}

TEST_F(FrameLoopTest, PausedFramesAreHeld) {
  g_script.frame_costs = {0.016, 0.016};
  qv_engine_pause();
  run(2);
  EXPECT_EQ(g_script.dts, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(qv_frame_state()->frame_count, 0u);
  qv_engine_resume();
  EXPECT_FALSE(qv_frame_state()->paused);
}

TEST_F(FrameLoopTest, StepModeRunsQueuedStepsThenHolds) {
  qv_engine_set_step_mode(1);
  qv_engine_set_step_dt(0.25f);
  qv_engine_queue_steps(3);
  qv_frame_state()->target_frame_time = 0.05f;
  run(5);
  EXPECT_EQ(g_script.dts, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(qv_frame_state()->frame_count, 3u);
  EXPECT_NEAR(qv_frame_state()->total_time, 0.75, 1e-9);
  // The first two step frames have steps queued after them and are not
  // paced; the third and the held frames are (one sleep each: 47 ms, the
  // deadline minus the 2 ms spin and the clock reads, truncated).
  EXPECT_EQ(g_clock.sleeps, (std::vector<uint32_t>{47, 47, 47}));
}

TEST_F(FrameLoopTest, PacingSleepsToTwoMillisecondsBeforeDeadlineThenSpins) {
  struct Case {
    float target;
    double cost;
    std::vector<uint32_t> sleeps;
  };
  const Case cases[] = {
      {1.0f / 60.0f, 0.004, {10}},  // 16.67 - 4 - 2 = 10.67 ms
      {1.0f / 60.0f, 0.015, {}},    // 1.67 ms left: spin only
      {1.0f / 60.0f, 0.030, {}},    // late: neither
      {0.0f, 0.004, {}},            // pacing off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost);
    SetUp();
    qv_frame_state()->target_frame_time = c.target;
    g_script.frame_costs = {c.cost};
    double start = g_clock.now;
    run(1);
    EXPECT_EQ(g_clock.sleeps, c.sleeps);
    if (c.target > 0.0f) {
      EXPECT_GE(g_clock.now, start + std::max((double)c.target, c.cost));
    }
  }
}

TEST_F(FrameLoopTest, AlreadyClosingDoesNotCallFrame) {
  qv_engine_request_quit();
  run(1);
  EXPECT_TRUE(g_script.dts.empty());
}

bool g_host_close;
bool host_should_close(void*) { return g_host_close; }
void host_request_close(void*) { g_host_close = true; }

TEST_F(FrameLoopTest, QuitGoesThroughHost) {
  g_host_close = false;
  qv_engine_host host{host_should_close, host_request_close, nullptr};
  qv_engine_set_host(&host);
  run(2);
  EXPECT_EQ(g_script.dts.size(), 2u);
  EXPECT_TRUE(g_host_close);
  qv_engine_set_host(nullptr);
}

TEST_F(FrameLoopTest, QueueStepsSaturates) {
  EXPECT_EQ(qv_engine_queue_steps(5), 5);
  EXPECT_EQ(qv_engine_queue_steps(2147483647), 2147483652ll);
  EXPECT_EQ(qv_frame_state()->pending_steps, 2147483647);
}

TEST(ClockTest, SleepMilliseconds) {
  struct Case {
    double seconds;
    uint32_t ms;
  };
  const Case cases[] = {{0.0005, 0}, {0.0129, 12}, {0.0, 0}, {-1.0, 0}, {NAN, 0}, {0.001, 1}};
  for (const Case& c : cases) EXPECT_EQ(qv_sleep_ms_for(c.seconds), c.ms) << c.seconds;
}

TEST(ClockTest, RealClockIsMonotonic) {
  double a = qv_time_now();
  uint64_t na = qv_time_now_ns();
  double b = qv_time_now();
  uint64_t nb = qv_time_now_ns();
  EXPECT_LE(a, b);
  EXPECT_LE(na, nb);
  EXPECT_NEAR((double)na * 1e-9, a, 1.0);
}

TEST(FrameLoopDeathTest, SetterContractViolationsAbort) {
  EXPECT_DEATH(qv_engine_set_time_scale(-1.0f), "qv_engine_set_time_scale");
  EXPECT_DEATH(qv_engine_set_time_scale(INFINITY), "qv_engine_set_time_scale");
  EXPECT_DEATH(qv_engine_set_time_scale(NAN), "qv_engine_set_time_scale");
  EXPECT_DEATH(qv_engine_set_step_mode(2), "qv_engine_set_step_mode");
  EXPECT_DEATH(qv_engine_set_step_dt(0.0f), "qv_engine_set_step_dt");
  EXPECT_DEATH(qv_engine_set_step_dt(NAN), "qv_engine_set_step_dt");
  EXPECT_DEATH(qv_engine_queue_steps(-1), "qv_engine_queue_steps");
}

}  // namespace
