// The table files as a whole: creating them, copying a structure, emptying by a renamed
// copy, the memo file's name and the folder's table list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_io.h"
#include "datalayer/dbase/dbf_memo.h"
#include "datalayer/dbase/dbf_table.h"

namespace {
// Holds std::rename unless a test has set another function; it is atomic so that SetRenameFunction
// may swap it while another thread is in EmptyTable, which loads it afresh for each rename.
std::atomic<TDbfTable::TRenameFunction> GRename{&std::rename};
}  // namespace

// A null Function restores std::rename, so the pointer that EmptyTable calls is never null.
void TDbfTable::SetRenameFunction(TRenameFunction Function) {
  GRename = Function ? Function : &std::rename;
}

// Only a trailing ".dbf" in any case is replaced. Other names get the extension appended, so
// "orders" becomes "orders" plus the memo extension. Only the extension's letters are ever
// upper-cased; the stem keeps its case.
std::string TDbfTable::MemoFileName(const std::string& TableFile, TDbfMemoKind Kind) {
  const std::string Ext(MemoExtension(Kind));
  if (EndsWithNoCase(TableFile, ".dbf")) {
    const std::string Stem = TableFile.substr(0, TableFile.size() - 4);
    // A table named in capitals keeps a memo file named in capitals.
    const bool Upper = TableFile.compare(TableFile.size() - 3, 3, "DBF") == 0;
    std::string Memo = Stem + Ext;
    if (Upper) {
      std::string UpperMemo = Stem + Ext;
      for (std::size_t I = Stem.size(); I < UpperMemo.size(); ++I)
        UpperMemo[I] = AsciiUpper(UpperMemo[I]);
      // For "A.DBF" the upper-case memo name wins when it exists, or when the lower-case one does
      // not. The lower-case name is used only when it alone exists.
      if (IsRegularFile(UpperMemo) || !IsRegularFile(Memo)) return UpperMemo;
    } else if (!IsRegularFile(Memo)) {
      std::string UpperMemo = Memo;
      for (std::size_t I = Stem.size(); I < UpperMemo.size(); ++I)
        UpperMemo[I] = AsciiUpper(UpperMemo[I]);
      if (IsRegularFile(UpperMemo)) return UpperMemo;
    }
    return Memo;
  }
  return TableFile + Ext;
}

// Any TypeLetter other than "3" or "4" selects FoxPro.
void TDbfTable::CreateDBF(const std::string& FileName, std::string_view TypeLetter,
                          const std::vector<TDbfField>& Fields, std::string_view CodePage) {
  TDbfFormat Format = dfFoxPro;
  if (TypeLetter == "3")
    Format = dfDBase3;
  else if (TypeLetter == "4")
    Format = dfDBase4;
  const uint8_t Driver = LanguageDriverOfCodePage(CodePage);
  // A driver byte of 0 means that the code page has no language driver, so nothing is written.
  if (Driver == 0)
    throw EDatabaseError("No dBase language driver stands for the code page '" +
                         std::string(CodePage) + "'");
  TDbfHeader H = MakeDbfHeader(Format, Fields, Driver);
  StampToday(H);
  // The new file holds the header and the end-of-file mark, with no records between them.
  WriteWholeFile(FileName, BuildDbfHeader(H) + kDbfEndOfFile);
  if (H.MemoKind == mkNone) return;
  // If the memo file cannot be created, the table file just written is removed, so no table is
  // left whose memo fields lack a memo file. The error is then rethrown.
  try {
    TDbfMemoFile::Create(MemoFileName(FileName, H.MemoKind), H.MemoKind);
  } catch (...) {
    ::unlink(FileName.c_str());
    throw;
  }
}

// Needs an open table. The open file's header bytes, including every field descriptor, are copied
// as they are.
void TDbfTable::CopyStructure(const std::string& TableFile, const std::string& MemoFile) const {
  CheckActive("CopyStructure");
  TDbfHeader H = FHeader;
  H.RecordCount = 0;
  StampToday(H);
  std::string Bytes = FHeaderBytes;
  const std::string Prefix = BuildDbfPrefix(H);
  // Bytes 1 to 7 of a dBase header are the last-update date and the 32-bit record count. Only
  // these are taken from the fresh prefix, so the copy is dated now and holds zero records; the
  // version byte and the descriptors stay as in the open file.
  std::memcpy(Bytes.data() + 1, Prefix.data() + 1, 7);
  WriteWholeFile(TableFile, Bytes + kDbfEndOfFile);
  if (H.MemoKind == mkNone) return;
  try {
    TDbfMemoFile::Create(MemoFile, H.MemoKind);
  } catch (...) {
    ::unlink(TableFile.c_str());
    throw;
  }
}

void TDbfTable::EmptyTable() {
  const bool WasOpen = Active();
  // The table is opened and its pending row dropped. Commit then puts appended rows and the record
  // count on disk before the header is copied and the files are replaced.
  Open();
  Cancel();
  Commit();
  const std::string Table = FFileName;
  // The memo name comes from the open memo file; it is empty when the table has none, and then no
  // memo copy is made or renamed.
  const std::string Memo = FMemo ? FMemo->FileName() : std::string();
  const std::string TableCopy = Table + "~bak";
  const std::string MemoCopy = Memo.empty() ? std::string() : Memo + "~bak";
  ::unlink(TableCopy.c_str());
  if (!MemoCopy.empty()) ::unlink(MemoCopy.c_str());
  CopyStructure(TableCopy, MemoCopy);
  // Closed before the renames, so that the reopen after them reads the replaced files.
  Close();
  auto Discard = [&] {
    ::unlink(TableCopy.c_str());
    if (!MemoCopy.empty()) ::unlink(MemoCopy.c_str());
  };
  // The table file is replaced first: the empty table then makes sense with either memo
  // file, since it points into neither.
  if (GRename.load()(TableCopy.c_str(), Table.c_str()) != 0) {
    // errno is saved before Discard's unlink calls can change it.
    const int Error = errno;
    Discard();
    // The original files were not touched, so reopening restores the state the caller had.
    if (WasOpen) Open();
    throw EDatabaseError("Cannot empty the table '" + Table + "': " + std::strerror(Error));
  }
  // At this point the table file is already the empty copy. A failure here is reported as an
  // emptied table whose memo file could not be replaced.
  if (!MemoCopy.empty() && GRename.load()(MemoCopy.c_str(), Memo.c_str()) != 0) {
    const int Error = errno;
    Discard();
    if (WasOpen) Open();
    throw EDatabaseError("The table '" + Table + "' was emptied but its memo file '" + Memo +
                         "' could not be replaced: " + std::strerror(Error));
  }
  if (WasOpen) Open();
}

std::vector<std::string> TDbfTable::GetTableNames(const std::string& Folder) {
  std::vector<std::string> Names;
  std::error_code Error;
  // An empty Folder lists the current directory.
  std::filesystem::directory_iterator It(Folder.empty() ? "." : Folder, Error);
  if (Error) throw EDatabaseError("Cannot list the folder '" + Folder + "': " + Error.message());
  for (const auto& Entry : It) {
    std::error_code TypeError;
    // Entries whose type cannot be read are skipped rather than raised.
    if (!Entry.is_regular_file(TypeError)) continue;
    std::string Name = Entry.path().filename().string();
    if (EndsWithNoCase(Name, ".dbf")) Names.push_back(std::move(Name));
  }
  // Plain byte order, so names in capitals sort before lower-case ones: "B.dbf" comes before
  // "a.dbf".
  std::sort(Names.begin(), Names.end());
  return Names;
}
