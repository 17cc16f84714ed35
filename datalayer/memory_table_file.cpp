// The in-memory table's own file format, all numbers little-endian:
//   "PELMORA-TABLE" (13 bytes), u16 version (1)
//   u32 field count; per field: str name, u8 field type, i32 size, i32 precision, i32 scale,
//                               u8 required (0 or 1)
//   u64 row count; per row, per field: value
//   u64 change count; per change: u8 kind, u8 status, u64 row index (inserted and modified;
//                                 all ones for deleted), original values (modified and
//                                 deleted), str error message
// str: u32 length and the bytes. value: u8 kind (TValueKind), then by kind: nothing (null),
// i64 (integer), IEEE double (real, date-time), u8 sign + u32 scale + str digits (decimal),
// str (text, blob), u8 0/1 (Boolean).
#include "datalayer/memory_table.h"

#include <unistd.h>

#include <cstring>

#include "datalayer/data_error.h"
#include "platform/exceptions.h"
#include "platform/file_replace.h"
#include "platform/stream.h"

namespace {

constexpr char kSignature[] = "PELMORA-TABLE";
// sizeof counts the terminating zero, which the file does not hold.
constexpr std::size_t kSignatureSize = sizeof kSignature - 1;
constexpr uint16_t kVersion = 1;
// The row index written for deleted entries, whose rows are no longer in the table.
constexpr uint64_t kNoRow = ~uint64_t{0};

// Builds the whole file in memory, so SaveToStream writes the stream once, and only after every
// value was encoded.
class TWriter {
 public:
  void Bytes(const void* P, std::size_t N) {
    const auto* B = static_cast<const uint8_t*>(P);
    FData.insert(FData.end(), B, B + N);
  }
  template <typename T>
  void Int(T V) {
    // Shifting the unsigned form gives little-endian bytes on any host and stays defined for
    // negative values: a uint16_t of 0x0102 is written as 02 01.
    auto U = static_cast<std::make_unsigned_t<T>>(V);
    for (std::size_t I = 0; I < sizeof(T); ++I) {
      FData.push_back(static_cast<uint8_t>(U & 0xFF));
      if constexpr (sizeof(T) > 1) U = static_cast<decltype(U)>(U >> 8);
    }
  }
  void Double(double D) {
    uint64_t U = 0;
    // The bit pattern is copied, so the value comes back exactly as it was saved.
    std::memcpy(&U, &D, sizeof U);
    Int(U);
  }
  void Str(const std::string& S) {
    // Lengths are stored as u32, so longer strings cannot be represented.
    if (S.size() > UINT32_MAX) throw EWriteError("A value of more than 4 GB cannot be saved");
    Int(static_cast<uint32_t>(S.size()));
    Bytes(S.data(), S.size());
  }
  void Value(const TFieldValue& V) {
    // The kind byte comes first so the reader knows how many bytes follow.
    Int(static_cast<uint8_t>(V.Kind()));
    switch (V.Kind()) {
      case vkNull: break;
      case vkInteger: Int(V.AsInteger()); break;
      case vkReal:
      case vkDateTime: Double(V.AsReal()); break;
      case vkDecimal: {
        const TDecimal D = V.AsDecimal();
        Int(static_cast<uint8_t>(D.Negative ? 1 : 0));
        Int(static_cast<uint32_t>(D.Scale));
        Str(D.Digits);
        break;
      }
      case vkText:
      case vkBlob: Str(V.AsBlob()); break;
      case vkBoolean: Int(static_cast<uint8_t>(V.AsBoolean() ? 1 : 0)); break;
    }
  }
  const std::vector<uint8_t>& Data() const { return FData; }

 private:
  std::vector<uint8_t> FData;
};

// Reads from a buffer, checking every length against what is left.
class TReader {
 public:
  // Keeps a pointer into Data, which must outlive the reader.
  TReader(const std::vector<uint8_t>& Data, std::string Name)
      : FP(Data.data()), FLeft(Data.size()), FName(std::move(Name)) {}

