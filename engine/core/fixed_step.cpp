#include "engine/core/core.h"

// Whole steps due now; steps beyond max_steps stay in the accumulator.
int32_t qv_fixed_step_advance(qv_fixed_step* acc, float dt) {
  if (!acc || !(acc->step > 0.0f)) qv_fatal("qv_fixed_step_advance", "accumulator needs a positive step");
  float total = dt + acc->accumulator;
  int32_t steps = (int32_t)(total / acc->step);
  if (steps > acc->max_steps) steps = acc->max_steps;
  if (steps < 0) steps = 0;
  acc->accumulator = total - (float)steps * acc->step;
  return steps;
}
