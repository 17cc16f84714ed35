// The name rule of jobs and DBLinks and the run counters.
#include "engine/jobs/job_types.h"

#include <algorithm>
#include <limits>

#include "engine/datasets/stored_enum.h"
#include "engine/environment/messages.h"
#include "platform/exceptions.h"

namespace {

// The name as a message shows it: a NUL would cut the text short, so it shows as "\0".
std::string PrintableName(std::string_view Name) {
  // Builds a copy character by character; for example the three characters a, NUL, b come out as
  // the four characters a, backslash, 0, b.
  std::string Shown;
  for (char C : Name) {
    if (C == '\0')
      Shown += "\\0";
    else
      Shown += C;
  }
  return Shown;
}

}  // namespace

bool IsValidJobObjectName(std::string_view Name) {
  // A string_view keeps embedded NULs, so a NUL anywhere in the name is found, not only at the
  // end; an empty name passes both tests.
  return Name.find('/') == std::string_view::npos && Name.find('\0') == std::string_view::npos;
}

void CheckJobObjectName(std::string_view Name) {
  // Same test as the stored variant below; only the exception class and the message prefix differ.
  if (!IsValidJobObjectName(Name)) throw Exception(SNameHasSeparator.Format(PrintableName(Name)));
}

void CheckStoredJobObjectName(std::string_view Name) {
  if (!IsValidJobObjectName(Name))
    throw EReadError("Invalid property value: " + SNameHasSeparator.Format(PrintableName(Name)));
}

namespace {

// Sums over many DBLinks stop at the largest count instead of wrapping.
void AddCount(int32_t& Sum, int32_t Count) {
  // Widened to 64 bits so the addition itself cannot overflow before the clamp; for example
  // 2147483000 + 1000 = 2147484000, clamped to 2147483647, and the same holds at the negative end.
  const int64_t Total = static_cast<int64_t>(Sum) + Count;
  Sum = static_cast<int32_t>(std::clamp<int64_t>(Total, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The calls run in the stored order the header describes, so moving one changes where that
// property sits in the stream.
void TEventExpressions::EnumEventExpressions(TPropProcessor& Proc) {
  EnumProp<ptString>(Proc, FAfterErrorStopExp, "AfterErrorStopExp");
  EnumProp<ptString>(Proc, FAfterNormalStopExp, "AfterNormalStopExp");
  EnumProp<ptString>(Proc, FAfterSuccessExp, "AfterSuccessExp");
  EnumProp<ptString>(Proc, FAfterExecuteExp, "AfterExecuteExp");
  EnumProp<ptString>(Proc, FBeforeExecuteExp, "BeforeExecuteExp");
}

TDBLinkStatisticValues& TDBLinkStatisticValues::operator+=(const TDBLinkStatisticValues& Other) {
  AddCount(Browsed, Other.Browsed);
  AddCount(Added, Other.Added);
  AddCount(Deleted, Other.Deleted);
  AddCount(Updated, Other.Updated);
  AddCount(Errors, Other.Errors);
  return *this;
}

TDBLinkStatisticValues TDBLinkStatistic::Get() const {
  return {Browsed.load(), Added.load(), Deleted.load(), Updated.load(), Errors.load()};
}

void TDBLinkStatistic::Set(const TDBLinkStatisticValues& Values) {
  Browsed = Values.Browsed;
  Added = Values.Added;
  Deleted = Values.Deleted;
  Updated = Values.Updated;
  Errors = Values.Errors;
}

TSpeedSampleValues TSpeedSample::Get() const {
  return {BrowseRows.load(), ImportRows.load(), ErrorRows.load(), StartTime.load()};
}

void TSpeedSample::Set(const TSpeedSampleValues& Values) {
  BrowseRows = Values.BrowseRows;
  ImportRows = Values.ImportRows;
  ErrorRows = Values.ErrorRows;
  StartTime = Values.StartTime;
}

void EnumStatusProp(TPropProcessor& Proc, std::atomic<TJobStatus>& Field, TEnumMode Mode) {
  uint8_t Value = Field.load();
  // The last argument decides whether the byte is written: only jsStop, jsOk and jsError are, so a
  // running, waiting or paused status is left out of the stream.
  EnumProp<ptByte>(Proc, Value, "Status", IsStoredStatus(Value));
  // On any mode other than reading, the live field is left untouched.
  if (Mode != emRead) return;
  // The range check comes before the conversion: byte 9 is a read error, while byte 3 (jsWaiting)
  // passes and StoredStatus turns it into jsStop.
  CheckStoredEnum(Value, JobStatusLast, "Status");
  Field = StoredStatus(Value);
}
