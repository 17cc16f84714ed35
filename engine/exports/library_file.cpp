// TSMExportToLibraryFile: rows gathered cell by cell and handed to a library whole.
#include "engine/exports/library_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/exceptions.h"

namespace {

// Syncs a file the library wrote and closed by name.
void SyncFile(const std::string& Name) {
  // The library has closed its own handle, so the file is reopened read-only just to flush it; a
  // failed open and a failed fsync both end up here.
  const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0 || ::fsync(Fd) != 0) {
    // errno is saved before close, which could overwrite it.
    const int Error = errno;
    if (Fd >= 0) ::close(Fd);
    throw EWriteError("Cannot write file \"" + Name + "\". " +
                      std::system_category().message(Error));
  }
  ::close(Fd);
}

}  // namespace

void TSMExportToLibraryFile::InternalFileCreate(const std::string& FileName) {
  TSMExportToCellFile::InternalFileCreate(FileName);
  try {
    // The library writes to the temporary name the base class set up, not to the target name.
    OpenOutput(File().GetTempName());
  } catch (...) {
    // Anything the library may have started is dropped before the error goes on.
    DiscardOutput();
    throw;
  }
}

void TSMExportToLibraryFile::WriteFileBegin() {
  FPhase = rkHeader;
}

void TSMExportToLibraryFile::WriteDataBegin() {
  FPhase = rkData;
}

void TSMExportToLibraryFile::WriteDataEnd() {
  FPhase = rkFooter;
}

void TSMExportToLibraryFile::WriteFileEnd() {
  CloseOutput();
  // The sync comes after CloseOutput because the library's last data reaches the file only then.
  SyncFile(File().GetTempName());
}

void TSMExportToLibraryFile::WriteRowStart(bool) {
  FCells.clear();
  FRow = 0;
}

void TSMExportToLibraryFile::WriteData(const std::string& Text, TCellType CellType, int64_t Row,
                                       int32_t Column, const TFieldValue& Value,
                                       const TBaseFontData* Font, TSMEAlignment Alignment,
                                       int32_t Color) {
  // Every cell of a row carries the same Row, so the last one kept is the row's number.
  FRow = Row;
  FCells.push_back(TCell{Text, CellType, Column, Value, Font, Alignment, Color});
}

void TSMExportToLibraryFile::WriteRowEnd(bool IsCaption) {
  TRowKind Kind = FPhase;
  // A caption row with no cells goes out as rkBlank; any other row takes the phase set by
  // WriteFileBegin, WriteDataBegin and WriteDataEnd.
  if (IsCaption) Kind = FCells.empty() ? rkBlank : rkCaption;
  WriteRow(Kind, FRow, FCells);
  FCells.clear();
}

void TSMExportToLibraryFile::AbortExport() {
  // The library's output is dropped before the base class's abort runs.
  DiscardOutput();
  FCells.clear();
  TSMExportToCellFile::AbortExport();
}
