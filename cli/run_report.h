// What a headless run shows: progress on standard error (a live line per running DBLink,
// redrawn in place on a terminal; plain lines every few seconds otherwise; nothing with
// --quiet), messages, the summary at the end and the same summary as a JSON document.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/jobs/job_types.h"

class TClock;
class TDBLink;

// One DBLink's figures at a moment.
struct TDBLinkFigures {
  std::string Name;
  TJobStatus Status = jsStop;
  TDBLinkStatisticValues Counts;
  double Seconds = 0;  // since the run started, to its end when it has ended
  double RowsPerSecond() const { return Seconds > 0 ? Counts.Browsed / Seconds : 0; }
};

// The figures of a DBLink of this run, on the engine's clock.
TDBLinkFigures FiguresOf(const TDBLink& Link, const TClock& Clock);
// "jsOk", "jsError", ...
const char* JobStatusName(TJobStatus Status);

class TRunReport {
 public:
  // Plain lines come every PlainInterval seconds when Out is not a terminal.
  static constexpr double PlainInterval = 5;

  TRunReport(bool Quiet, std::FILE* Out = stderr);
  ~TRunReport();

  // Progress of the running DBLinks: redrawn on a terminal at every call; otherwise a line
  // per DBLink when PlainInterval seconds have passed since the last lines.
  void Progress(const std::vector<TDBLinkFigures>& Running);
  // A message line (shown even with --quiet when Always).
  void Message(const std::string& Text, bool Always = false);
  // The summary, a line per DBLink; shown with --quiet as well.
  void Summary(const std::string& JobName, const std::vector<TDBLinkFigures>& Links,
               int ExitStatus);

 private:
  void ClearLive();

  bool FQuiet;
  bool FTerminal;
  std::FILE* FOut;  // Not owned.
  int FLiveLines = 0;
  std::chrono::steady_clock::time_point FLastPlain;
  bool FPlainShown = false;
};

// The summary as a JSON document.
std::string SummaryJson(const std::string& JobName, const std::string& JobFile,
                        const std::vector<TDBLinkFigures>& Links, int ExitStatus);
// Text as a JSON string, quotes included; bytes that are not valid UTF-8 become U+FFFD.
std::string JsonString(const std::string& Text);
