// The headless runner.
#include <cstdio>
#include <cstring>

#include "pelmora_version.h"

namespace {

void PrintUsage(std::FILE* Out) {
  std::fputs(
      "Usage: pelmora-run COMMAND [ARGUMENTS]\n"
      "  --version                  print the version\n"
      "  --help                     print this help\n",
      Out);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("pelmora-run %s\n", PELMORA_VERSION);
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  std::fprintf(stderr, "pelmora-run: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
