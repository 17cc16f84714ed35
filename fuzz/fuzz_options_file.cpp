// Feeds arbitrary bytes to the options file reader ("XFCore.env", an object stream whose root
// is the environment). A bad file must raise and leave the options as they were; a file that
// loads must save and load again to the same options. Anything else (a crash, a hang, a
// sanitizer report, an escaped exception of another kind) is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tests/support/temp_dir.h"

namespace {

const TTempDir& Temp() {
  static const TTempDir Folder;
  return Folder;
}

// The options as the program saves them.
std::vector<uint8_t> Saved(TXFEnvironment& Env) {
  const std::string Path = Temp().Path("saved.env");
  ::unlink(Path.c_str());
  SaveEnvironment(Env, Path);
  TMemoryStream Bytes;
  Bytes.LoadFromFile(Path);
  return Bytes.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = Temp().Path("XFCore.env");
  const std::string Again = Temp().Path("again.env");
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));

  TXFEnvironment Env;
  // Of this object: some defaults take the time of their making.
  const std::vector<uint8_t> Before = Saved(Env);
  try {
    LoadEnvironment(Env, Path);
  } catch (const Exception&) {
    // A refused file leaves the options as they were.
    if (Saved(Env) != Before) std::abort();
    return 0;
  }
  // Options that loaded save, and what they save loads to the same options.
  const std::vector<uint8_t> First = Saved(Env);
  ::unlink(Again.c_str());
  {
    std::ofstream(Again, std::ios::binary)
        .write(reinterpret_cast<const char*>(First.data()),
               static_cast<std::streamsize>(First.size()));
  }
  TXFEnvironment Reloaded;
  LoadEnvironment(Reloaded, Again);
  if (Saved(Reloaded) != First) std::abort();
  return 0;
}