  [[noreturn]] void Fail(const std::string& What) const {
    // Every parse error becomes an EReadError naming the source.
    throw EReadError("Cannot load table from \"" + FName + "\": " + What);
  }
  std::size_t Left() const { return FLeft; }
  const uint8_t* Take(std::size_t N, const char* What) {
    // The length is checked before the pointer moves, so no read ever passes the end of the
    // buffer.
    if (N > FLeft) Fail(std::string("the data ends inside ") + What + " (truncated file)");
    const uint8_t* P = FP;
    FP += N;
    FLeft -= N;
    return P;
  }
  template <typename T>
  T Int(const char* What) {
    const uint8_t* P = Take(sizeof(T), What);
    std::make_unsigned_t<T> U = 0;
    // Bytes are taken from last to first, each shifting the previous ones up: 02 01 gives 0x01,
    // then 0x0102.
    for (std::size_t I = sizeof(T); I-- > 0;)
      U = static_cast<decltype(U)>((sizeof(T) > 1 ? (U << 8) : 0) | P[I]);
    return static_cast<T>(U);
  }
  double Double(const char* What) {
    const uint64_t U = Int<uint64_t>(What);
    double D = 0;
    std::memcpy(&D, &U, sizeof D);
    return D;
  }
  std::string Str(const char* What) {
    const uint32_t N = Int<uint32_t>(What);
    const uint8_t* P = Take(N, What);
    return std::string(reinterpret_cast<const char*>(P), N);
  }
  bool Flag(const char* What) {
    const uint8_t B = Int<uint8_t>(What);
    // Only 0 and 1 are accepted, so a damaged byte is reported instead of being read as true.
    if (B > 1) Fail(std::string("bad flag ") + std::to_string(B) + " in " + What);
    return B == 1;
  }
  TFieldValue Value(const TFieldDef& Def) {
    const uint8_t Kind = Int<uint8_t>("a value");
    if (Kind > vkBlob) Fail("unknown value kind " + std::to_string(Kind) + " in field '" + Def.Name + "'");
    const auto Expected = ValueKindOfFieldType(Def.DataType);
    // Null is allowed in any field, and a field type without a value kind accepts any kind;
    // otherwise the kind must match the field's.
    if (Kind != vkNull && Expected && Kind != *Expected)
      Fail(std::string("a ") + ValueKindName(static_cast<TValueKind>(Kind)) +
           " value in the " + FieldTypeName(Def.DataType) + " field '" + Def.Name + "'");
    switch (static_cast<TValueKind>(Kind)) {
      case vkNull: return {};
      case vkInteger: return TFieldValue::FromInteger(Int<int64_t>("an integer value"));
      case vkReal: return TFieldValue::FromReal(Double("a real value"));
      case vkDateTime: return TFieldValue::FromDateTime(Double("a date-time value"));
      case vkDecimal: {
        TDecimal D;
        D.Negative = Flag("a decimal value");
        const uint32_t Scale = Int<uint32_t>("a decimal value");
        D.Digits = Str("a decimal value");
        // The scale is read unsigned and must fit an int before it is stored.
        if (Scale > INT32_MAX) Fail("bad decimal scale in field '" + Def.Name + "'");
        D.Scale = static_cast<int>(Scale);
        try {
          return TFieldValue::FromDecimal(std::move(D));
        } catch (const EConvertError& E) {
          // A decimal that FromDecimal rejects is reported as damage in the named field.
          Fail(std::string(E.what()) + " in field '" + Def.Name + "'");
        }
      }
      case vkText: return TFieldValue::FromText(Str("a text value"));
      case vkBlob: return TFieldValue::FromBlob(Str("a blob value"));
      case vkBoolean: return TFieldValue::FromBoolean(Flag("a Boolean value"));
    }
    // Fail never returns, so the function needs no return value here.
    Fail("unknown value kind");
  }

 private:
  const uint8_t* FP;
  std::size_t FLeft;
  std::string FName;
};

}  // namespace

