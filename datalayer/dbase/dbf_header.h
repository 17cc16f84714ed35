// The table file's header: version byte, record count and lengths, the language driver that
// names the code page, and the field descriptors. Parsing checks every length, count and
// offset against the file before anything relies on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The format of a table, which decides its version byte, its memo file and the field types
// it may hold.
enum TDbfFormat : uint8_t {
  dfDBase3,        // version 0x03, 0x83 with a .dbt memo file
  dfDBase4,        // version 0x03, 0x8B with a .dbt memo file in blocks with a length
  dfFoxPro,        // version 0x03, 0xF5 with a big-endian .fpt memo file
  dfVisualFoxPro,  // version 0x30-0x32 (read only): binary I, B, Y, T and 4-byte memo pointers
};

enum TDbfMemoKind : uint8_t { mkNone, mkDBase3, mkDBase4, mkFoxPro };

struct TDbfField {
  std::string Name;  // as stored (ASCII, or the table's code page converted to UTF-8)
  char Type = 'C';
  uint32_t Offset = 0;  // in the record, after the deletion flag
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  bool Hidden = false;  // Visual FoxPro's _NullFlags system field
};

struct TDbfHeader {
  uint8_t Version = 0x03;
  TDbfFormat Format = dfDBase3;
  TDbfMemoKind MemoKind = mkNone;
  uint32_t RecordCount = 0;
  uint16_t HeaderLength = 0;
  uint16_t RecordLength = 0;
  uint8_t LanguageDriver = 0;
  int Year = 0, Month = 0, Day = 0;  // last update
  std::vector<TDbfField> Fields;
};

// Bytes of the fixed part before the field descriptors, and of one descriptor.
inline constexpr std::size_t kDbfPrefixSize = 32;
inline constexpr std::size_t kDbfDescriptorSize = 32;
inline constexpr std::size_t kVisualFoxProBacklink = 263;

// Parses Bytes (the header, HeaderLength bytes at most; fewer when the file is shorter).
// FileSize is the table file's size. Raises EDatabaseError naming FileName for anything that
// does not fit: a header or record length the file cannot hold, a record count beyond the
// file's end, a field of length 0, fields that overlap the record's end, an unknown version
// or field type, a field width its type does not allow.
TDbfHeader ParseDbfHeader(std::string_view Bytes, uint64_t FileSize, std::string_view FileName);
// The header length that ParseDbfHeader needs, from the first 32 bytes; EDatabaseError when
// fewer than 32 bytes are there or the length is impossible.
uint16_t DbfHeaderLength(std::string_view Prefix, uint64_t FileSize, std::string_view FileName);

// The header bytes of a table (HeaderLength bytes) for the header's fields; the offsets
// and lengths must already be consistent (MakeDbfHeader makes them so).
std::string BuildDbfHeader(const TDbfHeader& Header);
// The 32-byte prefix alone, for updating the record count and date in place.
std::string BuildDbfPrefix(const TDbfHeader& Header);

// A new table's header: version by format and memo fields, offsets and lengths computed.
// Raises EDatabaseError for a name longer than 10 bytes or empty, a duplicate name, a type
// the format cannot create, or a width the type does not allow.
TDbfHeader MakeDbfHeader(TDbfFormat Format, std::vector<TDbfField> Fields, uint8_t LanguageDriver);

// The iconv name of a language driver's code page; empty for 0 and unknown drivers.
std::string_view CodePageOfLanguageDriver(uint8_t Driver);
// The language driver of a code page name ("CP1252", "GBK", "1252", ...); 0 when none has it.
uint8_t LanguageDriverOfCodePage(std::string_view CodePage);
// The memo file extension of a kind (".dbt", ".fpt"); empty for mkNone.
std::string_view MemoExtension(TDbfMemoKind Kind);
// The date of today in the header's last-update fields.
void StampToday(TDbfHeader& Header);
