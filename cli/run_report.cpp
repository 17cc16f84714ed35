// Progress, summary and JSON of a headless run.
#include "cli/run_report.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>

#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"

namespace {

// FiguresOf multiplies TDateTime differences by this, so those differences count in days: 0.5 days
// is 43200 seconds.
constexpr double SecondsPerDay = 86400;

// A number with at most Decimals decimals, whatever the locale.
std::string Number(double Value, int Decimals) {
  // to_chars with a precision does not depend on the locale; NaN or infinity print as 0, for
  // instance "0.000" with three decimals.
  if (!std::isfinite(Value)) Value = 0;
  std::array<char, 64> Buffer;
  const auto Result = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value,
                                    std::chars_format::fixed, Decimals);
  return std::string(Buffer.data(), Result.ptr);
}

// "h:mm:ss" of a duration.
std::string Duration(double Seconds) {
  // Negative durations clamp to 0 and are rounded to whole seconds, so 3725.4 gives "1:02:05";
  // hours do not wrap at 24.
  const long Whole = std::lround(std::max(0.0, Seconds));
  char Text[32];
  std::snprintf(Text, sizeof Text, "%ld:%02ld:%02ld", Whole / 3600, Whole / 60 % 60, Whole % 60);
  return Text;
}

std::string FiguresLine(const TDBLinkFigures& F) {
  const TDBLinkStatisticValues& C = F.Counts;
  return F.Name + ": " + JobStatusName(F.Status) + "  read " + std::to_string(C.Browsed) +
         "  added " + std::to_string(C.Added) + "  updated " + std::to_string(C.Updated) +
         "  deleted " + std::to_string(C.Deleted) + "  errors " + std::to_string(C.Errors) + "  " +
         Number(F.RowsPerSecond(), 0) + " rows/s  " + Duration(F.Seconds);
}

// The length of the valid UTF-8 sequence at Text[At], or 0.
std::size_t Utf8Length(const std::string& Text, std::size_t At) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(At);
  // The lead byte fixes the length; 0x80 to 0xC1 (continuation bytes and overlong two-byte leads)
  // and 0xF5 and above give 0.
  std::size_t Length = Lead < 0x80                    ? 1
                       : Lead >= 0xC2 && Lead <= 0xDF ? 2
                       : Lead >= 0xE0 && Lead <= 0xEF ? 3
                       : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                      : 0;
  // A sequence cut off by the end of Text, or with a following byte outside 10xxxxxx, is invalid.
  if (Length == 0 || At + Length > Text.size()) return 0;
  for (std::size_t I = 1; I < Length; ++I)
    if ((Byte(At + I) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points above U+10FFFF.
  const unsigned char Second = Byte(At + 1);
  // E0 80 80 (an overlong form) and ED A0 80 (a surrogate) are rejected here; F4 90 80 80 would
  // lie above U+10FFFF.
  if ((Lead == 0xE0 && Second < 0xA0) || (Lead == 0xED && Second > 0x9F) ||
      (Lead == 0xF0 && Second < 0x90) || (Lead == 0xF4 && Second > 0x8F))
    return 0;
  return Length;
}

// Uses the same numbers as the run footer: 0 ok, 2 stopped, 3 not started; 1 and any other value
// read as failed.
const char* OutcomeName(int ExitStatus) {
  switch (ExitStatus) {
    case 0:
      return "ok";
    case 2:
      return "stopped";
    case 3:
      return "not started";
    default:
      return "failed";
  }
}

}  // namespace

const char* JobStatusName(TJobStatus Status) {
  static constexpr const char* Names[] = {"jsStop",    "jsPause", "jsStart", "jsWaiting",
                                          "jsRunning", "jsOk",    "jsError"};
  // Values past JobStatusLast print "?" instead of indexing past Names.
  return Status <= JobStatusLast ? Names[Status] : "?";
}

TDBLinkFigures FiguresOf(const TDBLink& Link, const TClock& Clock) {
  TDBLinkFigures F;
  F.Name = Link.GetName();
  F.Status = Link.GetStatus();
  F.Counts = Link.GetStatistic().Get();
  const TDateTime Start = Link.GetRunTime();
  // A stopped DBLink is timed to its end time unless that lies before its start; any other DBLink
  // is timed to the clock's current time.
  const TDateTime End =
      IsStoppedStatus(F.Status) && Link.GetEndTime() >= Start ? Link.GetEndTime() : Clock.Now();
  // A zero start time leaves Seconds at 0, and RowsPerSecond with it.
  if (Start > 0) F.Seconds = std::max(0.0, (End - Start) * SecondsPerDay);
  return F;
}

