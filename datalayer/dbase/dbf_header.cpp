// The table header: parsing with every length checked against the file, and building.
#include "datalayer/dbase/dbf_header.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_set>

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"

namespace {

// Raises the error for a file that cannot be read as a table, naming the file; it never returns.
[[noreturn]] void Damaged(std::string_view FileName, const std::string& What) {
  throw EDatabaseError("'" + std::string(FileName) + "' is not a valid dBase table: " + What);
}

// Little-endian. Each char goes through uint8_t, so a byte above 0x7F is not sign-extended: bytes
// 0x41, 0x01 give 0x0141 = 321. The caller keeps At + 1 inside B.
uint16_t Le16(std::string_view B, std::size_t At) {
  return static_cast<uint16_t>(static_cast<uint8_t>(B[At]) | static_cast<uint8_t>(B[At + 1]) << 8);
}

// Low half first: bytes 01 00 02 00 give 0x00020001.
uint32_t Le32(std::string_view B, std::size_t At) {
  return static_cast<uint32_t>(Le16(B, At)) | static_cast<uint32_t>(Le16(B, At + 2)) << 16;
}

// Writes over bytes that are already there, so B must hold At + 2 bytes; the zero-filled buffers
// of the builders do.
void PutLe16(std::string& B, std::size_t At, uint16_t V) {
  B[At] = static_cast<char>(V & 0xFF);
  B[At + 1] = static_cast<char>(V >> 8);
}

void PutLe32(std::string& B, std::size_t At, uint32_t V) {
  PutLe16(B, At, static_cast<uint16_t>(V & 0xFFFF));
  PutLe16(B, At + 2, static_cast<uint16_t>(V >> 16));
}

// One row of the table of version bytes. Memo applies only when the table has a memo field.
struct TVersionInfo {
  uint8_t Version;
  TDbfFormat Format;
  TDbfMemoKind Memo;  // the memo file of a table with memo fields
};

// Searched for the header's exact version byte. A byte that is not listed makes the file damaged
// rather than read by a guessed format.
constexpr TVersionInfo kVersions[] = {
    {0x02, dfDBase3, mkDBase3},       {0x03, dfDBase3, mkDBase4},
    {0x04, dfDBase4, mkDBase4},       {0x30, dfVisualFoxPro, mkFoxPro},
    {0x31, dfVisualFoxPro, mkFoxPro}, {0x32, dfVisualFoxPro, mkFoxPro},
    {0x43, dfDBase4, mkDBase4},       {0x63, dfDBase4, mkDBase4},
    {0x83, dfDBase3, mkDBase3},       {0x8B, dfDBase4, mkDBase4},
    {0xCB, dfDBase4, mkDBase4},       {0xF5, dfFoxPro, mkFoxPro},
    {0xFB, dfFoxPro, mkFoxPro},
};

// 'B' is a memo field except in Visual FoxPro, where FixedWidth gives it 8 bytes of its own.
bool IsMemoType(char Type, TDbfFormat Format) {
  return Type == 'M' || Type == 'G' || Type == 'P' || (Type == 'B' && Format != dfVisualFoxPro);
}

// The width a field type must have; 0 when the type takes a range (C, N, F).
int FixedWidth(char Type, TDbfFormat Format) {
  const bool Vfp = Format == dfVisualFoxPro;
  // Memo types are 4 bytes wide in Visual FoxPro and 10 otherwise. C, N and F fall through to 0
  // and are bounded in CheckWidth instead.
  switch (Type) {
    case 'D':
      return 8;
    case 'L':
      return 1;
    case 'I':
      return 4;
    case 'Y':
    case 'T':
      return 8;
    case 'B':
      return Vfp ? 8 : 10;
    case 'M':
    case 'G':
    case 'P':
      return Vfp ? 4 : 10;
    default:
      return 0;
  }
}

// I, Y, T and the hidden type '0' are accepted only in Visual FoxPro tables.
bool KnownType(char Type, TDbfFormat Format) {
  switch (Type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
    case 'G':
    case 'B':
    case 'P':
      return true;
    case 'I':
    case 'Y':
    case 'T':
    case '0':
      return Format == dfVisualFoxPro;
    default:
      return false;
  }
}

// The widest number the engine reads or writes: wider fields are not numbers of any format.
constexpr int kMaxNumberWidth = 64;
constexpr int kMaxCharWidth = 254;

// Shared by reading and creating. Creating picks a plain field error over one that names the file
// as damaged. '0' fields are skipped here, and ParseDbfHeader checks their length itself.
void CheckWidth(const TDbfField& F, TDbfFormat Format, std::string_view FileName, bool Creating) {
  auto Fail = [&](const std::string& What) {
    if (Creating) throw EDatabaseError("Field '" + F.Name + "': " + What);
    Damaged(FileName, "field '" + F.Name + "' " + What);
  };
  if (F.Type == '0') return;
  if (F.Length == 0) Fail("has length 0");
  if (const int Fixed = FixedWidth(F.Type, Format); Fixed && F.Length != Fixed)
    Fail("of type " + std::string(1, F.Type) + " has length " + std::to_string(F.Length) +
         " instead of " + std::to_string(Fixed));
  if (F.Type == 'C' && F.Length > kMaxCharWidth)
    Fail("has length " + std::to_string(F.Length) + " (at most 254)");
  if ((F.Type == 'N' || F.Type == 'F') && F.Length > kMaxNumberWidth)
    Fail("has length " + std::to_string(F.Length) + " (at most 64)");
  // A number with decimals needs room for at least one digit and the point: width 5 takes 3
  // decimals, width 4 does not.
  if ((F.Type == 'N' || F.Type == 'F') && F.Decimals > 0 && F.Decimals + 2 > F.Length)
    Fail("has " + std::to_string(F.Decimals) + " decimals in a width of " +
         std::to_string(F.Length));
}

// Searched in order in both directions, so where several bytes share one code page,
// LanguageDriverOfCodePage returns the first one listed.
constexpr struct {
  uint8_t Driver;
  std::string_view CodePage;
} kDrivers[] = {
    {0x01, "CP437"},
    {0x02, "CP850"},
    {0x03, "CP1252"},
    {0x04, "MACINTOSH"},
    {0x08, "CP865"},
    {0x09, "CP437"},
    {0x0A, "CP850"},
    {0x0B, "CP437"},
    {0x0D, "CP437"},
    {0x0E, "CP850"},
    {0x0F, "CP437"},
    {0x10, "CP850"},
    {0x11, "CP437"},
    {0x12, "CP850"},
    {0x13, "CP932"},
    {0x14, "CP850"},
    {0x15, "CP437"},
    {0x16, "CP850"},
    {0x17, "CP865"},
    {0x18, "CP437"},
    {0x19, "CP437"},
    {0x1A, "CP850"},
    {0x1B, "CP437"},
    {0x1C, "CP863"},
    {0x1D, "CP850"},
    {0x1F, "CP852"},
    {0x22, "CP852"},
    {0x23, "CP852"},
    {0x24, "CP860"},
    {0x25, "CP850"},
    {0x26, "CP866"},
    {0x37, "CP850"},
    {0x40, "CP852"},
    {0x4D, "CP936"},
    {0x4E, "CP949"},
    {0x4F, "CP950"},
    {0x50, "CP874"},
    {0x57, "CP1252"},
    {0x58, "CP1252"},
    {0x59, "CP1252"},
    {0x64, "CP852"},
    {0x65, "CP866"},
    {0x66, "CP865"},
    {0x67, "CP861"},
    {0x6A, "CP737"},
    {0x6B, "CP857"},
    {0x78, "CP950"},
    {0x79, "CP949"},
    {0x7A, "CP936"},
    {0x7B, "CP932"},
    {0x7C, "CP874"},
    {0x7D, "CP1255"},
    {0x7E, "CP1256"},
    {0xC8, "CP1250"},
    {0xC9, "CP1251"},
    {0xCA, "CP1254"},
    {0xCB, "CP1253"},
    {0x96, "MAC-CYRILLIC"},
    {0x97, "MACCENTRALEUROPE"},
    {0x98, "MACGREEK"},
};

// Other names of code pages that have a driver: iconv's aliases users are likely to give.
constexpr struct {
  // Compared after the name is upper-cased, so an alias matches in any ASCII case.
  std::string_view Alias;
  std::string_view CodePage;
} kAliases[] = {
    {"GBK", "CP936"},           {"WINDOWS-1252", "CP1252"}, {"WINDOWS-1250", "CP1250"},
    {"WINDOWS-1251", "CP1251"}, {"WINDOWS-1253", "CP1253"}, {"WINDOWS-1254", "CP1254"},
    {"WINDOWS-1255", "CP1255"}, {"WINDOWS-1256", "CP1256"}, {"BIG5", "CP950"},
    {"SHIFT_JIS", "CP932"},     {"SJIS", "CP932"},          {"EUC-KR", "CP949"},
};

}  // namespace

