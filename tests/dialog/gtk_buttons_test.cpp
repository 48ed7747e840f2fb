#include "dialog/gtk/gtk_buttons.hpp"

#include <gtest/gtest.h>

namespace tarvuno::dialog::gtk {
namespace {

// What pressing each button of a dialog answers, and what every way out of it without a button
// answers: only the affirmative button, which comes first, says yes.
TEST(GtkDialogButtons, OnlyTheAffirmativeButtonAnswersYes) {
  struct Case {
    Buttons buttons;
    std::vector<std::pair<std::string, bool>> labels_and_answers;
  };
  const Case cases[] = {
      {Buttons::ok(), {{"_OK", true}}},
      {Buttons::ok_cancel(), {{"_OK", true}, {"_Cancel", false}}},
      {Buttons::yes_no(), {{"_Yes", true}, {"_No", false}}},
      {Buttons::ok_custom("Mengerti_"), {{"Mengerti_", true}}},
      {Buttons::ok_cancel_custom("_Simpan", "Batal"), {{"_Simpan", true}, {"Batal", false}}},
  };
  for (const Case& c : cases) {
    const std::vector<ButtonResponse> offered = buttons_for(c.buttons);
    ASSERT_EQ(offered.size(), c.labels_and_answers.size());
    const bool custom =
        c.buttons.set == Buttons::Set::OkCustom || c.buttons.set == Buttons::Set::OkCancelCustom;
    for (std::size_t i = 0; i < offered.size(); ++i) {
      EXPECT_EQ(offered[i].label, c.labels_and_answers[i].first);
      EXPECT_EQ(offered[i].mnemonic, !custom) << offered[i].label;
      EXPECT_EQ(answer(pressed_for(offered[i].response)), c.labels_and_answers[i].second)
          << offered[i].label;
    }
  }
  for (const int dismissal : {GTK_RESPONSE_DELETE_EVENT, GTK_RESPONSE_NONE, GTK_RESPONSE_CLOSE}) {
    EXPECT_EQ(pressed_for(dismissal), Pressed::Dismissed);
    EXPECT_FALSE(answer(pressed_for(dismissal)));
  }
  EXPECT_FALSE(answer(Pressed::NotShown));
}

}  // namespace
}  // namespace tarvuno::dialog::gtk
