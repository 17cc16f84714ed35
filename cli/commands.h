// What the commands of pelmora-run share: usage, error reports, whole-file input and output,
// and the commands themselves with their options.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Exit statuses of the commands that run jobs.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;   // a DBLink ended in error or has error rows
inline constexpr int ExitStopped = 2;  // stopped by a signal
inline constexpr int ExitNoStart = 3;  // the job could not start

// A command, its parser and what runs it once the line has been read.
struct TCommand {
  CLI::App* App = nullptr;  // Not owned: the main parser owns its subcommands.
  std::function<int()> Action;
  // The status of a wrong command line: the inspection commands keep 2, the commands that run
  // jobs take ExitNoStart.
  int UsageStatus = 2;
};

// What, a colon and the system's reason (errno).
std::string SystemError(const char* What);
// Prints "pelmora-run: FILE: MESSAGE" and returns the exit code 1.
int ReportError(const std::string& FileName, const std::string& Message);
std::string ReadWholeFile(const std::string& FileName);
// Writes Text to standard output; returns 0, or 1 after reporting a failed write.
int PrintText(const std::string& Text);
// Writes through a temporary file in the same folder and a rename, so that a failure never
// leaves a half-written file.
void WriteFileReplacing(const std::string& FileName, const std::vector<uint8_t>& Data);

struct TEvalOptions {
  std::string Text;
  bool HasText = false;
  std::vector<std::string> Vars;  // NAME=VALUE
  std::string Source;             // a SQLite file or odbc:DATA-SOURCE
  bool HasSource = false;
  std::vector<std::string> DataSets;  // NAME=SELECT
};

// How a job runs and reports (run, copy, group).
struct TRunOptions {
  std::string JobFile;
  std::vector<std::string> DBLinks;  // only these; all when empty
  bool Errors = false;               // send the error data again
  bool Yes = false;                  // answer the questions Yes
  bool Quiet = false;
  std::string JsonFile;
  bool SaveJob = true;  // save the job file before and after the run
};

struct TCopyOptions {
  std::string From, To;
  std::vector<std::string> FromOptions;  // NAME=VALUE of a text source
  std::string Mode = "append";
  std::string Key;
  std::vector<std::string> Maps;  // FIELD=EXPRESSION
  bool CreateTable = false;
  std::string SaveFile;
};

struct TGroupOptions {
  std::string GroupFile;
  bool Schedule = false;
  bool RunAll = false;
};

// The commands; each returns the exit code.
int ToText(const std::string& FileName);
int ToBinary(const std::string& TextFileName, const std::string& OutFileName);
int Eval(const TEvalOptions& Options);
int Show(const std::string& FileName);
int RunJobCommand(const TRunOptions& Options);
int ValidateJobCommand(const std::string& FileName);
int CopyCommand(const TCopyOptions& Copy, const TRunOptions& Run);
int GroupCommand(const TGroupOptions& Options, const TRunOptions& Run);

class TJob;
// Runs a loaded job headless (after StartHeadless); the exit status.
int RunLoadedJob(TJob& Job, const TRunOptions& Options);

// Add run, validate, copy and group to the parser.
void AddRunCommands(CLI::App& App, std::vector<TCommand>& Commands, TRunOptions& Run,
                    TCopyOptions& Copy, TGroupOptions& Group);
void AddCopyCommand(CLI::App& App, std::vector<TCommand>& Commands, TCopyOptions& Copy,
                    TRunOptions& Run);
void AddGroupCommand(CLI::App& App, std::vector<TCommand>& Commands, TGroupOptions& Group,
                     TRunOptions& Run);