// Reads only the prefix. The header must leave at least one byte past the prefix for the
// terminator and must lie within the file.
uint16_t DbfHeaderLength(std::string_view Prefix, uint64_t FileSize, std::string_view FileName) {
  if (Prefix.size() < kDbfPrefixSize)
    Damaged(FileName, "the file is shorter than a table header (" + std::to_string(Prefix.size()) +
                          " bytes)");
  const uint16_t Length = Le16(Prefix, 8);
  if (Length < kDbfPrefixSize + 1)
    Damaged(FileName, "header length " + std::to_string(Length) + " is too small");
  if (Length > FileSize)
    Damaged(FileName, "header length " + std::to_string(Length) + " exceeds the file size " +
                          std::to_string(FileSize));
  return Length;
}

TDbfHeader ParseDbfHeader(std::string_view Bytes, uint64_t FileSize, std::string_view FileName) {
  TDbfHeader H;
  H.HeaderLength = DbfHeaderLength(Bytes, FileSize, FileName);
  // Bytes may run on into the records; cutting them to the header keeps descriptors past it from
  // ever being read.
  if (Bytes.size() < H.HeaderLength) Damaged(FileName, "the header is cut short");
  Bytes = Bytes.substr(0, H.HeaderLength);
  H.Version = static_cast<uint8_t>(Bytes[0]);
  const TVersionInfo* Info = nullptr;
  for (const auto& V : kVersions)
    if (V.Version == H.Version) Info = &V;
  if (!Info) Damaged(FileName, "unknown version byte " + std::to_string(H.Version));
  H.Format = Info->Format;
  // The year is stored as an offset in one byte: 0 gives 1900 and 255 gives 2155.
  H.Year = 1900 + static_cast<uint8_t>(Bytes[1]);
  H.Month = static_cast<uint8_t>(Bytes[2]);
  H.Day = static_cast<uint8_t>(Bytes[3]);
  H.RecordCount = Le32(Bytes, 4);
  H.RecordLength = Le16(Bytes, 10);
  H.LanguageDriver = static_cast<uint8_t>(Bytes[29]);
  // A record needs its first byte plus at least one byte for a field.
  if (H.RecordLength < 2) Damaged(FileName, "record length " + std::to_string(H.RecordLength));
  // Computed in 64 bits, since a count near 2^32 times a length of up to 65535 would overflow 32
  // bits.
  const uint64_t DataEnd =
      uint64_t{H.HeaderLength} + uint64_t{H.RecordCount} * uint64_t{H.RecordLength};
  // The count in the message rounds down, so a partial record after the last whole one is not
  // counted.
  if (DataEnd > FileSize)
    Damaged(FileName, "the header counts " + std::to_string(H.RecordCount) +
                          " records but the file holds " +
                          std::to_string((FileSize - H.HeaderLength) / H.RecordLength));

  std::unordered_set<std::string, TAsciiCaseHash, TAsciiCaseEqual> Names;
  // Field offsets are summed from 1, past the record's first byte, which no field covers. They are
  // not read from the descriptors.
  uint32_t Offset = 1;
  bool AnyMemo = false;
  std::size_t At = kDbfPrefixSize;
  // Descriptors end at the 0x0D byte or at the header's end, whichever comes first.
  for (; At < Bytes.size() && Bytes[At] != '\x0D'; At += kDbfDescriptorSize) {
    if (At + kDbfDescriptorSize > Bytes.size())
      Damaged(FileName, "a field descriptor runs past the header's end");
    const std::string_view D = Bytes.substr(At, kDbfDescriptorSize);
    TDbfField F;
    const std::string_view RawName = D.substr(0, 11);
    // The name is cut at the first NUL byte, and trailing spaces are dropped.
    F.Name = std::string(RawName.substr(0, std::min(RawName.find('\0'), RawName.size())));
    while (!F.Name.empty() && F.Name.back() == ' ') F.Name.pop_back();
    // Upper-cased, so a lower-case type letter is read as its capital.
    F.Type = AsciiUpper(D[11]);
    F.Length = static_cast<uint8_t>(D[16]);
    F.Decimals = static_cast<uint8_t>(D[17]);
    F.Offset = Offset;
    if (F.Name.empty())
      Damaged(FileName, "field " + std::to_string(H.Fields.size() + 1) + " has no name");
    if (!KnownType(F.Type, H.Format))
      Damaged(FileName, "field '" + F.Name + "' has the unknown type " +
                            std::to_string(static_cast<uint8_t>(D[11])));
    CheckWidth(F, H.Format, FileName, false);
    F.Hidden = F.Type == '0';
    if (F.Hidden && F.Length == 0) Damaged(FileName, "field '" + F.Name + "' has length 0");
    // Checked for every field, so Offset never passes RecordLength and the 32-bit sum cannot
    // overflow.
    if (Offset + F.Length > H.RecordLength)
      Damaged(FileName, "field '" + F.Name + "' runs past the record length " +
                            std::to_string(H.RecordLength));
    // Hidden fields may share names. Other names must differ when ASCII case is ignored.
    if (!F.Hidden && !Names.insert(F.Name).second)
      Damaged(FileName, "the field name '" + F.Name + "' appears twice");
    AnyMemo = AnyMemo || IsMemoType(F.Type, H.Format);
    Offset += F.Length;
    H.Fields.push_back(std::move(F));
  }
  if (H.Fields.empty()) Damaged(FileName, "no field descriptors");
  H.MemoKind = AnyMemo ? Info->Memo : mkNone;
  return H;
}

