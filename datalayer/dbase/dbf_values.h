// Field values of a table record: reading the bytes of a field into a value and writing a
// value into them, with the table's code page and memo file. A value that the field or the
// code page cannot hold raises EConvertError naming the field; nothing is cut or replaced.
#pragma once

#include <string>
#include <string_view>

#include "libutil/code_page.h"
#include "datalayer/dbase/dbf_header.h"
#include "datalayer/field_def.h"

class TDbfMemoFile;

// Whether every byte is ASCII (such text is the same in every code page a driver names).
bool IsAsciiText(std::string_view S);

// The data-layer type a field reads as.
TFieldDef DataLayerFieldDef(const TDbfField& Field, TDbfFormat Format);

// Texts between UTF-8 and the table's code page. ASCII passes through untouched, which every
// code page a language driver names allows.
class TDbfCodec {
 public:
  // Raises EDatabaseError for a code page iconv does not know.
  explicit TDbfCodec(std::string CodePage);
  const std::string& CodePage() const { return FCodePage; }
  void ToUtf8(std::string_view Bytes, std::string& Out);
  void FromUtf8(std::string_view Text, std::string& Out);

 private:
  std::string FCodePage;
  TCodePageConverter FToUtf8;
  TCodePageConverter FFromUtf8;
};

// Everything a field's value needs besides its bytes.
struct TDbfValueContext {
  TDbfFormat Format = dfDBase3;
  TDbfCodec* Codec = nullptr;    // Not owned.
  TDbfMemoFile* Memo = nullptr;  // Not owned; null when the table has no memo fields.
};

// Bytes (the field's Length bytes) into Out. EConvertError for bytes that are no value of
// the field's type or not valid in the code page; EDatabaseError for a damaged memo pointer.
void DecodeDbfValue(const TDbfField& Field, const char* Bytes, const TDbfValueContext& Context,
                    TFieldValue& Out);
// Value (already of the field's data-layer kind) into Dest (the field's Length bytes); memo
// texts are appended to the memo file first.
void EncodeDbfValue(const TDbfField& Field, const TFieldValue& Value,
                    const TDbfValueContext& Context, char* Dest);
// Whether encoding the field writes to the memo file.
bool IsDbfMemoField(const TDbfField& Field, TDbfFormat Format);
