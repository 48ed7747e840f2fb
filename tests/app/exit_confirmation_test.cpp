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

TEST(MessageDialog, OnlyOkYesAndTheFirstCustomButtonAnswerTrue) {
  using dialog::Pressed;
  const std::pair<Pressed, bool> cases[] = {
      {Pressed::Ok, true},         {Pressed::Yes, true},       {Pressed::FirstCustom, true},
      {Pressed::Cancel, false},    {Pressed::No, false},       {Pressed::SecondCustom, false},
      {Pressed::Dismissed, false}, {Pressed::NotShown, false},
  };
  for (auto [pressed, expected] : cases) {
    EXPECT_EQ(dialog::answer(pressed), expected) << static_cast<int>(pressed);
  }
}

}  // namespace
}  // namespace tarvuno::app