// Bytes that are not set stay zero. Field descriptors are added only by BuildDbfHeader.
std::string BuildDbfPrefix(const TDbfHeader& H) {
  std::string B(kDbfPrefixSize, '\0');
  B[0] = static_cast<char>(H.Version);
  B[1] = static_cast<char>(H.Year - 1900);
  B[2] = static_cast<char>(H.Month);
  B[3] = static_cast<char>(H.Day);
  PutLe32(B, 4, H.RecordCount);
  PutLe16(B, 8, H.HeaderLength);
  PutLe16(B, 10, H.RecordLength);
  B[29] = static_cast<char>(H.LanguageDriver);
  return B;
}

std::string BuildDbfHeader(const TDbfHeader& H) {
  std::string B = BuildDbfPrefix(H);
  for (const TDbfField& F : H.Fields) {
    std::string D(kDbfDescriptorSize, '\0');
    // At most 10 name bytes are copied, so byte 10 of every descriptor stays zero.
    std::memcpy(D.data(), F.Name.data(), std::min<std::size_t>(F.Name.size(), 10));
    D[11] = F.Type;
    // The offset goes into the descriptor only for Visual FoxPro.
    if (H.Format == dfVisualFoxPro) PutLe32(D, 12, F.Offset);
    D[16] = static_cast<char>(F.Length);
    D[17] = static_cast<char>(F.Decimals);
    B += D;
  }
  B += '\x0D';
  // Pads with zeros, or cuts, to HeaderLength. For a header from MakeDbfHeader this ends exactly
  // at the terminator.
  B.resize(H.HeaderLength, '\0');
  return B;
}

