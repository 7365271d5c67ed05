#include "run/zel4components.h"

#include "platform/Forms.h"
#include "platform/SysUtils.h"

Tzel4Timer::Tzel4Timer(TComponent* owner) : TComponent(owner) {
  // Start on a tick edge so the measured span is whole ticks, not a fraction of one.
  const uint32_t t0 = GetTickCount();
  uint32_t t1 = GetTickCount();
  while (t1 == t0) t1 = GetTickCount();
  startStamp = static_cast<int64_t>(ReadStamp());
  uint32_t t2 = GetTickCount();
  while (static_cast<uint32_t>(t2 - t1) < 500u) t2 = GetTickCount();  // unsigned: survives a wrap
  stopStamp = static_cast<int64_t>(ReadStamp());
  // The actual span, which a coarse tick may make longer than 500 ms.
  const uint32_t span = static_cast<uint32_t>(t2 - t1);
  const int64_t stamps = static_cast<int64_t>(static_cast<uint64_t>(stopStamp) - static_cast<uint64_t>(startStamp));
  ticksPerMicrosecond = static_cast<double>(static_cast<long double>(stamps) / span * 0.001L);
}

Tzel4Timer::~Tzel4Timer() = default;

uint64_t Tzel4Timer::ReadStamp() { return ReadCounter(); }

void Tzel4Timer::MarkStart() { startStamp = static_cast<int64_t>(ReadStamp()); }

void Tzel4Timer::MarkStop() { stopStamp = static_cast<int64_t>(ReadStamp()); }

double Tzel4Timer::StampsToMicroseconds(int64_t difference) {
  return static_cast<double>(static_cast<long double>(difference) / ticksPerMicrosecond);
}

double Tzel4Timer::ElapsedMicroseconds() {
  // Wrapping subtraction, read as signed: no overflow trap whatever the stamps hold.
  return StampsToMicroseconds(
      static_cast<int64_t>(static_cast<uint64_t>(stopStamp) - static_cast<uint64_t>(startStamp)));
}

void Tzel4Timer::WaitFrame(uint32_t boundMicroseconds) {
  // Sleep in the backend's event wait right up to the deadline (it sleeps the part below
  // a millisecond too), so no processor spins; input wakes the wait early and is
  // dispatched at once, and the frame still ends within about one dispatch of its bound.
  constexpr double kWakeEarlyUs = 0.0;
  const double bound = boundMicroseconds;
  for (;;) {
    if (Application) Application->ProcessMessages();
    MarkStop();
    // Re-read after every dispatch: a nested frame loop moves startStamp.
    const double elapsed = ElapsedMicroseconds();
    if (elapsed > bound) return;
    const double sleep = bound - elapsed - kWakeEarlyUs;
    if (Application && sleep > 0) Application->WaitForEvent(static_cast<int64_t>(sleep));
  }
}