TRunReport::TRunReport(bool Quiet, std::FILE* Out)
    : FQuiet(Quiet), FTerminal(::isatty(::fileno(Out)) == 1), FOut(Out) {}

TRunReport::~TRunReport() {
  ClearLive();
}

void TRunReport::ClearLive() {
  if (FLiveLines == 0) return;
  // Up to the first live line, then clear to the end of the screen.
  std::fprintf(FOut, "\x1b[%dA\r\x1b[J", FLiveLines);
  FLiveLines = 0;
  std::fflush(FOut);
}

void TRunReport::Progress(const std::vector<TDBLinkFigures>& Running) {
  if (FQuiet) return;
  if (FTerminal) {
    // On a terminal every call erases the previous lines and draws one line per running DBLink;
    // FLiveLines records how many lines to erase next time.
    ClearLive();
    for (const TDBLinkFigures& F : Running) std::fprintf(FOut, "%s\n", FiguresLine(F).c_str());
    FLiveLines = static_cast<int>(Running.size());
    std::fflush(FOut);
    return;
  }
  const auto Now = std::chrono::steady_clock::now();
  // Otherwise the first call always prints and later calls print only once PlainInterval seconds
  // have passed since the last print: calls at 0, 3 and 6 s print at 0 and 6.
  if (FPlainShown && std::chrono::duration<double>(Now - FLastPlain).count() < PlainInterval)
    return;
  FPlainShown = true;
  FLastPlain = Now;
  for (const TDBLinkFigures& F : Running) std::fprintf(FOut, "%s\n", FiguresLine(F).c_str());
  std::fflush(FOut);
}

void TRunReport::Message(const std::string& Text, bool Always) {
  if (FQuiet && !Always) return;
  // Live lines are erased first so the message does not land among them; the next Progress call
  // redraws them below it.
  ClearLive();
  std::fprintf(FOut, "%s\n", Text.c_str());
  std::fflush(FOut);
}

void TRunReport::Summary(const std::string& JobName, const std::vector<TDBLinkFigures>& Links,
                         int ExitStatus) {
  // There is no FQuiet check, so the summary shows under --quiet too.
  ClearLive();
  std::fprintf(FOut, "Job %s: %s\n", JobName.c_str(), OutcomeName(ExitStatus));
  for (const TDBLinkFigures& F : Links) std::fprintf(FOut, "  %s\n", FiguresLine(F).c_str());
  std::fflush(FOut);
}

std::string JsonString(const std::string& Text) {
  std::string Out = "\"";
  for (std::size_t I = 0; I < Text.size();) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += static_cast<char>(C);
    } else if (C < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", C);
      Out += Escape;
    } else if (C >= 0x80) {
      const std::size_t Length = Utf8Length(Text, I);
      if (Length == 0) {
        Out += "\\ufffd";
        ++I;
        continue;
      }
      Out.append(Text, I, Length);
      I += Length;
      continue;
    } else {
      Out += static_cast<char>(C);
    }
    ++I;
  }
  return Out + '"';
}

std::string SummaryJson(const std::string& JobName, const std::string& JobFile,
                        const std::vector<TDBLinkFigures>& Links, int ExitStatus) {
  // The fields come in a fixed order; exitStatus carries the number and result carries its name
  // from OutcomeName.
  std::string Out = "{\n  \"job\": " + JsonString(JobName) +
                    ",\n  \"file\": " + JsonString(JobFile) + ",\n  \"result\": \"" +
                    OutcomeName(ExitStatus) +
                    "\",\n  \"exitStatus\": " + std::to_string(ExitStatus) + ",\n  \"dblinks\": [";
  for (std::size_t I = 0; I < Links.size(); ++I) {
    const TDBLinkFigures& F = Links[I];
    const TDBLinkStatisticValues& C = F.Counts;
    // A comma goes before every entry but the first, so there is no trailing comma.
    Out += I == 0 ? "\n" : ",\n";
    Out += "    {\"name\": " + JsonString(F.Name) + ", \"status\": \"" + JobStatusName(F.Status) +
           "\", \"read\": " + std::to_string(C.Browsed) +
           ", \"added\": " + std::to_string(C.Added) +
           ", \"updated\": " + std::to_string(C.Updated) +
           ", \"deleted\": " + std::to_string(C.Deleted) +
           ", \"errors\": " + std::to_string(C.Errors) + ", \"seconds\": " + Number(F.Seconds, 3) +
           ", \"rowsPerSecond\": " + Number(F.RowsPerSecond(), 1) + "}";
  }
  // An empty list closes as [] on the dblinks line itself.
  Out += Links.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return Out;
}
