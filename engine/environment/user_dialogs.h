// Questions and message boxes as the engine sees them. The engine never shows a window
// itself: a front end installs a TUserDialogService; until then a headless service answers
// every question with a preset answer and records what was shown and asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum TDialogKind : uint8_t { dkInformation, dkWarning, dkError, dkConfirmation };

enum TDialogButton : uint8_t { dbOk, dbCancel, dbYes, dbNo };

// A set of buttons: bit i is TDialogButton i.
using TDialogButtons = uint8_t;
constexpr TDialogButtons DialogButtonBit(TDialogButton Button) {
  return static_cast<TDialogButtons>(1u << Button);
}
inline constexpr TDialogButtons dbsOk = DialogButtonBit(dbOk);
inline constexpr TDialogButtons dbsOkCancel = DialogButtonBit(dbOk) | DialogButtonBit(dbCancel);
inline constexpr TDialogButtons dbsYesNo = DialogButtonBit(dbYes) | DialogButtonBit(dbNo);

class TUserDialogService {
 public:
  virtual ~TUserDialogService() = default;
  // A message box with an OK button; returns when the user has closed it.
  virtual void ShowMessage(TDialogKind Kind, const std::string& Text) = 0;
  // A question with Buttons; Default is the button that Enter presses and must be one of
  // them. Returns the button chosen (a closed box counts as Cancel, or No without Cancel).
  virtual TDialogButton Ask(TDialogKind Kind, const std::string& Text, TDialogButtons Buttons,
                            TDialogButton Default) = 0;
};

// What a headless service was shown or asked.
struct TDialogRecord {
  TDialogKind Kind = dkInformation;
  std::string Text;
  bool Question = false;
  TDialogButtons Buttons = dbsOk;
  TDialogButton Answer = dbOk;  // dbOk for a message
};

// Answers with the preset answer when the question offers it, else with the question's
// default button. Keeps the newest RecordLimit records, so that a long headless run does not
// grow without end. Safe to call from several threads.
class THeadlessDialogs : public TUserDialogService {
 public:
  static constexpr std::size_t RecordLimit = 256;

  explicit THeadlessDialogs(std::optional<TDialogButton> Answer = std::nullopt);

  void ShowMessage(TDialogKind Kind, const std::string& Text) override;
  TDialogButton Ask(TDialogKind Kind, const std::string& Text, TDialogButtons Buttons,
                    TDialogButton Default) override;

  void SetAnswer(std::optional<TDialogButton> Answer);
  std::vector<TDialogRecord> Records() const;
  void ClearRecords();

 private:
  void Record(TDialogRecord Entry);

  mutable std::mutex FLock;
  std::optional<TDialogButton> FAnswer;
  std::deque<TDialogRecord> FRecords;
};

// The process's service: a THeadlessDialogs until a front end installs its own (null
// restores a fresh headless one). Install it at start, before worker threads run.
TUserDialogService& UserDialogs();
void SetUserDialogs(std::unique_ptr<TUserDialogService> Service);
