// The crowd: new world, spawning through doors and the queue, claims, the
// player's drag chain, the rails, throws, knocks and the bounds.
#include <math.h>

#include <set>

#include "game/systems/track.h"
#include "tests/systems/crowd_fixture.h"

// Steps the crowd in a real world of people kept in parallel arrays, where a slot index reaches
// all of a person's fields. Each person is driven by a phase: wandering or queued people can be
// claimed and carried, a release throws them, and the landing decides whether they end up tied to
// the rails. Tests place people with the fixture's helpers, call crowd_step at a fixed tick and
// then read the arrays. Slots are reused, so a person is followed over time by stable id.
GameWorld WorldTest::world;
// The fixture header only declares these two static members. Exactly one source file in the test
// program may define them, or the link fails.
GameSim WorldTest::sim;

namespace {

const float kDt = 1.0f / 60.0f;

using CrowdTest = WorldTest;

TEST_F(CrowdTest, NewWorldHas45WanderersAndFiveQueued) {
  CrowdCounts c = crowd_counts(&world);
  EXPECT_EQ(c.total, 50);
  EXPECT_EQ(c.tier[TIER_NORMAL], 50);
  EXPECT_EQ(crowd_queue_length(&world), 5);
  for (int i = 0; i < world.person_count; ++i) {
    // Ids start at 1 and follow the slot order, which leaves 0 free to mean nobody.
    EXPECT_EQ(world.people.stable_id[i], (uint64_t)i + 1);
    EXPECT_EQ(world.people.hp[i], 10.0f);
  }
}

TEST_F(CrowdTest, SpawnJoinsTheQueueUntilFiveThenUsesDoors) {
  world.runtime_driven = true;
  // Take one person out of the queue: 4 remain, so the next joins at place 4.
  int queued = -1;
  // Place 0 is the front of the queue; people outside it have -1.
  for (int i = 0; i < world.person_count; ++i) {
    if (world.people.queue_index[i] == 0) queued = i;
  }
  ASSERT_TRUE(crowd_claim(&world, queued));
  EXPECT_EQ(crowd_queue_length(&world), 4);
  ASSERT_TRUE(crowd_spawn_person(&world, TIER_RICH, 0, 0));
  int s = crowd_find(&world, world.next_stable_id - 1);
  EXPECT_EQ(world.people.phase[s], PHASE_TO_QUEUE);
  // The four others have moved up to places 0 to 3, so the newcomer gets the last place, 4.
  EXPECT_EQ(world.people.queue_index[s], 4);
  EXPECT_EQ(world.people.tier[s], TIER_RICH);
  EXPECT_EQ(world.people.hp[s], 50.0f);

  // With 5 queued every newcomer enters through a door, never the same twice running.
  int previous = -1;
  // The comparison value starts at -1, which is no door, so the first of the 40 spawns has nothing
  // to differ from.
  for (int n = 0; n < 40; ++n) {
    ASSERT_TRUE(crowd_spawn_person(&world, 0, 0, 0));
    int t = crowd_find(&world, world.next_stable_id - 1);
    ASSERT_EQ(world.people.phase[t], PHASE_ENTERING);
    EXPECT_NE(world.last_door, previous);
    previous = world.last_door;
  }
  // Tiers run from 0 to 3, and the next argument has the same limit; a value of 4 in either is
  // refused.
  EXPECT_FALSE(crowd_spawn_person(&world, 4, 0, 0));
  EXPECT_FALSE(crowd_spawn_person(&world, 0, 4, 0));
}

TEST_F(CrowdTest, ClaimingAQueuedPersonMovesTheOthersUp) {
  int first = -1, second = -1;
  for (int i = 0; i < world.person_count; ++i) {
    // Both people are looked up before the claim, because the claim renumbers the queue.
    if (world.people.queue_index[i] == 1) first = i;
    if (world.people.queue_index[i] == 2) second = i;
  }
  ASSERT_TRUE(crowd_claim(&world, first));
  EXPECT_EQ(world.people.phase[first], PHASE_CARRIED);
  EXPECT_EQ(world.people.queue_index[first], -1);
  EXPECT_EQ(world.people.queue_index[second], 1);
  // The person moved up from place 2 to 1 has to walk there, hence the phase.
  EXPECT_EQ(world.people.phase[second], PHASE_TO_QUEUE);
  EXPECT_FALSE(crowd_claim(&world, first));  // carried is not grabbable
}

TEST_F(CrowdTest, DeadPeopleAreNotFoundAndTheirSlotIsReused) {
  uint64_t id = world.people.stable_id[3];
  world.people.phase[3] = PHASE_DEAD;
  EXPECT_EQ(crowd_find(&world, id), -1);
  // A dead slot answers with id 0, so an old index cannot pass for a living person.
  EXPECT_EQ(crowd_stable_id(&world, 3), 0u);
  int count = world.person_count;
  world.runtime_driven = true;
  crowd_spawn_person(&world, 0, 0, 0);
  // person_count counts slots, dead ones included. It stays the same because the newcomer takes
  // slot 3, under a new id.
  EXPECT_EQ(world.person_count, count);
  EXPECT_NE(world.people.stable_id[3], id);
}

TEST_F(CrowdTest, DragChainGrowsToCapacityAndFollowsThePointer) {
  empty_block();
  // Three people stand within reach of the pointer, while the fourth is about 6 m away.
  int a = add_person(-3.0f, 2.0f), b = add_person(-3.5f, 2.2f), c = add_person(-2.6f, 2.4f);
  int far = add_person(3.0f, 2.0f);
  world.tuning.drag_capacity = 2;
  ASSERT_TRUE(crowd_drag_begin(&world, 0, -3.1f, 2.0f, false));
  // The drag starts with the person nearest the pointer, a at 0.1 m.
  EXPECT_EQ(world.drag.slot[0], a);
  // The chain picks up more people while it is stepped, not at the start of the drag.
  for (int i = 0; i < 30; ++i) crowd_step(&world, kDt);
  EXPECT_EQ(world.drag.count, 2);  // capacity reached
  int carried = 0;
  for (int s : {a, b, c}) carried += world.people.phase[s] == PHASE_CARRIED ? 1 : 0;
  EXPECT_EQ(carried, 2);
  EXPECT_EQ(world.people.phase[far], PHASE_WANDER);

  world.pointer_x = -1.0f;
  world.pointer_z = 2.0f;
  for (int i = 0; i < 120; ++i) crowd_step(&world, kDt);
  int head = world.drag.slot[0], next = world.drag.slot[1];
  float dx = world.people.x[head] - world.pointer_x, dz = world.people.z[head] - world.pointer_z;
  // Each link may trail by at most 0.75 m: the head behind the pointer, the next behind the head.
  // The small extra allows for float rounding.
  EXPECT_LE(sqrtf(dx * dx + dz * dz), 0.75f + 1e-4f);
  dx = world.people.x[next] - world.people.x[head];
  dz = world.people.z[next] - world.people.z[head];
  EXPECT_LE(sqrtf(dx * dx + dz * dz), 0.75f + 1e-4f);
  EXPECT_EQ(world.people.lift[head], 1.15f);
}

TEST_F(CrowdTest, ReleaseOnTheRailsSpreadsAndTiesTheChain) {
  empty_block();
  world.tuning.drag_capacity = 3;
  int s[3] = {add_person(-7.0f, 3.0f), add_person(-7.2f, 3.1f), add_person(-6.9f, 3.2f)};
  ASSERT_TRUE(crowd_drag_begin(&world, 0, -7.0f, 3.0f, false));
  // The chain gains one person per step, so two steps take it from one to its capacity of three.
  crowd_step(&world, kDt);
  crowd_step(&world, kDt);
  ASSERT_EQ(world.drag.count, 3);
  float rx, rz;
  track_point(-1.2f, &rx, &rz);
  crowd_drag_release(&world, rx, rz);
  EXPECT_TRUE(world.refresh_requested);
  // A release only throws. The tie comes at the landing, well within the 60 steps below.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(world.people.phase[s[n]], PHASE_THROWN);
  for (int i = 0; i < 60; ++i) crowd_step(&world, kDt);
  float along[3];
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(world.people.phase[s[n]], PHASE_TIED) << n;
    EXPECT_EQ(world.people.provenance[s[n]], PROVENANCE_PLAYER);
    EXPECT_NEAR(world.people.lift[s[n]], 0.14f, 1e-6f);
    along[n] = track_angle_of(world.people.x[s[n]], world.people.z[s[n]]);
  }
  // middle first, then one spacing (0.62 m of track) to each side
  float step = 0.62f / track_speed_at(-1.2f);
  EXPECT_NEAR(along[0], -1.2f, 1e-3f);
  // The spacing in metres is divided by the track's metres per radian at that angle, about 4.3,
  // which gives 0.144 rad.
  EXPECT_NEAR(fabsf(along[1] - along[0]), step, 2e-3f);
  EXPECT_NEAR(fabsf(along[2] - along[0]), step, 2e-3f);
  // A negative product means that the two neighbours lie on opposite sides of the middle one.
  EXPECT_LT((along[1] - along[0]) * (along[2] - along[0]), 0.0f);
}

