// TSMExportToText: one line per row, values padded to their widths (Fixed) or qualified and
// separated.
#include "engine/exports/text_export.h"

#include "engine/datasets/stored_enum.h"
#include "libutil/text.h"

namespace {

// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t CharCount(std::string_view Text) {
  std::size_t Count = 0;
  for (const char C : Text)
    if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++Count;
  return Count;
}

bool IsNumberKind(TValueKind Kind) {
  return Kind == vkInteger || Kind == vkReal || Kind == vkDecimal;
}

}  // namespace

TSMExportToText::TSMExportToText() {
  SetTableType(teText);
}

void TSMExportToText::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TSMExportToCellFile::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FTextQualifying, "FTextQualifying");
  if (Mode == emRead) CheckStoredEnum(FTextQualifying, SMETextQualifyingLast, "FTextQualifying");
}

void TSMExportToText::Assign(const TBaseObject& Source) {
  if (const auto* Other = dynamic_cast<const TSMExportToText*>(&Source))
    FTextQualifying = Other->FTextQualifying;
  TSMExportToCellFile::Assign(Source);
}

std::string TSMExportToText::Extension() const {
  return GetFixed() ? ".TXT" : ".CSV";
}

void TSMExportToText::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                                const TFieldValue& Value, const TBaseFontData*, TSMEAlignment,
                                int32_t) {
  std::string& Out = File().Pending();
  const TSMEColumn* Def =
      Column >= 0 && static_cast<std::size_t>(Column) < GetVisibleColumns().size()
          ? GetVisibleColumns()[Column]
          : nullptr;
  std::size_t Pad = 0;
  if (GetFixed() && Def && GetInData()) {
    const std::size_t Width = Def->GetWidth() > 0 ? static_cast<std::size_t>(Def->GetWidth()) : 0;
    const std::size_t Length = CharCount(Text);
    // Cutting would lose data without a word: a value wider than its column fails the row.
    if (Length > Width)
      throw EConvertError("The value '" + Text + "' is wider than the column " +
                          Def->GetFieldName() + " (" + std::to_string(Width) + " characters)");
    Pad = Width - Length;
  }
  const char Qualifier = GetSMETextQualifier();
  const char Separator = GetSeparator();
  bool Qualify = false;
  if (Qualifier != '\0' && GetInData()) {
    switch (GetTextQualifying()) {
      case tqAny:
        Qualify = true;
        break;
      case tqStringOnly:
        Qualify = Value.Kind() == vkText || Value.Kind() == vkBlob;
        break;
      case tqNoNumber:
        Qualify = !IsNumberKind(Value.Kind());
        break;
    }
    // A value holding the separator, the qualifier or a line break would not read back as
    // one value without its qualifiers, whatever its kind.
    if (!Qualify && !Text.empty()) {
      for (const char C : Text)
        if (C == Qualifier || (Separator != '\0' && C == Separator) || C == '\r' || C == '\n') {
          Qualify = true;
          break;
        }
    }
  }
  if (Qualify) {
    Out += Qualifier;
    for (const char C : Text) {
      if (C == Qualifier) Out += Qualifier;
      Out += C;
    }
    Out.append(Pad, ' ');
    Out += Qualifier;
  } else {
    Out += Text;
    Out.append(Pad, ' ');
  }
  if (GetInData() && Separator != '\0' && Column >= 0 &&
      static_cast<std::size_t>(Column) + 1 < GetVisibleColumns().size())
    Out += Separator;
}

void TSMExportToText::WriteRowEnd(bool) {
  File().Write(GetSMERecordSeparator());
}

void TSMExportToText::WriteBlankRow() {
  File().Write(GetSMERecordSeparator());
}
