// One output file of an export, written the safe way: the bytes stream into a temporary
// file beside the target name and the file is renamed into place only when it is complete,
// so a crashed, killed or failed run never leaves a half-written file under the target's
// name (a previous file stays as it was). Writers assemble a unit (the file's beginning,
// one row, the end) in Pending(); a unit goes to the file whole or not at all, converted to
// the chosen code page on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TCodePageConverter;

class TExportFile {
 public:
  // Creates the temporary file in FileName's folder (EFCreateError when it cannot be made).
  // CodePage: empty or UTF-8 for UTF-8 output, else an iconv code page name.
  explicit TExportFile(std::string FileName, std::string_view CodePage = {});
  // Removes the temporary file unless it was committed.
  ~TExportFile();
  TExportFile(const TExportFile&) = delete;
  TExportFile& operator=(const TExportFile&) = delete;

  // The unit being assembled; writers append to it.
  std::string& Pending() { return FPending; }
  void Write(std::string_view Text) { FPending.append(Text); }
  // Hands the pending unit to the file. A character the code page cannot hold raises
  // EConvertError and drops the whole unit; nothing of it reaches the file.
  void EndUnit();
  // Forgets the pending unit (a row that failed half-way).
  void DiscardUnit() { FPending.clear(); }
  // Writes what is left, syncs, closes and renames the file into place (EWriteError).
  void Commit();
  // Removes the temporary file; the target name is not touched.
  void Abandon();

  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetTempName() const { return FTempName; }
  bool GetCommitted() const { return FCommitted; }

 private:
  void Flush();

  std::string FFileName;
  std::string FTempName;
  int FFd = -1;
  bool FCommitted = false;
  std::string FPending;
  std::string FOut;
  std::unique_ptr<TCodePageConverter> FConverter;
};

// Whether CodePage means plain UTF-8 output (empty, "UTF-8", "UTF8", "65001").
bool IsUtf8CodePage(std::string_view CodePage);
