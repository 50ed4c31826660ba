// Neutral behaviour of the extension points whose system is not built yet
// (see pending_systems.h); the others live in systems.cpp.
#include "game/sim/pending_systems.h"

void crowd_pose_overrides(GameWorld*) {}
