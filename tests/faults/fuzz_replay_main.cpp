// Replays saved fuzz inputs through a fuzz target without libFuzzer: every regular file under
// the folders (or the files) given, in name order. Built with the sanitizers in the sanitizer
// tree, so that make test checks the corpora there; a finding aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char* argv[]) {
  std::vector<std::filesystem::path> Inputs;
  for (int I = 1; I < argc; ++I) {
    const std::filesystem::path Arg(argv[I]);
    if (std::filesystem::is_directory(Arg)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Arg))
        if (Entry.is_regular_file()) Inputs.push_back(Entry.path());
    } else if (std::filesystem::is_regular_file(Arg)) {
      Inputs.push_back(Arg);
    } else {
      std::fprintf(stderr, "fuzz replay: %s: no such file or folder\n", argv[I]);
      return 2;
    }
  }
  std::sort(Inputs.begin(), Inputs.end());
  for (const std::filesystem::path& Path : Inputs) {
    std::ifstream In(Path, std::ios::binary);
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  }
  std::printf("fuzz replay: %zu inputs\n", Inputs.size());
  return Inputs.empty() ? 1 : 0;
}
