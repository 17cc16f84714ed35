// The application-driven targets' engine: the rows go to an intermediate file that one of
// our own writers produces (a workbook or an HTML page), and LibreOffice, run headless with a
// private profile, converts it into the target's document format. The work happens in a
// hidden folder beside the target; the converted document is renamed into place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/exports/export_base.h"

// The LibreOffice program: $PELMORA_SOFFICE when set, else "soffice" on the PATH; empty when
// there is none.
std::string FindOfficeProgram();

// Runs the office program on Input (a path) converting to Filter into OutDir, with a private
// profile under ProfileDir; raises EWriteError with what the program said when it fails.
// The arguments go to the program as a vector, never through a shell.
void RunOfficeConversion(const std::string& Program, const std::string& Input,
                         const std::string& Filter, const std::string& InFilter,
                         const std::string& OutDir, const std::string& ProfileDir);

// LibreOffice's output filter for a target file by its extension: a workbook (.xls, .xlsx,
// .ods) or a document (.doc, .docx, .odt, .rtf); .xls and .doc for any other extension.
std::string OfficeFilterFor(const std::string& FileName, bool Spreadsheet);

class TOfficeDocument {
 public:
  // Owner: the target whose settings and file name count. Inner: the writer of the
  // intermediate file (its extension InnerExtension); Filter: LibreOffice's output filter
  // ("xls:MS Excel 97"); InFilter: the import filter, or empty; Packages: what to install.
  TOfficeDocument(const TSMECustomBaseComponent& Owner,
                  std::unique_ptr<TSMECustomBaseComponent> Inner, std::string InnerExtension,
                  std::string Filter, std::string InFilter, std::string Packages);
  ~TOfficeDocument();

  void Begin(const std::vector<std::string>& MappedNames);
  void WriteRow(const std::vector<const TFieldValue*>& Values);
  void End();
  void Abort();
  std::vector<std::string> GetExportColumns() const { return FInner->GetExportColumns(); }

 private:
  void RemoveWorkFolder();

  const TSMECustomBaseComponent& FOwner;
  std::unique_ptr<TSMECustomBaseComponent> FInner;
  std::string FInnerExtension, FFilter, FInFilter, FPackages;
  std::string FProgram;
  std::string FWorkFolder;
};
