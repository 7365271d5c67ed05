// The program as a user meets it: its window, and closing it.
#include <gtest/gtest.h>

#include "e2e/Harness.h"

namespace {

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    session = std::make_unique<e2e::Session>(KELVORRA_BINARY);
    ASSERT_TRUE(session->ok()) << session->error();
  }
  std::unique_ptr<e2e::Session> session;
};

TEST_F(Window, appears_with_title_and_client_size) {
  EXPECT_EQ(session->Title(), "Kelvorra");
  int w = 0, h = 0;
  session->ClientSize(&w, &h);
  EXPECT_EQ(w, 1119);
  EXPECT_EQ(h, 782);
}

TEST_F(Window, close_button_ends_the_program_with_status_0) {
  session->Close();
  EXPECT_EQ(session->WaitExit(2000), 0);
}

}  // namespace
