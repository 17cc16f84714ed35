// The headless runner: the language option, then one command. The command line is read with
// CLI11; every command answers --help.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/copy_endpoints.h"
#include "engine/environment/language.h"
#include "pelmora_version.h"

namespace {

// These commands share File and OutFile as their targets; main runs only the first parsed command,
// so each command finds there what it parsed.
void AddInspectionCommands(CLI::App& App, std::vector<TCommand>& Commands, std::string& File,
                           std::string& OutFile, TEvalOptions& EvalOptions) {
  CLI::App* Sub = App.add_subcommand(
      "to-text", "Print a job file, an object stream or a table file (.err, log) as text");
  Sub->add_option("FILE", File, "the job file or object stream file")->required();
  Commands.push_back({Sub, [&File] { return ToText(File); }});

  Sub = App.add_subcommand("to-binary",
                           "Write the job file or object stream that a text file describes");
  Sub->add_option("TEXT-FILE", File, "the text, as to-text prints it")->required();
  Sub->add_option("OUT-FILE", OutFile, "the file to write")->required();
  Commands.push_back({Sub, [&File, &OutFile] { return ToBinary(File, OutFile); }});

  Sub = App.add_subcommand("show", "Print a job's summary, its schedule and its DBLinks");
  Sub->add_option("JOB-FILE", File, "the job file")->required();
  Commands.push_back({Sub, [&File] { return Show(File); }});

  Sub = App.add_subcommand("eval", "Evaluate an expression and print its type and value");
  Sub->footer(
      "A VALUE is an integer, else a real number, else a text. The database functions\n"
      "(ExecODBCQuery, ...) take their connections from their arguments; SOURCE is a SQLite\n"
      "file or odbc:DATA-SOURCE, whose SELECT results are published as record sets NAME with\n"
      "field variables NAME.FIELD, on their first rows.");
  Sub->add_option("TEXT", EvalOptions.Text, "the expression (quote it)");
  // With take_all and expected(1), every --var takes one value and repeated --var options all add
  // up, so "--var a=1 --var b=2" gives both variables.
  Sub->add_option("--var", EvalOptions.Vars, "a variable, NAME=VALUE")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
  Sub->add_option("--db", EvalOptions.Source, "a SQLite file or odbc:DATA-SOURCE");
  Sub->add_option("--dataset", EvalOptions.DataSets, "a record set of SOURCE, NAME=SELECT")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
  // Sub is captured so that the counts can be read after parsing; they tell an absent TEXT or --db
  // apart from one given empty.
  Commands.push_back({Sub, [Sub, &EvalOptions] {
                        EvalOptions.HasText = Sub->count("TEXT") > 0;
                        EvalOptions.HasSource = Sub->count("--db") > 0;
                        return Eval(EvalOptions);
                      }});
}

}  // namespace

int main(int argc, char* argv[]) {
  TakePasswordFromEnvironment();
  CLI::App App{"Pelmora's headless runner: runs and checks job files without a display.",
               "pelmora-run"};
  App.set_help_all_flag("--help-all", "print the help of every command");
  std::string LanguageName;
  App.add_option("--language", LanguageName,
                 "the language of the messages (en, zh-CN or zh-TW); by default the one the "
                 "locale asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)");
  bool Version = false;
  App.add_flag("--version", Version, "print the version");

  std::vector<TCommand> Commands;
  std::string File, OutFile;
  TEvalOptions EvalOptions;
  AddInspectionCommands(App, Commands, File, OutFile, EvalOptions);
  TRunOptions RunOptions;
  TCopyOptions CopyOptions;
  TGroupOptions GroupOptions;
  AddRunCommands(App, Commands, RunOptions, CopyOptions, GroupOptions);

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    // An exit code of 0 means --help or --help-all, which App.exit prints.
    if (Error.get_exit_code() == 0) return App.exit(Error);  // --help
    // A parse error is 2 by default. When a command had already been recognized, its own
    // UsageStatus is used instead, taken from the last such command in registration order.
    int Status = 2;
    for (const TCommand& Command : Commands)
      if (Command.App->parsed()) Status = Command.UsageStatus;
    std::fprintf(stderr, "pelmora-run: %s\nRun with --help for more information.\n", Error.what());
    return Status;
  }

  // The language is chosen only after a parse without errors, and before --version and any command
  // runs, so the command's messages use it.
  TLanguageType Language = LanguageFromEnvironment();
  if (App.count("--language") > 0 && !TryLanguageFromName(LanguageName, Language)) {
    std::fprintf(stderr, "pelmora-run: unknown language \"%s\" (en, zh-CN or zh-TW)\n",
                 LanguageName.c_str());
    return 2;
  }
  XFSetLanguage(Language);
  if (Version) {
    std::printf("pelmora-run %s\n", PELMORA_VERSION);
    return 0;
  }
  // Only the first parsed command in registration order runs, and its result is the exit status.
  for (const TCommand& Command : Commands)
    if (Command.App->parsed()) return Command.Action();
  // Without a command, the help goes to standard error and the exit status is 2.
  std::fputs(App.help().c_str(), stderr);
  return 2;
}
