// Reading a large delimited text file through TTextFileDataset: MB/s of opening it and reading
// every field value, beside `wc -l` over the same file in the same run, and the peak memory
// per record. Generates its own file in a temporary folder.
//
//   text_file_bench [--size-mb N] [--dir FOLDER]     (default 1024 MB under /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/datasets/text_file_dataset.h"
#include "platform/exceptions.h"

// The process's environment, handed to posix_spawnp so that wc runs with the same variables as
// this benchmark.
extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point Since) {
  return std::chrono::duration<double>(TClock::now() - Since).count();
}

// getrusage reports ru_maxrss in kilobytes on Linux, hence the factor 1024; the value is a
// high-water mark, so it never falls between calls.
int64_t PeakRssBytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<int64_t>(Usage.ru_maxrss) * 1024;
}

// Ten columns, every one quoted, some holding separators and doubled qualifiers.
int64_t Generate(const std::string& Path, int64_t Bytes) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (!File) throw Exception("Cannot create " + Path);
  // The 1 MiB vector serves as the stream's buffer and must outlive the fclose below, which it
  // does by living in the same scope.
  std::vector<char> Buffer(1 << 20);
  std::setvbuf(File, Buffer.data(), _IOFBF, Buffer.size());
  int64_t Written = 0;
  int64_t Records = 0;
  char Line[512];
  // The last line is always written whole, so the file ends slightly past Bytes.
  while (Written < Bytes) {
    const long long N = Records;
    // For N = 0 the line is "0","name 0","0.00","2024-01-01","city, 0","say
    // ""0""","false","0","x0","end" followed by CR LF.
    const int Length = std::snprintf(
        Line, sizeof Line,
        "\"%lld\",\"name %lld\",\"%lld.%02lld\",\"2024-%02lld-%02lld\",\"city, %lld\","
        "\"say \"\"%lld\"\"\",\"%s\",\"%lld\",\"x%llx\",\"end\"\r\n",
        N, N * 7, N % 100000, N % 100, N % 12 + 1, N % 28 + 1, N % 997, N % 50,
        (N % 3) ? "true" : "false", N * 31, static_cast<unsigned long long>(N) * 2654435761ULL);
    std::fwrite(Line, 1, static_cast<std::size_t>(Length), File);
    Written += Length;
    ++Records;
  }
  // Buffered data is flushed at close, so a failed fclose is a failed write.
  if (std::fclose(File) != 0) throw Exception("Cannot write " + Path);
  return Records;
}

// Seconds `wc -l` takes over the file (run without a shell); -1 when it cannot run.
double TimeWc(const std::string& Path) {
  std::string Wc = "wc";
  std::string Flag = "-l";
  std::string File = Path;
  // posix_spawnp takes non-const char pointers, hence the copies into modifiable strings.
  char* Argv[] = {Wc.data(), Flag.data(), File.data(), nullptr};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // The count goes to /dev/null; the timing includes spawning the process.
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto Start = TClock::now();
  pid_t Child = 0;
  const int Error = posix_spawnp(&Child, "wc", &Actions, nullptr, Argv, environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) return -1;
  int Status = 0;
  waitpid(Child, &Status, 0);
  const double Elapsed = Seconds(Start);
  // A failed spawn or a nonzero exit both give -1, which the caller reports as "could not run".
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Elapsed : -1;
}

// Drops this file's pages from the page cache (nothing else's), so the next read goes to the
// disk.
void Evict(const std::string& Path) {
  const int Handle = ::open(Path.c_str(), O_RDONLY);
  if (Handle < 0) return;
  ::fdatasync(Handle);
  ::posix_fadvise(Handle, 0, 0, POSIX_FADV_DONTNEED);
  ::close(Handle);
}