// Only C, N, F, D, L and M can be created. Fixed widths are filled in, so the caller's Length for
// D, L and M is replaced.
TDbfHeader MakeDbfHeader(TDbfFormat Format, std::vector<TDbfField> Fields, uint8_t LanguageDriver) {
  if (Format == dfVisualFoxPro) throw EDatabaseError("Visual FoxPro tables cannot be created");
  if (Fields.empty()) throw EDatabaseError("A dBase table needs at least one field");
  if (Fields.size() > 1024) throw EDatabaseError("A dBase table holds at most 1024 fields");
  TDbfHeader H;
  H.Format = Format;
  H.LanguageDriver = LanguageDriver;
  std::unordered_set<std::string, TAsciiCaseHash, TAsciiCaseEqual> Names;
  uint32_t Offset = 1;
  bool AnyMemo = false;
  for (TDbfField& F : Fields) {
    F.Type = AsciiUpper(F.Type);
    if (F.Name.empty() || F.Name.size() > 10)
      throw EDatabaseError("The field name '" + F.Name + "' must have 1 to 10 characters");
    // Only printable ASCII is allowed, with space excluded.
    for (const char C : F.Name)
      if (static_cast<unsigned char>(C) < 0x21 || static_cast<unsigned char>(C) > 0x7E)
        throw EDatabaseError("The field name '" + F.Name +
                             "' may hold only ASCII letters, digits and signs");
    if (!Names.insert(F.Name).second)
      throw EDatabaseError("The field name '" + F.Name + "' appears twice");
    if (std::string_view("CNFDLM").find(F.Type) == std::string_view::npos)
      throw EDatabaseError("Field '" + F.Name + "': the type " + std::string(1, F.Type) +
                           " cannot be created (C, N, F, D, L or M)");
    if (const int Fixed = FixedWidth(F.Type, Format)) F.Length = static_cast<uint8_t>(Fixed);
    if (F.Type != 'N' && F.Type != 'F') F.Decimals = 0;
    CheckWidth(F, Format, {}, true);
    F.Offset = Offset;
    Offset += F.Length;
    AnyMemo = AnyMemo || F.Type == 'M';
  }
  // Offset is one past the last field, which is the record length: 300 C fields of width 254 give
  // 76201 and are refused.
  if (Offset > 0xFFFF) throw EDatabaseError("The fields are wider than a dBase record may be");
  H.Fields = std::move(Fields);
  H.RecordLength = static_cast<uint16_t>(Offset);
  // The prefix, one descriptor per field and the terminator byte, with no room left for padding.
  H.HeaderLength = static_cast<uint16_t>(kDbfPrefixSize + kDbfDescriptorSize * H.Fields.size() + 1);
  // The version byte depends on the format and on whether a memo field exists; the memo file kind
  // is chosen with it.
  switch (Format) {
    case dfDBase3:
      H.Version = AnyMemo ? 0x83 : 0x03;
      H.MemoKind = AnyMemo ? mkDBase3 : mkNone;
      break;
    case dfDBase4:
      H.Version = AnyMemo ? 0x8B : 0x03;
      H.MemoKind = AnyMemo ? mkDBase4 : mkNone;
      break;
    default:
      H.Version = AnyMemo ? 0xF5 : 0x03;
      H.MemoKind = AnyMemo ? mkFoxPro : mkNone;
      break;
  }
  return H;
}

