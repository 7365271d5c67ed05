#include "instruments/PhasePlot.h"

#include <cmath>
#include <string>

#include "sim/Trig.h"

namespace {

// The geometry is fixed, not taken from the picture: centre (220, 220), points within
// +-219 pixels of it on each axis.
constexpr int kCentre = 220;
constexpr int kMinSide = 2 * kCentre;

constexpr uint32_t kWholeUnit = 0x00FF8080u;  // whole-unit rings, spokes, labels
constexpr uint32_t kHalfUnit = 0x00FFC0C0u;   // half-unit rings
constexpr uint32_t kBackground = 0x00FFFFF0u;

constexpr TTrailPlot::TStyle kStyle{.fade = TTrailPlot::TFade::kPale,
                                    .trail = {0x000000FFu, 0x000000FFu},
                                    .presentMask = 0x00FFFFFFu,
                                    .presentSweptRows = true};

}  // namespace

uint32_t PhasePaperUnder(uint32_t drawn) { return drawn == kWholeUnit || drawn == kHalfUnit ? drawn : kBackground; }

void TPhasePlot::Create() {
  int w = kMinSide, h = kMinSide;
  if (box_ != nullptr) {
    w = box_->Width();
    h = box_->Height();
  }
  // Points land up to 439 pixels from the top-left corner whatever the box says, so the
  // picture is never made smaller than that.
  if (w < kMinSide) w = kMinSide;
  if (h < kMinSide) h = kMinSide;
  trail_ = std::make_unique<TTrailPlot>(kStyle);
  trail_->SetSize(w, h);
}

void TPhasePlot::DrawBackground() {
  if (!trail_) return;
  TBitmap& picture = trail_->Picture();
  TCanvas& c = picture.Canvas();
  const int width = picture.Width();
  const int height = picture.Height();

  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(kBackground);
  c.FillRect(Rect(0, 0, width, height));

  c.Pen.Width = 1;
  c.Brush.Style = bsClear;

  for (int i = 1; i <= 10; ++i) {
    c.Pen.Color = SwapRedBlue((i % 2 != 0) ? kHalfUnit : kWholeUnit);
    c.Ellipse(kCentre - 20 * i, kCentre - 20 * i, kCentre + 20 * i, kCentre + 20 * i);
  }

  // The pen stays at the whole-unit colour of the last ring.
  for (int k = 0; k <= 11; ++k) {
    const long double a = k * 0.2618L;
    const int d = int(rintl(200.0L * CosL(a)));
    const int e = int(rintl(200.0L * SinL(a)));
    c.MoveTo(kCentre - d, kCentre + e);
    c.LineTo(kCentre + d, kCentre - e);
  }

  c.Font.Name = "arial";
  c.Font.Height = 14;
  c.Font.Bold = true;
  c.Font.Color = SwapRedBlue(kWholeUnit);
  c.TextOut(400, 205, "m/sec");
  for (int n = 1; n <= 5; ++n) c.TextOut(kCentre + 40 * n, kCentre, std::string(1, char('0' + n)));

  trail_->TakePaper(PhasePaperUnder);
}

void TPhasePlot::Refresh() {
  if (!trail_) return;
  if (box_ != nullptr) trail_->Present(box_->Canvas(), true);
  trail_->RestartSweep();
}

void TPhasePlot::Present() {
  if (trail_ && box_ != nullptr) trail_->Present(box_->Canvas());
}

void TPhasePlot::Plot(float angle, float speed) {
  if (!trail_) return;
  const float r = fabsl(speed * 40.0L);
  const long double dx = rintl(SinL(angle) * r);
  const long double dy = rintl(CosL(angle) * r);
  // Written as "not below" so that a NaN is dropped too; comparing before any integer
  // conversion keeps huge speeds from wrapping back into the square.
  if (!(fabsl(dx) < kCentre)) return;
  if (!(fabsl(dy) < kCentre)) return;
  trail_->Point(kCentre + int(dx), kCentre - int(dy), 0);
}

void TPhasePlot::FadeRow() {
  if (trail_) trail_->Sweep(1);
}