void TMemoryTable::SaveToStream(TStream& Stream) {
  // A closed table is saved as it stands; an open one first posts a pending row.
  if (Active()) CheckBrowse();
  TWriter W;
  W.Bytes(kSignature, kSignatureSize);
  W.Int(kVersion);
  W.Int(static_cast<uint32_t>(FFieldDefs.Count()));
  for (int I = 0; I < FFieldDefs.Count(); ++I) {
    const TFieldDef& D = FFieldDefs[I];
    W.Str(D.Name);
    W.Int(static_cast<uint8_t>(D.DataType));
    W.Int(D.Size);
    W.Int(D.Precision);
    W.Int(D.Scale);
    W.Int(static_cast<uint8_t>(D.Required ? 1 : 0));
  }
  // Rows are written in table order; on load a row's position in this list is its index, and ids
  // are numbered again from 1.
  W.Int(static_cast<uint64_t>(FRows.size()));
  for (std::size_t Row = 0; Row < FRows.size(); ++Row)
    for (const TFieldValue& V : RowValues(Row)) W.Value(V);
  // An applied entry that a later entry of its row follows is left out: the later entry's
  // original values are what it wrote, and the file holds one entry per row.
  auto Superseded = [&](std::size_t I) {
    const TChangeEntry& E = FChanges[I];
    return E.Kind != ukDeleted && E.Status == usApplied &&
           FindChange(E.RowId) != static_cast<int>(I);
  };
  // The count comes before the entries in the file, so a first pass counts what the second writes.
  uint64_t Written = 0;
  for (std::size_t I = 0; I < FChanges.size(); ++I) Written += Superseded(I) ? 0 : 1;
  W.Int(Written);
  for (std::size_t I = 0; I < FChanges.size(); ++I) {
    if (Superseded(I)) continue;
    const TChangeEntry& E = FChanges[I];
    W.Int(static_cast<uint8_t>(E.Kind));
    W.Int(static_cast<uint8_t>(E.Status));
    uint64_t Index = kNoRow;
    if (E.Kind != ukDeleted) {
      // The entry is written with the row's current position, which the loader maps back to the
      // row.
      const std::size_t R = RowIndexOf(E.RowId);
      if (R != static_cast<std::size_t>(-1)) Index = R;
    }
    W.Int(Index);
    // Current values are not written: the loader takes them from the row the index names.
    if (E.Kind != ukInserted)
      for (const TFieldValue& V : E.Original) W.Value(V);
    W.Str(E.ErrorMessage);
  }
  // A single write after all encoding, so an encoding error leaves the stream untouched.
  Stream.WriteBuffer(W.Data().data(), W.Data().size());
}