TEST_F(CrowdTest, ReleaseOffTheRailsSpiralsAroundThePoint) {
  empty_block();
  world.tuning.drag_capacity = 2;
  int a = add_person(-7.0f, 3.0f), b = add_person(-7.2f, 3.1f);
  crowd_drag_begin(&world, 0, -7.0f, 3.0f, false);
  crowd_step(&world, kDt);
  crowd_drag_release(&world, -7.5f, 2.0f);
  // The first of the chain goes to the release point itself. The second is set 0.62 m away, at an
  // angle of 2.3999631 rad.
  EXPECT_FLOAT_EQ(world.people.target_x[a], -7.5f);
  EXPECT_FLOAT_EQ(world.people.target_z[a], 2.0f);
  EXPECT_NEAR(world.people.target_x[b], -7.5f + 0.62f * cosf(2.3999631f), 1e-5f);
  EXPECT_NEAR(world.people.target_z[b], 2.0f + 0.62f * sinf(2.3999631f), 1e-5f);
  for (int i = 0; i < 60; ++i) crowd_step(&world, kDt);
  EXPECT_NE(world.people.phase[a], PHASE_TIED);
  // Someone put down beside the rails is not credited to the player.
  EXPECT_EQ(world.people.provenance[a], PROVENANCE_NONE);
}