// Opens the file and reads every field value; prints the times and returns the total.
double ReadThrough(const std::string& Path, double Mb, int64_t Records) {
  TTextFileDataset DataSet;
  DataSet.SetTableName(Path);
  const auto OpenStart = TClock::now();
  // Open is timed apart from the reading loop, as the "index pass" line shows.
  DataSet.Open();
  const double Open = Seconds(OpenStart);
  const auto ReadStart = TClock::now();
  int64_t Rows = 0;
  uint64_t ValueBytes = 0;
  const int Fields = DataSet.FieldCount();
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    // Summing the value sizes makes every value actually fetched.
    for (int I = 0; I < Fields; ++I) ValueBytes += DataSet.GetValue(I).Bytes().size();
    ++Rows;
  }
  const double Read = Seconds(ReadStart);
  // No header line is set, so each generated line must come back as one record of ten fields with
  // no bad records.
  if (Rows != Records || Fields != 10 || !DataSet.GetBadRecords().Empty())
    throw Exception("read " + std::to_string(Rows) + " of " + std::to_string(Records) + " records");
  const double Total = Open + Read;
  std::printf("open (index pass): %.2f s, %.0f MB/s\n", Open, Mb / Open);
  std::printf("read all values:   %.2f s, %.0f MB/s (%llu value bytes)\n", Read, Mb / Read,
              static_cast<unsigned long long>(ValueBytes));
  std::printf("open + read:       %.2f s, %.0f MB/s\n", Total, Mb / Total);
  return Total;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t SizeMb = 1024;
  std::string Dir = "/tmp";
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--size-mb" && I + 1 < argc) {
      // A missing value or an unknown argument falls through to the usage message and exit status
      // 2.
      SizeMb = std::atoll(argv[++I]);
    } else if (Arg == "--dir" && I + 1 < argc) {
      Dir = argv[++I];
    } else {
      std::fprintf(stderr, "usage: %s [--size-mb N] [--dir FOLDER]\n", argv[0]);
      return 2;
    }
  }
  if (SizeMb <= 0) {
    std::fprintf(stderr, "--size-mb must be positive\n");
    return 2;
  }
  std::string Template = Dir + "/pelmora-text-bench-XXXXXX";
  if (!mkdtemp(Template.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string Folder = Template;
  const std::string Path = Folder + "/data.csv";
  int Result = 0;
  try {
    const auto GenStart = TClock::now();
    // MiB to bytes: 1024 gives 1073741824.
    const int64_t Records = Generate(Path, SizeMb << 20);
    const double Bytes = static_cast<double>(std::filesystem::file_size(Path));
    // Mb is the real size in MiB, a little above SizeMb.
    const double Mb = Bytes / (1 << 20);
    std::printf("file: %.0f MB, %lld records, 10 quoted columns (generated in %.1f s)\n", Mb,
                static_cast<long long>(Records), Seconds(GenStart));

    // Taken after generation, which needs only its 1 MiB buffer, so growth from here on belongs to
    // the readers.
    const int64_t RssBefore = PeakRssBytes();
    for (const bool Cold : {false, true}) {
      std::printf("-- %s\n",
                  Cold ? "cold: the file's pages dropped from the cache before each reader"
                       : "warm: the file in the page cache");
      // An untimed run loads the file into the page cache before the timed one.
      if (!Cold) TimeWc(Path);  // warms the cache
      if (Cold) Evict(Path);
      const double Wc = TimeWc(Path);
      // Evicting again keeps the dataset's read cold after wc has cached the file.
      if (Cold) Evict(Path);
      const double Total = ReadThrough(Path, Mb, Records);
      // The ratio is wc's time over the dataset's: 0.5 s against 1.5 s gives 0.33.
      if (Wc > 0)
        std::printf("wc -l:             %.2f s, %.0f MB/s  -> ratio %.2f (goal >= 0.33)\n", Wc,
                    Mb / Wc, Wc / Total);
      else
        std::printf("wc -l: could not run\n");
    }
    const int64_t RssAfter = PeakRssBytes();
    // Growth of the peak per record: 16 MiB over 1000000 records is about 16.8 bytes.
    const double PerRecord =
        static_cast<double>(RssAfter - RssBefore) / static_cast<double>(Records);
    std::printf(
        "peak RSS: %.1f MB before opening, %.1f MB at the end: %.2f bytes per record "
        "(goal < 16 plus a fixed buffer)\n",
        static_cast<double>(RssBefore) / (1 << 20), static_cast<double>(RssAfter) / (1 << 20),
        PerRecord);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "text_file_bench: %s\n", E.what());
    Result = 1;
  }
  std::error_code Ignored;
  // Reached after a failure as well; the error_code overload keeps a failed cleanup from throwing.
  std::filesystem::remove_all(Folder, Ignored);
  return Result;
}
