// TSMExportToLDIF: entries gathered per row and folded as they go out.
#include "engine/exports/ldif_export.h"

#include <algorithm>

#include "engine/exports/markup_text.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

constexpr std::size_t kLineWidth = 76;

bool IsAttributeName(const std::string& Name) {
  if (Name.empty() || !std::isalpha(static_cast<unsigned char>(Name[0]))) return false;
  // The name must start with a letter and may hold only letters, digits and hyphens, so "cn" and
  // "given-name" pass while "2nd" and "a_b" fail.
  return std::all_of(Name.begin(), Name.end(), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '-';
  });
}

bool IsSafeString(std::string_view Value) {
  if (Value.empty()) return true;
  const char First = Value.front();
  // A leading space, colon or '<', a trailing space, or any NUL, CR, LF or byte of 0x80 and above
  // makes the value go out as base64.
  if (First == ' ' || First == ':' || First == '<' || Value.back() == ' ') return false;
  return std::none_of(Value.begin(), Value.end(), [](char C) {
    const auto U = static_cast<unsigned char>(C);
    return U == 0 || C == '\n' || C == '\r' || U >= 0x80;
  });
}

// A value of a relative distinguished name: the special characters escaped with a
// backslash, a leading '#' or space and a trailing space too, NUL as \00.
std::string EscapeDnValue(const std::string& Value) {
  std::string Out;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    const char C = Value[I];
    if (C == '\0') {
      Out += "\\00";
      continue;
    }
    const bool Special = C == ',' || C == '+' || C == '"' || C == '\\' || C == '<' || C == '>' ||
                         C == ';' || C == '=' || (I == 0 && (C == '#' || C == ' ')) ||
                         (I + 1 == Value.size() && C == ' ');
    if (Special) Out += '\\';
    Out += C;
  }
  return Out;
}

// "name: value" or "name:: base64", folded: continuation lines start with one space.
void PutLine(std::string& Out, const std::string& Name, std::string_view Value) {
  std::string Line = Name + ":";
  if (IsSafeString(Value)) {
    Line += " ";
    Line += Value;
  } else {
    Line += ": " + Base64Encode(Value);
  }
  std::size_t At = 0;
  std::size_t Width = kLineWidth;
  // The first physical line holds 76 characters and each continuation holds 75 after its leading
  // space; a 200-character line splits 76, 75, 49.
  while (Line.size() - At > Width) {
    Out.append(Line, At, Width);
    Out += "\n ";
    At += Width;
    Width = kLineWidth - 1;
  }
  Out.append(Line, At);
  Out += '\n';
}

}  // namespace

TSMExportToLDIF::TSMExportToLDIF() {
  SetTableType(teLDIF);
}

void TSMExportToLDIF::InternalBeforeProcess() {
  TSMExportToCellFile::InternalBeforeProcess();
  // Every visible column's name must be an attribute name, since each one becomes an attribute
  // line and the first one also names the entry.
  for (const TSMEColumn* Column : GetVisibleColumns())
    if (!IsAttributeName(Column->GetFieldName()))
      throw EWriteError("The column name \"" + Column->GetFieldName() +
                        "\" is not an LDAP attribute name (a letter, then letters, digits "
                        "and hyphens)");
  if (GetVisibleColumns().empty()) throw EWriteError("An LDIF export needs at least one column");
}

void TSMExportToLDIF::WriteFileBegin() {
  File().Write("version: 1\n");
}

void TSMExportToLDIF::WriteRowStart(bool) {
  FEntry.clear();
  FHasDn = false;
}

void TSMExportToLDIF::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                                const TFieldValue& Value, const TBaseFontData*, TSMEAlignment,
                                int32_t) {
  if (Column < 0) {
    // Header and footer lines: a comment line each (a line break starts another one).
    std::string Line = "# ";
    for (const char C : Text) {
      // CRs are dropped and each LF starts a new "# " line, so "a\r\nb" gives "# a\n# b\n".
      if (C == '\r') continue;
      Line += C;
      if (C == '\n') Line += "# ";
    }
    FEntry += Line + "\n";
    return;
  }
  const TSMEColumn& Def = *GetVisibleColumns()[Column];
  // Blob values are written as their raw bytes, which usually leads to the base64 form; every
  // other value uses its formatted text.
  const std::string Bytes = Value.Kind() == vkBlob ? Value.AsBlob() : Text;
  if (Column == 0) {
    if (Bytes.empty())
      throw EConvertError("The entry has no name: its first column " + Def.GetFieldName() +
                          " is empty");
    // The first column's value names the entry, as fieldname=escaped value, with the table name
    // appended after a comma as the parent.
    std::string Dn = Def.GetFieldName() + "=" + EscapeDnValue(Bytes);
    if (!GetTableName().empty()) Dn += "," + GetTableName();
    PutLine(FEntry, "dn", Dn);
    FHasDn = true;
  }
  // An empty value writes no attribute line.
  if (!Bytes.empty()) PutLine(FEntry, Def.GetFieldName(), Bytes);
}

void TSMExportToLDIF::WriteRowEnd(bool) {
  // Rows that added nothing write nothing.
  if (FEntry.empty()) return;
  // An entry ends with an empty line; comments stand alone.
  File().Write("\n" + FEntry);
}