void TMemoryTable::SaveToFile(const std::string& FileName) {
  ReplaceFile(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TMemoryTable::LoadFromStream(TStream& Stream, const std::string& SourceName) {
  const int64_t Size = Stream.GetSize() - Stream.GetPosition();
  // A position past the end gives a negative size, clamped to an empty buffer.
  std::vector<uint8_t> Data(static_cast<std::size_t>(std::max<int64_t>(Size, 0)));
  Stream.ReadBuffer(Data.data(), Data.size());
  TReader R(Data, SourceName);

  // The length is checked first, so short data is reported as a foreign file rather than a
  // truncated one.
  if (R.Left() < kSignatureSize ||
      std::memcmp(R.Take(kSignatureSize, "the signature"), kSignature, kSignatureSize) != 0)
    R.Fail("not a table file of this program");
  const uint16_t Version = R.Int<uint16_t>("the version");
  if (Version != kVersion)
    R.Fail("file version " + std::to_string(Version) + " is not supported (expected " +
           std::to_string(kVersion) + ")");

  TFieldDefs Defs;
  const uint32_t FieldCount = R.Int<uint32_t>("the field count");
  // Zero fields is rejected; it also keeps the row-count check from dividing by zero.
  if (FieldCount == 0) R.Fail("the table has no fields");
  for (uint32_t I = 0; I < FieldCount; ++I) {
    TFieldDef D;
    D.Name = R.Str("a field definition");
    const uint8_t Type = R.Int<uint8_t>("a field definition");
    // The byte is range-checked before it is cast to the enum.
    if (Type > ftLastFieldType) R.Fail("unknown field type " + std::to_string(Type));
    D.DataType = static_cast<TFieldType>(Type);
    if (!IsStorableFieldType(D.DataType))
      R.Fail("field '" + D.Name + "' has the type " + FieldTypeName(Type) +
             ", which a table cannot hold");
    D.Size = R.Int<int32_t>("a field definition");
    D.Precision = R.Int<int32_t>("a field definition");
    D.Scale = R.Int<int32_t>("a field definition");
    D.Required = R.Flag("a field definition");
    try {
      Defs.Add(D);
    } catch (const EDatabaseError& E) {
      // An error from Defs.Add is reported as damage of the file.
      R.Fail(E.what());
    }
  }

  // Every value takes at least one byte, so counts beyond the data left are damage, not a
  // reason to allocate.
  const uint64_t RowCount = R.Int<uint64_t>("the row count");
  // Each value takes at least one byte, so with 3 fields and 30 bytes left at most 10 rows fit; a
  // larger count is damage and is never reserved.
  if (RowCount > R.Left() / FieldCount) R.Fail("row count " + std::to_string(RowCount) + " exceeds the data");
  TRowStore Store;
  Store.Reset(FieldCount);
  std::vector<TRow> Rows;
  Rows.reserve(static_cast<std::size_t>(RowCount));
  uint64_t NextId = 1;
  for (uint64_t Row = 0; Row < RowCount; ++Row) {
    const std::size_t Slot = Store.Add();
    const std::span<TFieldValue> Values = Store.Values(Slot);
    for (uint32_t F = 0; F < FieldCount; ++F) Values[F] = R.Value(Defs[static_cast<int>(F)]);
    // Ids run from 1 in file order, keeping them increasing along the rows.
    Rows.push_back(TRow{NextId++, Slot});
  }

  const uint64_t ChangeCount = R.Int<uint64_t>("the change count");
  // Each change takes at least 14 bytes: kind, status, an 8-byte index and the 4-byte length of
  // its message.
  if (ChangeCount > R.Left() / 14) R.Fail("change count " + std::to_string(ChangeCount) + " exceeds the data");
  std::vector<TChangeEntry> Changes;
  // A second entry naming the same row is rejected, keeping one entry per row.
  std::vector<bool> RowLogged(Rows.size(), false);
  for (uint64_t C = 0; C < ChangeCount; ++C) {
    TChangeEntry E;
    const uint8_t Kind = R.Int<uint8_t>("a change");
    const uint8_t Status = R.Int<uint8_t>("a change");
    if (Kind > ukDeleted || Status > usFailed) R.Fail("bad change entry " + std::to_string(C + 1));
    E.Kind = static_cast<TUpdateKind>(Kind);
    E.Status = static_cast<TUpdateStatus>(Status);
    const uint64_t Index = R.Int<uint64_t>("a change");
    if (E.Kind == ukDeleted) {
      if (Index != kNoRow) R.Fail("a deleted row refers to row " + std::to_string(Index));
    } else {
      if (Index >= Rows.size() || RowLogged[Index])
        R.Fail("change entry " + std::to_string(C + 1) + " refers to a bad row");
      RowLogged[Index] = true;
      E.RowId = Rows[Index].Id;
      const std::span<const TFieldValue> Values = Store.Values(Rows[Index].Slot);
      // Current is rebuilt from the row's loaded values.
      E.Current.assign(Values.begin(), Values.end());
    }
    if (E.Kind != ukInserted)
      for (uint32_t F = 0; F < FieldCount; ++F)
        E.Original.push_back(R.Value(Defs[static_cast<int>(F)]));
    // Deleted entries get ids beyond every row's, so they never collide with a row, and FNextId
    // starts past them.
    if (E.Kind == ukDeleted) E.RowId = NextId++;
    E.ErrorMessage = R.Str("a change");
    Changes.push_back(std::move(E));
  }
  // Bytes left over mean the data is not what the counts described.
  if (R.Left() != 0) R.Fail(std::to_string(R.Left()) + " bytes of unknown data after the end");

  // Everything was parsed into locals, so a failure above leaves the table's members untouched;
  // they are replaced only from here on.
  Close();
  FFieldDefs = std::move(Defs);
  FRows = std::move(Rows);
  FStore = std::move(Store);
  // Recording the row kinds makes the following Open find the same shape and keep the loaded rows.
  RememberRowKinds();
  FChanges = std::move(Changes);
  // The map is rebuilt so FindChange works on the loaded entries.
  IndexChanges();
  FNextId = NextId;
  Open();
}

void TMemoryTable::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  try {
    LoadFromStream(Stream, FileName);
  } catch (const EReadError&) {
    throw;
  } catch (const Exception& E) {
    throw EReadError("Cannot load table from \"" + FileName + "\": " + E.what());
  }
}
