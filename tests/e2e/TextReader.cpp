/*
 * Recognises text by drawing guesses: Read and ReadClock put a text into the one hidden main
 * window through Render, and Differences then counts the pixels that disagree with the shot.
 * ReadAngle, ReadRate and ReadStatus only build a candidate list and hand it to Read. Control
 * positions index both the window's surface and the shot, so the shot must show the main window
 * from the same origin. The last guess stays drawn in the shared window, so readings must not
 * overlap.
 */
#include "e2e/TextReader.h"

#include <memory>
#include <stdexcept>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "ui/MainWindow.h"

namespace e2e {

TextReader& TextReader::Get() {
  static TextReader reader;
  return reader;
}

TextReader::TextReader() {
  // Kept for the life of the process: the window code works on globals.
  static TApplication* app = new TApplication();
  auto backend = std::make_unique<THeadlessBackend>();
  // Keeps the clock setting within reach after ownership of the backend moves into Initialize.
  THeadlessBackend* b = backend.get();
  app->Initialize(std::move(backend));
  b->advancePerRead = 1000;  // the timer calibrates on a moving clock
  app->CreateForm<TMainWindow>();
  b->advancePerRead = 1;
}

TControl* TextReader::Control(const std::string& name) {
  TControl* c = MainWindow()->Find<TControl>(name);
  if (!c) throw std::runtime_error("no control " + name);
  return c;
}

// The statusText case must come before the TLabel case, because its text has to pass through
// FitStatus first. A control of none of these kinds is repainted with its text unchanged.
void TextReader::Render(TControl* c, const std::string& text) {
  if (auto* s = dynamic_cast<TStaticText*>(c))
    s->SetCaption(text);
  else if (c == MainWindow()->statusText)
    MainWindow()->statusText->SetCaption(MainWindow()->FitStatus(text));
  else if (auto* l = dynamic_cast<TLabel*>(c))
    l->SetCaption(text);
  c->Repaint();
}

int TextReader::Differences(const Shot& shot, TControl* c) {
  const TBitmap& surface = MainWindow()->Surface();
  const int x0 = c->Left(), y0 = c->Top(), x1 = x0 + c->Width(), y1 = y0 + c->Height();
  // A shot that ends before the control's far edges counts as wholly different, so At is not asked
  // for pixels beyond its width or height.
  if (shot.width < x1 || shot.height < y1) return c->Width() * c->Height();
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = surface.ScanLine(y);
    // The mask drops the surface's top byte, leaving 24 bits of colour to compare.
    for (int x = x0; x < x1; ++x) n += (row[x] & 0xFFFFFF) != shot.At(x, y);
  }
  return n;
}

std::optional<std::string> TextReader::Read(const Shot& shot, const std::string& control,
                                            const std::vector<std::string>& candidates) {
  TControl* c = Control(control);
  for (const std::string& text : candidates) {
    Render(c, text);
    if (Differences(shot, c) == 0) return text;
  }
  return std::nullopt;
}

std::optional<std::string> TextReader::ReadClock(const Shot& shot) {
  TControl* c = Control("simTimeText");
  std::string guess = "00:00:00:0";
  // The digit positions; the colons at 2, 5 and 8 stay as they are in the guess.
  const int cells[] = {0, 1, 3, 4, 6, 7, 9};
  // Each cell takes the digit that leaves the fewest differing pixels; smoothed glyph
  // edges may reach into a neighbour, so a second pass settles any cell read too early.
  for (int pass = 0; pass < 2; ++pass)
    for (int cell : cells) {
      char best = '0';
      int bestDiff = -1;
      for (char d = '0'; d <= '9'; ++d) {
        guess[size_t(cell)] = d;
        Render(c, guess);
        int diff = Differences(shot, c);
        // The strict comparison gives a tie to the lower digit; -1 means nothing has been tried
        // yet.
        if (bestDiff < 0 || diff < bestDiff) bestDiff = diff, best = d;
      }
      guess[size_t(cell)] = best;
    }
  // The last trial drew a 9 in the last cell, so the chosen text must be drawn again before the
  // exact check.
  Render(c, guess);
  if (Differences(shot, c) != 0) return std::nullopt;
  return guess;
}

std::optional<int> TextReader::ReadAngle(const Shot& shot) {
  std::vector<std::string> candidates;
  for (int a = -180; a < 180; ++a) candidates.push_back(std::to_string(a));
  auto text = Read(shot, "angleText", candidates);
  if (!text) return std::nullopt;
  return std::stoi(*text);
}

std::optional<std::string> TextReader::ReadRate(const Shot& shot, const std::string& control) {
  std::vector<std::string> candidates;
  for (int whole = 0; whole <= 20; ++whole)
    for (int tenths = 0; tenths < 10; ++tenths) candidates.push_back(Decimal(whole, tenths));
  return Read(shot, control, candidates);
}

std::optional<std::string> TextReader::ReadStatus(const Shot& shot) {
  return Read(shot, "statusText",
              {"stopped", "running", "paused", "stopping", "replay", "replay ended", "replay held",
               "replay: running", "replay: paused", "replay: stopping", "replay: stopped"});
}

std::string TextReader::Decimal(int whole, int tenths) {
  return std::to_string(whole) + LocaleFormatSettings().DecimalSeparator + std::to_string(tenths);
}

// Needs ten characters with digits in the seven cells: "00:01:02:5" gives 62 * 1000 + 500 = 62500.
long TextReader::ClockMilliseconds(const std::string& t) {
  auto d = [&](size_t i) { return long(t[i] - '0'); };
  long hours = d(0) * 10 + d(1), minutes = d(3) * 10 + d(4), seconds = d(6) * 10 + d(7);
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + d(9) * 100;
}

}  // namespace e2e
