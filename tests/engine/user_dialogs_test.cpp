// The headless question service: which button it answers, what it records and how much, and
// installing and removing a service.
#include "engine/environment/user_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Per the cases, the preset is answered only when it is among the offered buttons; otherwise, or
// without a preset, the default button is answered.
TEST(HeadlessDialogsTest, AnswersThePresetButtonWhenOfferedElseTheDefault) {
  struct TCase {
    const char* Name;
    std::optional<TDialogButton> Preset;
    TDialogButtons Buttons;
    TDialogButton Default;
    TDialogButton Expected;
  };
  const std::vector<TCase> Cases = {
      {"no preset: the default button", std::nullopt, dbsYesNo, dbNo, dbNo},
      {"preset offered", dbYes, dbsYesNo, dbNo, dbYes},
      {"preset not offered", dbCancel, dbsYesNo, dbYes, dbYes},
      {"preset Cancel on OK and Cancel", dbCancel, dbsOkCancel, dbOk, dbCancel},
  };
  for (const TCase& Case : Cases) {
    // A fresh service for each case, so Records holds this one Ask only.
    THeadlessDialogs Dialogs(Case.Preset);
    EXPECT_EQ(Dialogs.Ask(dkConfirmation, "Sure?", Case.Buttons, Case.Default), Case.Expected)
        << Case.Name;
    const std::vector<TDialogRecord> Records = Dialogs.Records();
    ASSERT_EQ(Records.size(), 1u) << Case.Name;
    // Ask sets Question in its record; ShowMessage leaves it false, as checked below.
    EXPECT_TRUE(Records[0].Question) << Case.Name;
    EXPECT_EQ(Records[0].Kind, dkConfirmation) << Case.Name;
    EXPECT_EQ(Records[0].Text, "Sure?") << Case.Name;
    EXPECT_EQ(Records[0].Buttons, Case.Buttons) << Case.Name;
    EXPECT_EQ(Records[0].Answer, Case.Expected) << Case.Name;
  }
}

TEST(HeadlessDialogsTest, RecordsMessagesInOrderAndKeepsOnlyTheNewest) {
  THeadlessDialogs Dialogs;
  Dialogs.ShowMessage(dkWarning, "first");
  Dialogs.ShowMessage(dkError, "second");
  std::vector<TDialogRecord> Records = Dialogs.Records();
  ASSERT_EQ(Records.size(), 2u);
  EXPECT_EQ(Records[0].Text, "first");
  EXPECT_EQ(Records[0].Kind, dkWarning);
  EXPECT_FALSE(Records[0].Question);
  EXPECT_EQ(Records[1].Kind, dkError);

  // Records are cleared first; then RecordLimit + 44 messages are shown, the oldest 44 are
  // dropped, so the front is "44" and the back is the last index.
  Dialogs.ClearRecords();
  const std::size_t Shown = THeadlessDialogs::RecordLimit + 44;
  for (std::size_t I = 0; I < Shown; ++I) Dialogs.ShowMessage(dkInformation, std::to_string(I));
  Records = Dialogs.Records();
  ASSERT_EQ(Records.size(), THeadlessDialogs::RecordLimit);
  EXPECT_EQ(Records.front().Text, "44");
  EXPECT_EQ(Records.back().Text, std::to_string(Shown - 1));
}

TEST(UserDialogsTest, AnInstalledServiceAnswersUntilRemoved) {
  auto Installed = std::make_unique<THeadlessDialogs>(dbYes);
  THeadlessDialogs* Service = Installed.get();
  // The installed service is passed as a unique_ptr, so Service is kept beforehand to compare
  // addresses.
  SetUserDialogs(std::move(Installed));
  EXPECT_EQ(&UserDialogs(), Service);
  EXPECT_EQ(UserDialogs().Ask(dkWarning, "Stop?", dbsYesNo, dbNo), dbYes);

  // Removing it leaves a fresh headless service that answers the default button.
  SetUserDialogs(nullptr);
  EXPECT_EQ(UserDialogs().Ask(dkWarning, "Stop?", dbsYesNo, dbNo), dbNo);
  // The installed service is process-wide state; it is removed once more so the next test starts
  // from a fresh service that does not hold this test's Ask.
  SetUserDialogs(nullptr);
}

}  // namespace
