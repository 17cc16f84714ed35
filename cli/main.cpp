// The headless runner: options, then one command.
#include <cstdio>
#include <string_view>

#include "cli/commands.h"
#include "engine/environment/language.h"
#include "pelmora_version.h"

int main(int argc, char* argv[]) {
  // The options before the command; the command's own arguments follow it.
  TLanguageType Language = LanguageFromEnvironment();
  while (argc >= 2 && std::string_view(argv[1]).starts_with("--language")) {
    const std::string_view Option = argv[1];
    std::string_view Value;
    int Used = 1;
    if (Option.starts_with("--language=")) {
      Value = Option.substr(std::string_view("--language=").size());
    } else if (Option != "--language") {
      break;  // an unknown option, reported below
    } else if (argc >= 3) {
      Value = argv[2];
      Used = 2;
    } else {
      std::fputs("pelmora-run: --language needs a value (en, zh-CN or zh-TW)\n", stderr);
      return 2;
    }
    if (!TryLanguageFromName(Value, Language)) {
      std::fprintf(stderr, "pelmora-run: unknown language \"%.*s\" (en, zh-CN or zh-TW)\n",
                   static_cast<int>(Value.size()), Value.data());
      return 2;
    }
    // Drop the option, so that the command stands in argv[1] as it does without options.
    argc -= Used;
    argv += Used;
  }
  XFSetLanguage(Language);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string_view Command = argv[1];
  if (Command == "--version") {
    std::printf("pelmora-run %s\n", PELMORA_VERSION);
    return 0;
  }
  if (Command == "--help") {
    PrintUsage(stdout);
    return 0;
  }
  if (Command == "to-text" || Command == "to-binary") {
    const int Arguments = Command == "to-text" ? 1 : 2;
    if (argc != 2 + Arguments) {
      std::fprintf(stderr, "pelmora-run: %s takes %d argument%s\n", argv[1], Arguments,
                   Arguments == 1 ? "" : "s");
      PrintUsage(stderr);
      return 2;
    }
    return Command == "to-text" ? ToText(argv[2]) : ToBinary(argv[2], argv[3]);
  }
  if (Command == "show") {
    if (argc != 3) {
      std::fputs("pelmora-run: show takes 1 argument\n", stderr);
      PrintUsage(stderr);
      return 2;
    }
    return Show(argv[2]);
  }
  if (Command == "eval") return Eval(argc - 2, argv + 2);
  std::fprintf(stderr, "pelmora-run: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
