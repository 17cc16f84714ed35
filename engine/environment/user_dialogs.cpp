// The process-wide question and message service and its headless default.
#include "engine/environment/user_dialogs.h"

#include <utility>

THeadlessDialogs::THeadlessDialogs(std::optional<TDialogButton> Answer) : FAnswer(Answer) {}

void THeadlessDialogs::ShowMessage(TDialogKind Kind, const std::string& Text) {
  Record({Kind, Text, false, dbsOk, dbOk});
}

TDialogButton THeadlessDialogs::Ask(TDialogKind Kind, const std::string& Text,
                                    TDialogButtons Buttons, TDialogButton Default) {
  TDialogButton Answer = Default;
  {
    std::lock_guard Guard(FLock);
    // The stored answer counts only when Buttons offers it. For example, a stored dbOk given to a
    // question whose Buttons lack dbOk returns Default.
    if (FAnswer && (Buttons & DialogButtonBit(*FAnswer)) != 0) Answer = *FAnswer;
  }
  // Record locks FLock itself, so it runs only after the inner scope has released it.
  Record({Kind, Text, true, Buttons, Answer});
  return Answer;
}

void THeadlessDialogs::SetAnswer(std::optional<TDialogButton> Answer) {
  std::lock_guard Guard(FLock);
  FAnswer = Answer;
}

std::vector<TDialogRecord> THeadlessDialogs::Records() const {
  std::lock_guard Guard(FLock);
  return {FRecords.begin(), FRecords.end()};
}

void THeadlessDialogs::ClearRecords() {
  std::lock_guard Guard(FLock);
  FRecords.clear();
}

void THeadlessDialogs::Record(TDialogRecord Entry) {
  std::lock_guard Guard(FLock);
  // At most RecordLimit entries are kept, and the oldest is dropped first.
  if (FRecords.size() == RecordLimit) FRecords.pop_front();
  FRecords.push_back(std::move(Entry));
}

namespace {

struct TDialogsHolder {
  std::mutex Lock;
  std::unique_ptr<TUserDialogService> Service;
};

TDialogsHolder& Holder() {
  static TDialogsHolder Instance;
  return Instance;
}

}  // namespace

TUserDialogService& UserDialogs() {
  TDialogsHolder& H = Holder();
  std::lock_guard Guard(H.Lock);
  // Without an installed service, the first call installs a default-constructed THeadlessDialogs.
  if (!H.Service) H.Service = std::make_unique<THeadlessDialogs>();
  return *H.Service;
}

void SetUserDialogs(std::unique_ptr<TUserDialogService> Service) {
  TDialogsHolder& H = Holder();
  std::lock_guard Guard(H.Lock);
  // Destroys the previous service, so references returned by earlier UserDialogs calls must not be
  // used afterwards. A null Service makes the next UserDialogs call create a headless one.
  H.Service = std::move(Service);
}