// A thrown person lands on the rails within 1.375 m of the track.
TEST_F(CrowdTest, OnRailsTestAtTheLanding) {
  struct Case {
    float offset;
    bool tied;
  };
  // The offsets lie just inside and just outside the limit, on both sides of the track.
  const Case cases[] = {{0.0f, true}, {1.3f, true}, {-1.3f, true}, {1.4f, false}, {-1.4f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    empty_block();
    int s = add_person(-5.0f, 4.0f);
    ASSERT_TRUE(crowd_drag_begin(&world, 0, -5.0f, 4.0f, false));
    // A point `offset` metres from the track along x at angle -pi/2 (x = -6).
    crowd_drag_release(&world, -6.0f + c.offset, -0.6f);
    for (int i = 0; i < 60; ++i) crowd_step(&world, kDt);
    EXPECT_EQ(world.people.phase[s] == PHASE_TIED, c.tied);
    // The landing must agree with track_on_rails, so that both use one limit.
    EXPECT_EQ(track_on_rails(-6.0f + c.offset, -0.6f), c.tied);
  }
}

TEST_F(CrowdTest, CancelPutsTheChainDownWhereItIs) {
  empty_block();
  int a = add_person(2.0f, 2.0f);
  crowd_drag_begin(&world, 0, 2.0f, 2.0f, false);
  crowd_drag_cancel(&world);
  // A cancel skips the throw: the person wanders again at once, at floor height.
  EXPECT_EQ(world.people.phase[a], PHASE_WANDER);
  EXPECT_EQ(world.people.lift[a], 0.0f);
  EXPECT_FALSE(world.drag.active);
}

TEST_F(CrowdTest, HandPickTakesTheNthGrabbablePerson) {
  int n = 0;
  // People in the queue count as grabbable too, which is why all 50 are found.
  for (int i = 0; i < world.person_count; ++i) n += crowd_grabbable(&world, i) ? 1 : 0;
  ASSERT_EQ(n, 50);
  int s = crowd_pick_random(&world, 53);  // 53 mod 50 = the fourth
  EXPECT_EQ(s, 3);
  EXPECT_EQ(world.people.provenance[s], PROVENANCE_AUTO);
  for (int i = 0; i < 200; ++i) crowd_step(&world, kDt);
  float rx, rz;
  // track_rail_point returns the distance to the track, so the 200 steps have brought the person
  // onto it.
  EXPECT_LT(track_rail_point(world.people.x[s], world.people.z[s], &rx, &rz), 1e-3f);
  // Reaching the rails does not tie the person; this separate call does, and it starts the 5 s
  // timer.
  crowd_place_on_rails(&world, s);
  EXPECT_EQ(world.people.phase[s], PHASE_TIED);
  EXPECT_EQ(world.people.provenance[s], PROVENANCE_AUTO);
  EXPECT_FLOAT_EQ(world.people.tied_timer[s], 5.0f);
}

TEST_F(CrowdTest, TiedPersonWithoutTheTramGetsUpAfterTheTimer) {
  empty_block();
  int s = add_person(0.0f, 3.4f);
  crowd_tie_at(&world, s, 0.0f, 3.4f, PROVENANCE_PLAYER);
  // 299 steps are 4.98 s, just short of the 5 s timer. Two more pass it, with a tick to spare for
  // rounding.
  for (int i = 0; i < 299; ++i) crowd_step(&world, kDt);
  EXPECT_EQ(world.people.phase[s], PHASE_TIED);
  for (int i = 0; i < 2; ++i) crowd_step(&world, kDt);
  EXPECT_EQ(world.people.phase[s], PHASE_WANDER);
  EXPECT_EQ(world.people.provenance[s], PROVENANCE_NONE);
}

TEST_F(CrowdTest, KnockedLandingBouncesOnlyAboveTwoMetresPerSecond) {
  struct Case {
    float vy;
    bool bounce;
  };
  for (const Case& c : {Case{-1.9f, false}, Case{-3.0f, true}}) {
    empty_block();
    int s = add_person(-8.0f, 4.0f);
    CrowdPeople& p = world.people;
    p.phase[s] = PHASE_KNOCKED;
    // A lift this small is used up within one tick, so the landing falls in the step below.
    p.lift[s] = 0.001f;
    // The step takes one tick of gravity off the speed before the landing, so that amount is added
    // beforehand.
    p.vy[s] = c.vy + 9.8f * kDt;  // lands at c.vy this tick
    crowd_step(&world, kDt);
    EXPECT_EQ(p.lift[s], 0.0f);
    if (c.bounce) {
      // The bounce returns 0.28 of the landing speed: 3 m/s down becomes 0.84 m/s up.
      EXPECT_NEAR(p.vy[s], -0.28f * c.vy, 1e-4f);
    } else {
      EXPECT_EQ(p.vy[s], 0.0f);
    }
  }
}

TEST_F(CrowdTest, PeopleNeverLeaveTheBounds) {
  world.runtime_driven = true;
  // 150 more people of all four tiers join the first 50, to crowd the place.
  for (int i = 0; i < 150; ++i) crowd_spawn_person(&world, (uint32_t)(i % 4), 0, 0);
  tram_at(0.0f);
  for (int t = 0; t < 3600; ++t) {
    tram_move(&world, kDt);
    crowd_step(&world, kDt);
    for (int i = 0; i < world.person_count; ++i) {
      uint8_t ph = world.people.phase[i];
      // The bounds are checked for these four phases only; people who are entering, carried or
      // tied are left out.
      if (ph != PHASE_WANDER && ph != PHASE_STARTLED && ph != PHASE_KNOCKED && ph != PHASE_FLEEING) continue;
      ASSERT_GE(world.people.x[i], world.x_min) << "t " << t << " slot " << i;
      ASSERT_LE(world.people.x[i], world.x_max);
      ASSERT_GE(world.people.z[i], world.z_min);
      ASSERT_LE(world.people.z[i], world.z_max);
      // A block of 2.24 by 1.68 m around the origin stays free of people on their feet. Only the
      // knocked may pass over it.
      ASSERT_FALSE(fabsf(world.people.x[i]) < 1.12f && fabsf(world.people.z[i]) < 0.84f && ph != PHASE_KNOCKED);
    }
  }
}

TEST_F(CrowdTest, RichPeopleGatherFollowers) {
  empty_block();
  int rich = add_person(-6.0f, 3.8f, TIER_RICH);
  world.people.follower_capacity[rich] = 5;
  int f1 = add_person(-5.5f, 3.8f), f2 = add_person(-6.5f, 3.6f), partner = add_person(-5.2f, 3.3f);
  // The fixture gives new people a cooldown of 100 s, which keeps them apart in other tests. Zero
  // makes them ready to follow now.
  for (int s : {f1, f2, partner}) world.people.social_cooldown[s] = 0.0f;
  world.people.social_cooldown[rich] = 0.0f;
  // Sets the scan to fall due within this one step.
  world.scan_timer = kDt;
  crowd_step(&world, kDt);
  EXPECT_EQ(world.people.leader[f1], rich);  // rich leaders beat pair partners
  EXPECT_EQ(world.people.leader[f2], rich);
  EXPECT_EQ(world.people.follower_count[rich], 3);
  // The partner stands 0.58 m from f1 and 0.94 m from the rich person, yet follows the rich one.
  EXPECT_EQ(world.people.leader[partner], rich);
}

}  // namespace
