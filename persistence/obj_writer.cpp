// TObjWriter: object records, name strings and values.
#include "persistence/obj_writer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "persistence/list_container.h"
#include "persistence/value_codes.h"
#include "platform/stream.h"
#include "platform/string_list.h"

namespace {

// Copies the native bytes of Value into Out; memcpy keeps unaligned targets such as Out + 1 valid,
// and the static_assert stops the build on any machine whose byte order would differ from the
// stream's.
template <class T>
void AppendLittleEndian(uint8_t* Out, T Value) {
  // The stream is little-endian, as is every machine this builds for.
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(Out, &Value, sizeof(T));
}

// Adapts the writer to the processor interface so that one enumeration routes every property
// either to WritePropertyData or, with Children set, to WriteChild.
class TPropertyPass final : public TPropProcessor {
 public:
  TPropertyPass(TObjWriter& Writer, bool Children) : FWriter(Writer), FChildren(Children) {}
  bool operator()(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                  const void* Extra) override {
    return FChildren ? FWriter.WriteChild(Prop, PropName, PropType, HasData, Extra)
                     : FWriter.WritePropertyData(Prop, PropName, PropType, HasData, Extra);
  }

 private:
  TObjWriter& FWriter;
  bool FChildren;
};

}  // namespace

TObjWriter::TObjWriter(TStream& Stream, std::size_t BufSize) : FStream(Stream), FBufSize(BufSize) {
  FBuffer.reserve(BufSize);
}

// FlushBuffer clears the buffer only after WriteBuffer returns, so a failed write leaves the bytes
// buffered and the error is dropped here.
TObjWriter::~TObjWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // Destructors do not throw; callers that care flush first.
  }
}

