// One 1 ms step of the wheel model.
#pragma once

// What the step hands on at its end; the window installs these, null ones are skipped.
struct TPhysicsHooks {
  void (*plotPhasePoint)(float angle, float speed) = nullptr;
  void (*motionUpdate)() = nullptr;
};
extern TPhysicsHooks physicsHooks;

void PhysicsStep();