// Returns an empty view for a byte that is not listed.
std::string_view CodePageOfLanguageDriver(uint8_t Driver) {
  for (const auto& D : kDrivers)
    if (D.Driver == Driver) return D.CodePage;
  return {};
}

// Upper-cases the name, maps aliases and gives bare digits a CP prefix: "windows-1252" becomes
// "CP1252" and "850" becomes "CP850". Returns 0 when no driver matches.
uint8_t LanguageDriverOfCodePage(std::string_view CodePage) {
  std::string Name;
  for (const char C : CodePage) Name.push_back(AsciiUpper(C));
  for (const auto& A : kAliases)
    if (A.Alias == Name) Name = std::string(A.CodePage);
  if (!Name.empty() && Name.find_first_not_of("0123456789") == std::string::npos)
    Name = "CP" + Name;
  for (const auto& D : kDrivers)
    if (D.CodePage == Name) return D.Driver;
  return 0;
}

// Returns an empty view for mkNone.
std::string_view MemoExtension(TDbfMemoKind Kind) {
  switch (Kind) {
    case mkDBase3:
    case mkDBase4:
      return ".dbt";
    case mkFoxPro:
      return ".fpt";
    default:
      return {};
  }
}

// Takes today's date from system_clock, in UTC. The year is clamped to the span one byte can hold
// from 1900.
void StampToday(TDbfHeader& H) {
  const auto Today = std::chrono::year_month_day(
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  H.Year = std::clamp(static_cast<int>(Today.year()), 1900, 2155);
  H.Month = static_cast<int>(static_cast<unsigned>(Today.month()));
  H.Day = static_cast<int>(static_cast<unsigned>(Today.day()));
}
