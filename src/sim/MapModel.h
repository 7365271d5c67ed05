// The model a map point runs, behind the little the classifier needs of it: frames, the
// speed, angle and water it reads, and a twin it can part, measure and scale back. The
// classic, the switched classic and the ideal wheel all stand behind it, so a chaos measure
// written against it runs on each.
#pragma once

#include <memory>

#include "sim/ModelChoice.h"
#include "sim/WheelState.h"

class TMapModel {
 public:
  virtual ~TMapModel() = default;
  virtual std::unique_ptr<TMapModel> Clone() const = 0;
  virtual void Frame() = 0;               // one 10 ms frame
  virtual double Angle() const = 0;       // radians of bucket 0, 0 .. 2 pi
  virtual double Speed() const = 0;       // rad/s, clockwise positive
  virtual double Water() const = 0;       // litres on the wheel
  // The distance of twin's state from this one's (angle the short way round, speed, waters).
  virtual double Distance(const TMapModel& twin) const = 0;
  // Makes twin this state moved by distance along one coordinate (the angle, or the speed
  // where the model cannot tell angles apart).
  virtual void PartTwin(TMapModel& twin, double distance) const = 0;
  // Moves twin along its separation from this state so that it becomes scale times as large.
  virtual void Rescale(TMapModel& twin, double scale) const = 0;
  // The steps since the last call made the same discrete decisions (valve windows, friction
  // side, nudge) in both; a continuous model has none to differ.
  virtual void BeginStretch() {}
  virtual bool SameDecisions(const TMapModel& /*twin*/) const { return true; }
};

// The trace tool's start state for knob settings, so every mode and both tools start alike.
TWheelState ClassicStartState(int fillTenths, int leakTenths, int frictionPosition, int valveMask);
// The model of a point: knobs in tenths, the valve mask, and the model chosen.
std::unique_ptr<TMapModel> MakeMapModel(int fillTenths, int leakTenths, int frictionPosition, int valveMask,
                                        const TModelChoice& model);
