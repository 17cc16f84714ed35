// TDBLink's translation checks (Validate and the Check functions) and AutoMapping.
#include <memory>

#include "engine/datasets/custom_dataset.h"
#include "engine/environment/messages.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_context.h"
#include "engine/jobs/ui_dispatcher.h"
#include "expression/context.h"
#include "persistence/kl_string_list.h"
#include "datalayer/record_set.h"

namespace {

// Translates Text in the DBLink's context without evaluating it; the translator's message
// when it fails, nothing when it passes.
bool Translates(TDBLink& Link, const std::string& Text, std::string& Message) {
  // When the source is not a TXFCustomDataSet the cast gives null, and the context is then built
  // without field variables.
  auto* Source = dynamic_cast<TXFCustomDataSet*>(Link.GetSourceDataSet().get());
  TDBLinkContext Context(Link, Source);
  // TCurrent makes the context's translator current for ValidateExp and puts the previous one back
  // when Translates returns, whether the text passed or failed.
  TDBLinkContext::TCurrent Current(Context);
  std::unique_ptr<TExpression> Exp;
  // The tree left in Exp is dropped unevaluated on return; GetExpErrorMsg is read only on failure,
  // while this context's translator is still current.
  if (ValidateExp(Text, Exp)) return true;
  Message = GetExpErrorMsg();
  return false;
}

void Log(TDBLink& Link, TLogType Type, const std::string& Text) {
  // The entry is written in place on the calling thread, stamped with the process clock's current
  // time.
  AddDBLinkLog(Link, Type, Text, ProcessClock().Now(), InPlaceDispatcher());
}

// TSuc and TErr are message templates: Suc is formatted with the DBLink's name, Err with the name
// and the translator's message.
template <class TSuc, class TErr>
bool CheckExp(TDBLink& Link, const std::string& Text, const TSuc& Suc, const TErr& Err) {
  std::string Message;
  if (Translates(Link, Text, Message)) {
    Log(Link, ltInfo, Suc.Format(Link.GetName()));
    return true;
  }
  Log(Link, ltError, Err.Format(Link.GetName(), Message));
  return false;
}

}  // namespace

bool TDBLink::CheckStartExp() {
  return CheckExp(*this, FStartExp, SCheckStartExpSuc, SCheckStartExpErr);
}

bool TDBLink::CheckStopExp() {
  return CheckExp(*this, FStopExp, SCheckStopExpSuc, SCheckStopExpErr);
}

bool TDBLink::CheckFilterExp() {
  return CheckExp(*this, FFilterExp, SCheckFilterExpSuc, SCheckFilterExpErr);
}

bool TDBLink::CheckErrorExp() {
  return CheckExp(*this, FErrorExp, SCheckErrorExpSuc, SCheckErrorExpErr);
}

bool TDBLink::CheckPauseExp() {
  return CheckExp(*this, FPauseExp, SCheckPauseExpSuc, SCheckPauseExpErr);
}

// Every mapping line is checked even after one fails, so each bad line gets its own error entry;
// the single success entry is logged only when none failed.
bool TDBLink::CheckMappingExp() {
  bool All = true;
  for (int I = 0; I < FMappings->GetCount(); ++I) {
    const std::string& Line = FMappings->GetString(I);
    const std::size_t Eq = Line.find('=');
    // With no '=' Eq is npos, so Field is the whole line and Text is empty: "NAME" gives Field
    // "NAME" and Text "". Only the first '=' splits, so "A=B=C" gives Field "A" and Text "B=C".
    const std::string Field = Line.substr(0, Eq);
    const std::string Text = Eq == std::string::npos ? std::string() : Line.substr(Eq + 1);
    std::string Message;
    if (Translates(*this, Text, Message)) continue;
    Log(*this, ltError, SCheckFieldExpErr.Format(Field, FName, Message));
    All = false;
  }
  if (All) Log(*this, ltInfo, SCheckAllFieldExpSuc.Format(FName));
  return All;
}

bool TDBLink::Validate() {
  // The && stops at the first failing check, so only that check's error is logged, and the mapping
  // lines are checked only after all five conditions pass.
  return CheckStartExp() && CheckStopExp() && CheckFilterExp() && CheckErrorExp() &&
         CheckPauseExp() && CheckMappingExp();
}

void TDBLink::AutoMapping() {
  if (!FDestDataSet) return;
  // The fields are read from a run copy of the target; when the copy is not a TXFCustomDataSet,
  // nothing is added.
  std::unique_ptr<TXFBaseDataSet> Copy = MakeRunCopy(*FDestDataSet, dpTarget, nullptr);
  auto* Target = dynamic_cast<TXFCustomDataSet*>(Copy.get());
  if (!Target) return;
  Target->InitDatabase();
  std::shared_ptr<TRecordSet> DataSet = Target->GetDataset();
  // A record set that is already active is used as it is.
  if (DataSet && !DataSet->Active()) DataSet->Open();
  if (DataSet) {
    const TFieldDefs& Fields = DataSet->FieldDefs();
    // Each target field maps to itself, so a field ID adds the line "ID=ID"; lines already in the
    // mappings are not cleared first.
    for (int I = 0; I < Fields.Count(); ++I) FMappings->Add(Fields[I].Name + "=" + Fields[I].Name);
  }
  // The copy is closed whether or not it had a record set.
  Target->CloseDatabase();
}