void TObjWriter::FlushBuffer() {
  if (FBuffer.empty()) return;
  FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

// Bytes always reach the stream in call order: the buffer is flushed before a block too large for
// it goes straight to the stream. With a 4096-byte buffer holding 4000 bytes, a 200-byte write
// flushes the 4000 and buffers the 200, while a 5000-byte write flushes and then writes directly.
void TObjWriter::Write(const void* Data, std::size_t Count) {
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  if (FBuffer.size() + Count > FBufSize) {
    FlushBuffer();
    if (Count > FBufSize) {
      FStream.WriteBuffer(Bytes, Count);
      return;
    }
  }
  FBuffer.insert(FBuffer.end(), Bytes, Bytes + Count);
}

void TObjWriter::WriteSignature() {
  Write(ObjectStreamSignature, sizeof ObjectStreamSignature);
}

void TObjWriter::WriteValueType(uint8_t Code) {
  Write(&Code, 1);
}

void TObjWriter::WriteStr(std::string_view Text) {
  if (Text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw EWriteError("Name of " + std::to_string(Text.size()) + " bytes is too long to store");
  // Lengths 0..254 take a single byte; 255 serves as the escape, followed by an int32 length. A
  // 300-byte name becomes FF 2C 01 00 00 and then its bytes.
  if (Text.size() < 255) {
    uint8_t Length = static_cast<uint8_t>(Text.size());
    Write(&Length, 1);
  } else {
    uint8_t Head[5] = {0xFF};
    AppendLittleEndian(Head + 1, static_cast<int32_t>(Text.size()));
    Write(Head, sizeof Head);
  }
  Write(Text.data(), Text.size());
}

void TObjWriter::WriteInteger(int64_t Value) {
  uint8_t Out[9];
  std::size_t Size;
  // Picks the smallest of four codes that holds Value: 100 takes 2 bytes, 200 takes 3 (vaInt16),
  // and a cardinal such as 4000000000 needs vaInt64 with 9 bytes.
  if (Value >= -128 && Value <= 127) {
    Out[0] = vaInt8;
    AppendLittleEndian(Out + 1, static_cast<int8_t>(Value));
    Size = 2;
  } else if (Value >= -32768 && Value <= 32767) {
    Out[0] = vaInt16;
    AppendLittleEndian(Out + 1, static_cast<int16_t>(Value));
    Size = 3;
  } else if (Value >= std::numeric_limits<int32_t>::min() &&
             Value <= std::numeric_limits<int32_t>::max()) {
    Out[0] = vaInt32;
    AppendLittleEndian(Out + 1, static_cast<int32_t>(Value));
    Size = 5;
  } else {
    Out[0] = vaInt64;
    AppendLittleEndian(Out + 1, Value);
    Size = 9;
  }
  Write(Out, Size);
}

void TObjWriter::WriteString(std::string_view Text) {
  // Unlike WriteStr, the leading value code tells the forms apart, so 255 still fits the one-byte
  // length of vaString; longer text takes vaLString and a 4-byte length.
  if (Text.size() <= 255) {
    uint8_t Head[2] = {vaString, static_cast<uint8_t>(Text.size())};
    Write(Head, sizeof Head);
  } else {
    if (Text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw EWriteError("Text of " + std::to_string(Text.size()) + " bytes is too long to store");
    uint8_t Head[5] = {vaLString};
    AppendLittleEndian(Head + 1, static_cast<int32_t>(Text.size()));
    Write(Head, sizeof Head);
  }
  Write(Text.data(), Text.size());
}

void TObjWriter::WriteBoolean(bool Value) {
  WriteValueType(Value ? vaTrue : vaFalse);
}

void TObjWriter::WriteFloat(long double Value) {
  uint8_t Out[11] = {vaExtended};
  std::memcpy(Out + 1, &Value, 10);  // the x87 format's 10 significant bytes
  Write(Out, sizeof Out);
}

void TObjWriter::WriteSingle(float Value) {
  uint8_t Out[5] = {vaSingle};
  AppendLittleEndian(Out + 1, Value);
  Write(Out, sizeof Out);
}

void TObjWriter::WriteDate(double Value) {
  uint8_t Out[9] = {vaDate};
  AppendLittleEndian(Out + 1, Value);
  Write(Out, sizeof Out);
}

void TObjWriter::WriteBinData(const void* Data, int32_t Size) {
  uint8_t Head[5] = {vaBinary};
  AppendLittleEndian(Head + 1, Size);
  Write(Head, sizeof Head);
  Write(Data, static_cast<std::size_t>(Size));
}

// The block holds the list kind even when the list has no lines to write.
void TObjWriter::WriteStrings(TObject* List) {
  WriteListBegin();
  WriteListType(GetListClassType(List));
  if (TStringList* Lines = LinesOf(List))
    for (int I = 0; I < Lines->GetCount(); ++I) WriteString(Lines->GetString(I));
  WriteListEnd();
}

// Names is a comma-separated list indexed from 0. For "Left,Right,Center" and Value 1, the first
// comma is at 4, so Start becomes 5; the next comma is at 10, so "Right" (5 bytes from 5) is
// written. Running out of commas before reaching Value raises EWriteError.
void TObjWriter::WriteEnum(uint8_t Value, std::string_view Names) {
  std::size_t Start = 0;
  for (int Index = 0;; ++Index) {
    std::size_t Comma = Names.find(',', Start);
    if (Index == Value) {
      WriteString(Names.substr(Start, Comma == std::string_view::npos ? Comma : Comma - Start));
      return;
    }
    if (Comma == std::string_view::npos) break;
    Start = Comma + 1;
  }
  throw EWriteError("Enumeration value " + std::to_string(Value) + " has no name in \"" +
                    std::string(Names) + "\"");
}

void TObjWriter::WriteObjects(TObject* List, std::string_view Name) {
  // The container lives only for this call and is written in List's place, under the given name,
  // as an ordinary object record.
  TListContainer Container(List);
  WriteObject(&Container, Name);
}

// A record consists of the class name, the object name, the properties, a 00, the children and a
// further 00. Two enumerations over the same object place every property ahead of the first child,
// and the hooks bracket everything written for the object.
void TObjWriter::WriteObject(TBaseObject* Obj, std::string_view Name) {
  if (!Obj) {
    WriteValueType(vaNull);
    return;
  }
  WriteStr(Obj->ClassName());
  WriteStr(Name);
  Obj->BeforeSave(*this);
  TPropertyPass Properties(*this, false);
  Obj->EnumrateProperties(Properties, emWrite);
  WriteValueType(vaNull);
  TPropertyPass Children(*this, true);
  Obj->EnumrateProperties(Children, emWrite);
  WriteValueType(vaNull);
  Obj->AfterSave(*this);
}

bool TObjWriter::WritePropertyData(void* Prop, std::string_view PropName, TPropType PropType,
                                   bool HasData, const void* Extra) {
  // Object kinds are written only by the child pass, and the kinds marked unsupported are never
  // written, so the name is skipped for them as well.
  if (!HasData) return true;
  switch (PropType) {
    case ptUnknown:
    case ptComponent:
    case ptColllection:
    case ptObject:
    case ptObjects:
      return true;
    default:
      break;
  }
  // Each property is stored as its name followed by one value.
  WriteStr(PropName);
  switch (PropType) {
    case ptString:
    case ptPChar:
      WriteString(*static_cast<const std::string*>(Prop));
      break;
    case ptShortStr:
      WriteString(static_cast<const TShortStr*>(Prop)->Text);
      break;
    case ptEnum:
      // For an enum, Extra must point at a string_view holding the comma-separated enumerator
      // names.
      WriteEnum(*static_cast<const uint8_t*>(Prop), *static_cast<const std::string_view*>(Extra));
      break;
    case ptShortint:
      WriteInteger(*static_cast<const int8_t*>(Prop));
      break;
    case ptSmallInt:
      WriteInteger(*static_cast<const int16_t*>(Prop));
      break;
    case ptInteger:
    case ptLongint:
      WriteInteger(*static_cast<const int32_t*>(Prop));
      break;
    case ptByte:
      // Unsigned and narrow kinds are widened to int64, and WriteInteger then picks the stored
      // width from the value rather than from the kind.
      WriteInteger(*static_cast<const uint8_t*>(Prop));
      break;
    case ptWord:
      WriteInteger(*static_cast<const uint16_t*>(Prop));
      break;
    case ptCardinal:
      WriteInteger(*static_cast<const uint32_t*>(Prop));
      break;
    case ptBoolean:
      WriteBoolean(*static_cast<const bool*>(Prop));
      break;
    case ptByteBool:
      WriteBoolean(*static_cast<const uint8_t*>(Prop) != 0);
      break;
    case ptWordBool:
      WriteBoolean(*static_cast<const uint16_t*>(Prop) != 0);
      break;
    case ptLongBool:
      WriteBoolean(*static_cast<const uint32_t*>(Prop) != 0);
      break;
    case ptChar:
      WriteString(std::string_view(static_cast<const char*>(Prop), 1));
      break;
    case ptReal:
    case ptDouble:
      // Real and double values are widened and stored in the extended format.
      WriteFloat(*static_cast<const double*>(Prop));
      break;
    case ptExtended:
      WriteFloat(*static_cast<const long double*>(Prop));
      break;
    case ptSingle:
      WriteSingle(*static_cast<const float*>(Prop));
      break;
    case ptDate:
    case ptTime:
    case ptDateTime:
      WriteDate(*static_cast<const double*>(Prop));
      break;
    case ptStrings:
      WriteStrings(static_cast<TObjectSlot*>(Prop)->Get());
      break;
    default:  // ptPString_, ptComp, the sets, ptSet: the raw bytes
      // Stored as a binary block sized from PropDataSize: 8 bytes for ptComp, 1 to 32 for the
      // sets, and 0 for ptPString_ and ptSet, which yields only the 5-byte header.
      WriteBinData(Prop, PropDataSize[PropType]);
      break;
  }
  return true;
}

bool TObjWriter::WriteChild(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                            const void* /*Extra*/) {
  // Only non-null ptObject and ptObjects values are written here, and the property name becomes
  // the record's object name.
  if (!HasData || (PropType != ptObject && PropType != ptObjects)) return true;
  TObject* Child = static_cast<TObjectSlot*>(Prop)->Get();
  if (!Child) return true;
  if (PropType == ptObjects) {
    WriteObjects(Child, PropName);
    return true;
  }
  // A held object must derive from TBaseObject to be stored; any other class raises EWriteError.
  auto* Persistent = dynamic_cast<TBaseObject*>(Child);
  if (!Persistent)
    throw EWriteError("Property " + std::string(PropName) + " holds an object of class " +
                      ClassNameOf(typeid(*Child)) + ", which cannot be stored");
  WriteObject(Persistent, PropName);
  return true;
}
