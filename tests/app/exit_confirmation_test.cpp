/*
 * Checks the question asked before the application exits: a yes/no dialog without a parent window,
 * titled with the product name from the configuration and worded in Indonesian.
 */
#include "app/exit_confirmation.hpp"

#include <gtest/gtest.h>

namespace tarvuno::app {
namespace {

TEST(ExitConfirmation, AsksYesOrNoWithTheProductAsTitle) {
  auto config = build_config();
  ASSERT_TRUE(config);
  const dialog::MessageDialog question = exit_confirmation_dialog(*config);
  EXPECT_EQ(question.title, "Tarvuno");
  EXPECT_EQ(
      question.message,
      "Apakah Anda yakin ingin keluar?\nTransaksi rental yang sedang berjalan akan terhenti.");
  EXPECT_EQ(question.buttons.set, dialog::Buttons::Set::YesNo);
  EXPECT_EQ(question.kind, dialog::Kind::Info);
  EXPECT_EQ(question.parent, nullptr);
}

}  // namespace
}  // namespace tarvuno::app
