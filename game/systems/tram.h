// The tram: its motion round the track, the lever energy that drives it, the
// lever handle's animation, the body hit test and the damage it deals.
// Operates on the GameWorld; headless, no allocation.
#pragma once

#include "game/records/game_world.h"

// Lever anchor in the scene and the press radius that reaches it.
#define TRAM_LEVER_X 0.0f
#define TRAM_LEVER_Z (-7.75f)
#define TRAM_LEVER_REACH 1.15f
#define TRAM_BASE_SPEED_KMH 20.0f  // before the speed upgrades

// Start state of the tram (world rebuild).
void tram_reset(GameWorld* world);
// The player's lever pull: pumps the energy, flips the handle's side, kicks it.
void tram_pull_lever(GameWorld* world);
void lever_animate(GameWorld* world, float dt);

float tram_speed_factor(const GameWorld* world);
bool tram_overcharged(const GameWorld* world);
float tram_speed(const GameWorld* world);  // metres per second
float tram_damage(const GameWorld* world);

void tram_energy_drain(GameWorld* world, float dt);
void tram_move(GameWorld* world, float dt);
// Squared distance from the tram body to (x, z) and the unit normal from the
// body towards the point.
float tram_hit_test(const GameWorld* world, float x, float z, float* nx, float* nz);
// Whether the world's tram switch is on and the tram runs.
bool tram_active(const GameWorld* world);
