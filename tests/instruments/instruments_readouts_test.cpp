// Readouts: the simulated-time clock and the two rate texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "instruments/Instruments.h"
#include "instruments/Readouts.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"

namespace {

// Checks the texts shown for simulated time and for the two rates. The clock's formatting is
// tested directly from milliseconds, while the fixture goes the whole way: it puts three named
// static texts on a headless form, binds the instruments to it, sets fields of a wheel state,
// calls a readout and reads the captions back. The rate texts also depend on the application's
// decimal separator, which the tests set themselves.
TEST(SimTimeText, DigitsByRadix) {
  struct Case {
    uint32_t ms;
    const char* text;
    const char* why;
  };
  // The largest value shows both rules at once: 4294967295 less 19 whole spans of 216000000 leaves
  // 190967295 ms, which is 53 h, 2 min and 47.295 s, cut to 47.2.
  const Case cases[] = {
      {0, "00:00:00:0", "start"},
      {99, "00:00:00:0", "milliseconds below a tenth are cut off, not rounded"},
      {100, "00:00:00:1", "one tenth"},
      {59999, "00:00:59:9", "last tenth of the first minute"},
      {60000, "00:01:00:0", "seconds tens carry at 6"},
      {3723400, "01:02:03:4", "one of every digit"},
      {35999999, "09:59:59:9", "hours units carry at 10"},
      {36000000, "10:00:00:0", "ten hours"},
      {215999999, "59:59:59:9", "last tenth the clock can show"},
      {216000000, "00:00:00:0", "60 hours start again from zero"},
      {216000000u + 3723400u, "01:02:03:4", "whole multiples of 60 hours are dropped"},
      {4294967295u, "53:02:47:2", "largest simulated time"},
  };
  for (const Case& c : cases) EXPECT_EQ(SimTimeText(c.ms), c.text) << c.ms << ": " << c.why;
}

class Readouts : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TApplication>();
    app->Initialize(std::make_unique<THeadlessBackend>());
    // Fixed here so that the expected texts do not hang on the machine's locale.
    app->formatSettings.DecimalSeparator = '.';
    form = std::make_unique<TForm>(nullptr);
    form->SetClientSize(1119, 782);
    simTimeText = Add("simTimeText", 888, 16, 121, 26);
    fillText = Add("fillText", 1000, 552, 41, 25);
    leakText = Add("leakText", 1000, 712, 41, 25);
    // Comes after the three texts have been named and placed on the form.
    instruments.Bind(form.get());
  }
  void TearDown() override {
    // Unbinds before the form goes, so the instruments keep no pointers to destroyed texts.
    instruments.Bind(nullptr);
    form.reset();
    app.reset();
  }
  // The form is passed as owner, so the returned pointer is only for looking at the caption and
  // must not be deleted.
  TStaticText* Add(const char* name, int x, int y, int w, int h) {
    TStaticText* t = new TStaticText(form.get());
    t->Name = name;
    t->SetParent(form.get());
    t->SetBounds(x, y, w, h);
    return t;
  }

  std::unique_ptr<TApplication> app;
  std::unique_ptr<TForm> form;
  TStaticText* simTimeText = nullptr;
  TStaticText* fillText = nullptr;
  TStaticText* leakText = nullptr;
  TInstruments instruments;
  TWheelState wheel = LoadTimeWheelState();
};

TEST_F(Readouts, ShowSimTimeWritesTheClockText) {
  wheel.simTimeMs = 3723400;
  instruments.readouts.ShowSimTime(wheel);
  EXPECT_EQ(simTimeText->Caption(), "01:02:03:4");
  wheel.simTimeMs = 0;
  instruments.readouts.ShowSimTime(wheel);
  EXPECT_EQ(simTimeText->Caption(), "00:00:00:0");
  // Showing the time must leave the rate texts alone; the rate test checks the reverse.
  EXPECT_EQ(fillText->Caption(), "");
}

TEST_F(Readouts, ShowRatesWritesBothRatesWithOneDecimal) {
  struct Case {
    float fill, leak;
    char separator;
    const char* fillText;
    const char* leakText;
  };
  const Case cases[] = {
      {0.0f, 0.0f, '.', "0.0", "0.0"},
      {12.0f + 0.3f, 0.5f, '.', "12.3", "0.5"},
      {20.0f, 10.9f, '.', "20.0", "10.9"},
      {20.9f, 3.0f, '.', "20.9", "3.0"},
      {12.3f, 2.5f, ',', "12,3", "2,5"},
      {0.0f, 10.0f, ',', "0,0", "10,0"},
  };
  for (const Case& c : cases) {
    wheel.fillRateSet = c.fill;
    wheel.leakRate = c.leak;
    app->formatSettings.DecimalSeparator = c.separator;
    instruments.readouts.ShowRates(wheel);
    EXPECT_EQ(fillText->Caption(), c.fillText) << c.fill;
    EXPECT_EQ(leakText->Caption(), c.leakText) << c.leak;
  }
  EXPECT_EQ(simTimeText->Caption(), "");
}

TEST_F(Readouts, RateSumsOfWholeUnitsAndTenthsShowTheirTenths) {
  // The knob handler forms units + tenths * 0.1 in extended precision and stores a float.
  for (int units = 0; units <= 20; ++units) {
    for (int tenths = 0; tenths <= 9; ++tenths) {
      // Many of these sums have no exact float. 0.7 is stored as about 0.69999999, so cutting the
      // digits instead of rounding them would show 0.6.
      wheel.fillRateSet = float(units + tenths * 0.1L);
      instruments.readouts.ShowRates(wheel);
      EXPECT_EQ(fillText->Caption(), std::to_string(units) + "." + std::to_string(tenths));
    }
  }
}

// The texts still exist on the form here, so an empty caption proves that nothing was written
// through the old binding.
TEST_F(Readouts, UnboundTextsAreLeftAlone) {
  instruments.Bind(nullptr);
  wheel.simTimeMs = 100;
  instruments.readouts.ShowSimTime(wheel);
  instruments.readouts.ShowRates(wheel);
  EXPECT_EQ(simTimeText->Caption(), "");
  EXPECT_EQ(fillText->Caption(), "");
}

}  // namespace
