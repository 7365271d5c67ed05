/*
 * Formats model state as caption text, skipping controls that are null.
 */
#include "instruments/Readouts.h"

#include "platform/SysUtils.h"

const uint8_t clockRadices[7] = {10, 10, 6, 10, 6, 10, 6};

std::string SimTimeText(uint64_t simTimeMs) {
  uint64_t t = simTimeMs / 100;
  char digit[7];
  // Peels digits off lowest first: 61500 ms gives t = 615, then 5, 1, 0, 1 and zeros, shown as
  // 00:01:01:5. Whatever is left in t after seven digits is dropped, which wraps the hours.
  for (int k = 0; k < 7; ++k) {
    digit[k] = char('0' + t % clockRadices[k]);
    t /= clockRadices[k];
  }
  return std::string{digit[6], digit[5], ':', digit[4], digit[3], ':', digit[2], digit[1], ':', digit[0]};
}

void TReadouts::ShowSimTime(const TWheelState& w) const {
  if (simTimeText != nullptr) simTimeText->SetCaption(SimTimeText(w.simTimeMs));
}

void TReadouts::ShowRates(const TWheelState& w) const {
  if (fillText != nullptr) fillText->SetCaption(FormatFloat("#0.0", w.fillRateSet));
  if (leakText != nullptr) leakText->SetCaption(FormatFloat("#0.0", w.leakRate));
}
