// A machine whose fontconfig finds no font at all: said once on stderr, the window
// opens all the same, and text simply is not drawn. Its own program, so that the font
// cache starts under the empty configuration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

TEST(NoFonts, missing_fonts_are_said_once_and_the_window_still_opens) {
  char dir[] = "/tmp/kelvorra-nofonts-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string conf = std::string(dir) + "/fonts.conf";
  FILE* f = std::fopen(conf.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n", f);
  std::fclose(f);
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  setenv("XDG_CACHE_HOME", dir, 1);  // no shared cache gets written

  testing::internal::CaptureStderr();
  {
    TApplication app;
    auto b = std::make_unique<THeadlessBackend>();
    THeadlessBackend* be = b.get();
    app.Initialize(std::move(b));
    auto* form = new TForm(nullptr);
    form->SetClientSize(80, 40);
    auto* label = new TLabel(form);
    label->SetCaption("Fill");
    app.AdoptForm(form);
    app.ProcessMessages();
    EXPECT_TRUE(be->windowCreated);
    // Other fonts, other sizes: still one notice.
    TFont bold;
    bold.Bold = true;
    bold.Height = 20;
    form->Canvas().Font = bold;
    EXPECT_EQ(form->Canvas().TextWidth("Angle"), 0);
    form->Canvas().TextOut(2, 2, "Angle");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no font could be found"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  std::remove(conf.c_str());
  rmdir(dir);
}

}  // namespace
