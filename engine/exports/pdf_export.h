// The PDF document (TSMExportToPDF), laid out by libharu: a paged table whose caption row
// repeats on every page, the page set-up's margins and orientation, and every text drawn in
// a TrueType font embedded in the file (by default a CJK font, so Chinese shows as well).
// libharu keeps a document in memory until it is saved, so a long export goes on in a new
// file (Name_2.pdf, ...) after MaxRowsPerFile rows: memory stays bounded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/exports/library_file.h"
#include "engine/exports/page_setup.h"

struct _HPDF_Doc_Rec;
struct _HPDF_Dict_Rec;

class TSMExportToPDF : public TSMExportToLibraryFile {
 public:
  static constexpr int64_t MaxRowsPerFile = 20000;
  // The font used unless SetFontFile names another (Debian: fonts-droid-fallback).
  static constexpr const char* DefaultFontFile =
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

  TSMExportToPDF();
  ~TSMExportToPDF() override;

  // The other target's settings, the page set-up and font included.
  void Assign(const TBaseObject& Source) override;
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override;

  // Not saved: the page layout and the TrueType font file of the text.
  TSMEPageSetup& GetPageSetup() const { return *FPageSetup; }
  const std::string& GetFontFile() const { return FFontFile; }
  void SetFontFile(std::string Value) { FFontFile = std::move(Value); }
  void SetFontSize(float Value) { FFontSize = Value; }

  // Called by libharu's error hook.
  void LibraryError(unsigned long Error, unsigned long Detail);

 protected:
  void OpenOutput(const std::string& TempName) override;
  void WriteRow(TRowKind Kind, int64_t Row, const std::vector<TCell>& Cells) override;
  void CloseOutput() override;
  void DiscardOutput() override;

 private:
  struct TDocDeleter {
    void operator()(_HPDF_Doc_Rec* Doc) const;
  };
  using TLines = std::vector<std::string>;

  void NewPage();
  // Text cut into lines that fit Width points (at line breaks, then between characters).
  TLines Wrap(const std::string& Text, float Width) const;
  // Draws one table row (or a line of one cell spanning the table when Cells has one cell
  // in column -1); a new page first when it does not fit.
  void DrawRow(const std::vector<TCell>& Cells, bool Caption);
  void CheckError(const char* What);

  std::unique_ptr<TSMEPageSetup> FPageSetup;
  std::string FFontFile = DefaultFontFile;
  float FFontSize = 9;

  std::string FTempName;
  std::unique_ptr<_HPDF_Doc_Rec, TDocDeleter> FDoc;
  _HPDF_Dict_Rec* FPage = nullptr;  // Not owned: FDoc's.
  _HPDF_Dict_Rec* FFont = nullptr;  // Not owned: FDoc's.
  float FPageWidth = 0, FPageHeight = 0;
  float FLeft = 0, FRight = 0, FTop = 0, FBottom = 0;
  float FY = 0;  // the top of the next row
  std::vector<float> FColumnWidths;
  std::vector<TCell> FCaptions;
  bool FCaptionOnPage = false;
  unsigned long FError = 0, FErrorDetail = 0;
};
