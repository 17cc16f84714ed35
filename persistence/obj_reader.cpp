// TObjReader: object records, list containers, values, and skipping what no class claims.
#include "persistence/obj_reader.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "persistence/class_registry.h"
#include "persistence/list_container.h"
#include "persistence/value_codes.h"
#include "platform/ascii_text.h"
#include "platform/pointer_list.h"
#include "platform/stream.h"
#include "platform/string_list.h"

namespace {

// Multi-byte values are copied from the stream straight into native integers and floats, which
// reads them correctly only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

// The eight bytes hold "0x", two hex digits and the terminator; the code 10 gives "0x0A".
std::string CodeText(uint8_t Code) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "0x%02X", Code);
  return Text;
}

// Cuts Text to at most Capacity bytes without splitting a UTF-8 character.
void CutToCapacity(std::string& Text, std::size_t Capacity) {
  if (Text.size() <= Capacity) return;
  // Text[Capacity] is the first byte that would be cut off; if it is a continuation byte
  // (10xxxxxx), its character began earlier, so End walks back to that character's lead byte. For
  // "aé" (61 C3 A9) with Capacity 2, Text[2] is A9, End moves to 1 and "a" remains.
  std::size_t End = Capacity;
  while (End > 0 && (static_cast<uint8_t>(Text[End]) & 0xC0) == 0x80) --End;
  Text.resize(End);
}

// "Object_<i>" names a list item; Index gets i.
bool ParseItemName(std::string_view Name, int64_t& Index) {
  constexpr std::string_view Prefix = "Object_";
  // One to ten digits must follow the prefix, so "Object_" alone is refused and Index stays below
  // ten to the tenth power, far inside int64_t. The prefix is compared without regard to ASCII
  // case.
  if (Name.size() <= Prefix.size() || Name.size() > Prefix.size() + 10 ||
      !SameTextAscii(Name.substr(0, Prefix.size()), Prefix))
    return false;
  Index = 0;
  // Any character other than a digit, a sign included, refuses the name; leading zeros are
  // allowed, so "Object_007" gives 7.
  for (char C : Name.substr(Prefix.size())) {
    if (C < '0' || C > '9') return false;
    Index = Index * 10 + (C - '0');
  }
  return true;
}

// Forwards each property that the object enumerates to the reader, which decides whether it is the
// one the stream names next.
class TReadPass final : public TPropProcessor {
 public:
  explicit TReadPass(TObjReader& Reader) : FReader(Reader) {}
  bool operator()(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                  const void* Extra) override {
    return FReader.ReadProperty(Prop, PropName, PropType, HasData, Extra);
  }

 private:
  TObjReader& FReader;
};

}  // namespace

// Counts nesting and keeps the waiting name of the enclosing record while a nested one is read.
class TNestingGuard {
 public:
  // The enclosing record's waiting name and matching flags are taken here and given back by the
  // destructor, so a nested record read from inside ReadProperty cannot disturb them.
  explicit TNestingGuard(TObjReader& Reader)
      : FReader(Reader),
        FPropName(std::move(Reader.FPropName)),
        FMatched(Reader.FMatched),
        FChildPhase(Reader.FChildPhase) {
    if (++Reader.FDepth > MaxObjectStreamNesting) {
      // The counter is put back before Fail throws, because a constructor that throws never runs
      // its destructor.
      --Reader.FDepth;
      Reader.Fail("Invalid stream format: objects or lists nested more than " +
                  std::to_string(MaxObjectStreamNesting) + " deep");
    }
  }
  // Restoring FMatched matters: the enclosing ReadInstanceOf tests it after the enumeration, and
  // without the restore it would see the nested record's last value and could skip a value it has
  // already read.
  ~TNestingGuard() {
    --FReader.FDepth;
    FReader.FPropName = std::move(FPropName);
    FReader.FMatched = FMatched;
    FReader.FChildPhase = FChildPhase;
  }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;

 private:
  TObjReader& FReader;
  std::string FPropName;
  bool FMatched;
  bool FChildPhase;
};

// FBufferStart is the stream offset that buffer byte 0 will have; FStreamSize bounds every length
// read later in CheckedLength.
TObjReader::TObjReader(TStream& Stream, std::size_t BufSize) : FStream(Stream), FBuffer(BufSize) {
  FBufferStart = FStream.GetPosition();
  FStreamSize = FStream.GetSize();
}

TObjReader::~TObjReader() {
  try {
    // The reader fills its buffer ahead of what it has consumed, so finishing moves the stream
    // back to just after the last byte actually used.
    FinishReading();
  } catch (...) {
    // Destructors do not throw; the stream position is then undefined.
  }
}

void TObjReader::FinishReading() {
  // Runs only once, whether called directly or from the destructor.
  if (FFinished) return;
  FFinished = true;
  FStream.SetPosition(Position());
}

void TObjReader::Fail(const std::string& Message) const {
  throw EReadError(Message + " (offset " + std::to_string(Position()) + ")");
}

void TObjReader::InvalidValue(std::string_view PropName, const char* Expected, uint8_t Code) {
  Fail("Invalid property value: property \"" + std::string(PropName) + "\" expects " + Expected +
       ", found value code " + CodeText(Code));
}

void TObjReader::FillBuffer() {
  // Refills happen only when every buffered byte is used, so the start moves forward by the whole
  // previous fill. A read that returns no bytes means the data ended early.
  FBufferStart += static_cast<int64_t>(FBufEnd);
  FBufPos = 0;
  FBufEnd = FStream.Read(FBuffer.data(), FBuffer.size());
  if (FBufEnd == 0) Fail("Stream read error: the data ends in the middle of an object");
}

uint8_t TObjReader::ReadByte() {
  if (FBufPos == FBufEnd) FillBuffer();
  return FBuffer[FBufPos++];
}

void TObjReader::ReadBytes(void* Data, std::size_t Count) {
  // A null Data skips Count bytes without copying them; large counts are read through as many
  // refills as needed.
  auto* Out = static_cast<uint8_t*>(Data);
  while (Count > 0) {
    if (FBufPos == FBufEnd) FillBuffer();
    std::size_t Chunk = std::min(Count, FBufEnd - FBufPos);
    if (Out) {
      std::memcpy(Out, FBuffer.data() + FBufPos, Chunk);
      Out += Chunk;
    }
    FBufPos += Chunk;
    Count -= Chunk;
  }
}

std::size_t TObjReader::CheckedLength(int64_t Length, const char* What) {
  if (Length < 0) Fail(std::string("Invalid stream format: negative length of a ") + What);
  // The length is checked against the bytes still left, so a corrupt length fails before any
  // allocation: a length of 1,000,000 with 20 bytes left fails here instead of making a megabyte
  // string.
  if (Length > FStreamSize - Position())
    Fail(std::string("Stream read error: a ") + What + " of " + std::to_string(Length) +
         " bytes runs past the end of the data");
  return static_cast<std::size_t>(Length);
}

void TObjReader::ReadSignature() {
  char Signature[4];
  std::size_t Got = 0;
  // Any read error, a stream shorter than four bytes included, turns into the single message about
  // a missing object stream.
  try {
    ReadBytes(Signature, sizeof Signature);
    Got = sizeof Signature;
  } catch (const EReadError&) {
  }
  if (Got != sizeof Signature ||
      std::memcmp(Signature, ObjectStreamSignature, sizeof Signature) != 0)
    throw EReadError("Invalid stream format: the data does not begin with an object stream");
}

uint8_t TObjReader::ReadValueType() {
  return ReadByte();
}

uint8_t TObjReader::PeekValueType() {
  // Fills the buffer if needed but leaves the byte unconsumed, so the next ReadByte returns the
  // same code.
  if (FBufPos == FBufEnd) FillBuffer();
  return FBuffer[FBufPos];
}

std::string TObjReader::ReadStr() {
  // One length byte covers 0 to 254; the byte 0xFF announces a 32-bit length after it, so FF 2C 01
  // 00 00 gives a 300-byte name. A negative 32-bit length fails in CheckedLength.
  int64_t Length = ReadByte();
  if (Length == 0xFF) {
    int32_t Long;
    ReadBytes(&Long, sizeof Long);
    Length = Long;
  }
  std::string Text(CheckedLength(Length, "name"), '\0');
  ReadBytes(Text.data(), Text.size());
  return Text;
}

int64_t TObjReader::ReadInteger() {
  uint8_t Code = ReadValueType();
  // The payload after the code is sign-extended into int64_t; vaInt8 with the byte FF gives -1.
  switch (Code) {
    case vaInt8: {
      int8_t V;
      ReadBytes(&V, 1);
      return V;
    }
    case vaInt16: {
      int16_t V;
      ReadBytes(&V, 2);
      return V;
    }
    case vaInt32: {
      int32_t V;
      ReadBytes(&V, 4);
      return V;
    }
    case vaInt64: {
      int64_t V;
      ReadBytes(&V, 8);
      return V;
    }
    // ReadByte has just consumed the code from the buffer, so stepping back one byte stays inside
    // it and the error offset points at the code.
    default:
      --FBufPos;  // Fail reports the offset of the code
      Fail("Invalid property value: expected an integer, found value code " + CodeText(Code));
  }
}

std::string TObjReader::ReadString() {
  uint8_t Code = ReadValueType();
  int64_t Length;
  if (Code == vaString) {
    // A vaString length is one byte, so such strings hold at most 255 bytes; longer ones use the
    // 32-bit length of vaLString.
    Length = ReadByte();
  } else if (Code == vaLString) {
    int32_t Long;
    ReadBytes(&Long, sizeof Long);
    Length = Long;
  } else {
    --FBufPos;
    Fail("Invalid property value: expected a string, found value code " + CodeText(Code));
  }
  std::string Text(CheckedLength(Length, "string"), '\0');
  ReadBytes(Text.data(), Text.size());
  return Text;
}

bool TObjReader::ReadBoolean() {
  uint8_t Code = ReadValueType();
  if (Code == vaTrue) return true;
  if (Code == vaFalse) return false;
  --FBufPos;
  Fail("Invalid property value: expected a Boolean, found value code " + CodeText(Code));
}

long double TObjReader::ReadFloat() {
  uint8_t Code = ReadValueType();
  if (Code != vaExtended) {
    --FBufPos;
    Fail("Invalid property value: expected a floating-point number, found value code " +
         CodeText(Code));
  }
  // Value is zeroed before ten bytes are copied into its low end, so any bytes of a wider long
  // double beyond them stay zero.
  long double Value = 0;
  ReadBytes(&Value, 10);
  return Value;
}

float TObjReader::ReadSingle() {
  uint8_t Code = ReadValueType();
  if (Code != vaSingle) {
    --FBufPos;
    Fail("Invalid property value: expected a single-precision number, found value code " +
         CodeText(Code));
  }
  float Value;
  ReadBytes(&Value, sizeof Value);
  return Value;
}

double TObjReader::ReadDate() {
  uint8_t Code = ReadValueType();
  if (Code != vaDate) {
    --FBufPos;
    Fail("Invalid property value: expected a date-time, found value code " + CodeText(Code));
  }
  double Value;
  ReadBytes(&Value, sizeof Value);
  return Value;
}

void TObjReader::ReadBinData(void* Data, std::size_t Size) {
  uint8_t Code = ReadValueType();
  if (Code != vaBinary) {
    --FBufPos;
    Fail("Invalid property value: expected a binary block, found value code " + CodeText(Code));
  }
  int32_t Count;
  ReadBytes(&Count, sizeof Count);
  std::size_t Length = CheckedLength(Count, "binary block");
  // A block longer than the property fails; a shorter one leaves the rest zero, because the whole
  // property is cleared first: a 3-byte block into an 8-byte property leaves bytes 3 to 7 zero.
  if (Length > Size)
    Fail("Invalid property value: a binary block of " + std::to_string(Length) +
         " bytes for a property of " + std::to_string(Size));
  std::memset(Data, 0, Size);
  ReadBytes(Data, Length);
}

void TObjReader::SkipValue() {
  uint8_t Code = ReadValueType();
  switch (Code) {
    case vaList: {
      // Skipping a list goes under the nesting guard, so lists nested past the limit fail instead
      // of exhausting the stack through recursion.
      TNestingGuard Nesting(*this);
      while (PeekValueType() != vaNull) SkipValue();
      ReadByte();
      return;
    }
    case vaInt8:
      return ReadBytes(nullptr, 1);
    case vaInt16:
      return ReadBytes(nullptr, 2);
    case vaInt32:
    case vaSingle:
      return ReadBytes(nullptr, 4);
    case vaExtended:
      return ReadBytes(nullptr, 10);
    case vaDate:
    case vaInt64:
      return ReadBytes(nullptr, 8);
    case vaString:
      return ReadBytes(nullptr, CheckedLength(ReadByte(), "string"));
    case vaFalse:
    case vaTrue:
      return;
    case vaBinary:
    case vaLString: {
      int32_t Length;
      ReadBytes(&Length, sizeof Length);
      return ReadBytes(nullptr,
                       CheckedLength(Length, Code == vaBinary ? "binary block" : "string"));
    }
    default:
      --FBufPos;
      Fail("Invalid stream format: unknown value code " + CodeText(Code));
  }
}

void TObjReader::SkipObjectRecord() {
  // A record is a run of name and value pairs ended by vaNull, then a run of child records, each a
  // class name, an object name and a record, ended by vaNull; skipping follows that layout without
  // creating anything.
  TNestingGuard Nesting(*this);
  while (PeekValueType() != vaNull) {
    ReadStr();
    SkipValue();
  }
  ReadByte();
  while (PeekValueType() != vaNull) {
    ReadStr();
    ReadStr();
    SkipObjectRecord();
  }
  ReadByte();
}

std::unique_ptr<TBaseObject> TObjReader::ReadObject() {
  // A vaNull where a record would start stands for no object.
  if (PeekValueType() == vaNull) {
    ReadByte();
    return nullptr;
  }
  return ReadInstance();
}

std::unique_ptr<TBaseObject> TObjReader::ReadInstance() {
  std::string ClassName = ReadStr();
  ReadStr();  // the object name is not used
  return ReadInstanceOf(ClassName);
}

std::unique_ptr<TBaseObject> TObjReader::ReadInstanceOf(std::string ClassName) {
  // The object comes from the registry by class name, so an unregistered class fails here. List
  // containers take their own path because their lines and items are not read through property
  // enumeration.
  TNestingGuard Nesting(*this);
  std::unique_ptr<TBaseObject> Obj = TClassRegistry::Instance().CreateObject(ClassName);
  if (auto* Container = dynamic_cast<TListContainer*>(Obj.get())) {
    ReadListContainer(*Container);
    return Obj;
  }
  Obj->BeforeLoad(*this);
  TReadPass Pass(*this);
  while (PeekValueType() != vaNull) {
    // Each name in the stream runs a whole enumeration of the object's properties; the property
    // whose name matches reads the value, and a value that no property claims is skipped.
    FPropName = ReadStr();
    FMatched = false;
    FChildPhase = false;
    Obj->EnumrateProperties(Pass, emRead);
    if (!FMatched) SkipValue();
  }
  ReadByte();
  while (PeekValueType() != vaNull) {
    // The child's class name is kept in FChildClass, so that the matching object property can
    // create the child from it.
    FChildClass = ReadStr();
    FPropName = ReadStr();
    FMatched = false;
    FChildPhase = true;
    Obj->EnumrateProperties(Pass, emRead);
    if (!FMatched) SkipObjectRecord();
  }
  ReadByte();
  // AfterLoad runs only once both the values and the children have been read.
  Obj->AfterLoad(*this);
  return Obj;
}

std::unique_ptr<TObject> TObjReader::ReadStrings() {
  uint8_t Code = ReadValueType();
  if (Code != vaList) {
    --FBufPos;
    Fail("Invalid property value: expected a string list, found value code " + CodeText(Code));
  }
  // The kind decides which list is made; kinds without lines, such as lcList, or kinds CreateList
  // refuses, still have their strings read, but the strings are dropped.
  int64_t Kind = ReadInteger();
  if (Kind < lcStoredStrList || Kind > lcUnknown)
    Fail("Invalid property value: unknown kind of list " + std::to_string(Kind));
  std::unique_ptr<TObject> List = CreateList(static_cast<TListClassType>(Kind));
  TStringList* Lines = LinesOf(List.get());
  while (PeekValueType() != vaNull) {
    std::string Line = ReadString();
    if (Lines) Lines->InsertObject(Lines->GetCount(), Line, nullptr);
  }
  ReadByte();
  return List;
}

std::unique_ptr<TObject> TObjReader::ReadObjects() {
  std::string ClassName = ReadStr();
  ReadStr();
  // Lists travel only inside a TListContainer record; the record is read and the list it adopted
  // is handed back.
  if (!SameTextAscii(ClassName, "TListContainer"))
    Fail("Invalid property value: a list is stored as TListContainer, not " + ClassName);
  std::unique_ptr<TBaseObject> Obj = ReadInstanceOf(ClassName);
  return static_cast<TListContainer&>(*Obj).ExtractList();
}

void TObjReader::ReadListContainer(TListContainer& Container) {
  Container.BeforeLoad(*this);
  bool HaveStrings = false;
  // Properties may come in any order: all checks against ListType and ListCount wait until the
  // closing vaNull.
  while (PeekValueType() != vaNull) {
    std::string Name = ReadStr();
    if (SameTextAscii(Name, "ListType")) {
      int64_t Kind = ReadInteger();
      if (Kind < lcStoredStrList || Kind > lcUnknown)
        Fail("Invalid property value: unknown kind of list " + std::to_string(Kind));
      Container.SetListType(static_cast<TListClassType>(Kind));
    } else if (SameTextAscii(Name, "ListCount")) {
      int64_t Count = ReadInteger();
      if (Count < 0 || Count > std::numeric_limits<int32_t>::max())
        Fail("Invalid property value: a list of " + std::to_string(Count) + " items");
      Container.SetListCount(static_cast<int32_t>(Count));
    } else if (SameTextAscii(Name, "Strings")) {
      Container.AdoptList(ReadStrings());
      HaveStrings = true;
    } else {
      SkipValue();
    }
  }
  ReadByte();
  // Without a Strings property the container gets an empty list of its declared kind, which is
  // null for lcUserDefine and lcUnknown.
  if (!HaveStrings) Container.AdoptList(CreateList(Container.GetListType()));
  TObject* List = Container.GetList();
  // The list that Strings carried must be of the declared kind; a container declaring
  // lcKLStringList whose lines were stored as lcStringList fails here.
  if (List && GetListClassType(List) != Container.GetListType())
    Fail("Invalid stream format: a list container of kind " +
         std::to_string(Container.GetListType()) + " holds lines of kind " +
         std::to_string(GetListClassType(List)));
  TStringList* Lines = LinesOf(List);
  auto* Pointers = dynamic_cast<TList*>(List);
  // Null entries of a pointer list take no bytes; bound the list by the data all the same.
  if (Pointers && Container.GetListCount() > FStreamSize - Position())
    Fail("Invalid stream format: a list of " + std::to_string(Container.GetListCount()) +
         " items runs past the end of the data");
  // For string lists each item belongs to a line, so the line count must equal ListCount exactly.
  if (Lines && Lines->GetCount() != Container.GetListCount())
    Fail("Invalid stream format: a list of " + std::to_string(Container.GetListCount()) +
         " items holds " + std::to_string(Lines->GetCount()) + " lines");

  while (PeekValueType() != vaNull) {
    std::string ClassName = ReadStr();
    std::string Name = ReadStr();
    int64_t Index;
    // Child records with other names are skipped, not refused.
    if (!ParseItemName(Name, Index)) {
      SkipObjectRecord();
      continue;
    }
    // Since ListCount is at most INT32_MAX, an index that passes this test fits in int.
    if (Index >= Container.GetListCount())
      Fail("Invalid stream format: " + Name + " lies outside a list of " +
           std::to_string(Container.GetListCount()) + " items");
    int I = static_cast<int>(Index);
    if (Lines) {
      // Only the owning lists can hold objects read from a stream.
      if (GetListClassType(List) == lcStringList)
        Fail("Invalid stream format: a plain string list cannot own the object " + Name);
      // A second record for the same line would lose the first object, so it fails.
      if (Lines->GetObject(I)) Fail("Invalid stream format: " + Name + " appears twice");
      // The line takes ownership of the object read; plain lcStringList lists were refused above
      // because they do not own what they hold.
      Lines->SetObject(I, ReadInstanceOf(ClassName).release());
    } else if (Pointers) {
      // Each item goes to its own index, so that null entries before it keep their places.
      std::unique_ptr<TObject> Item = ReadInstanceOf(ClassName);
      while (Pointers->GetCount() <= I) Pointers->Add(nullptr);
      // Reading Object_5 into an empty pointer list first adds six null entries and then puts the
      // item at index 5; a second record for the same index fails.
      if (Pointers->GetItem(I)) Fail("Invalid stream format: " + Name + " appears twice");
      Pointers->SetItem(I, std::move(Item));
    } else {
      Fail("Invalid stream format: a list of kind " + std::to_string(Container.GetListType()) +
           " cannot hold the object " + Name);
    }
  }
  // After the items, trailing null entries bring a pointer list up to ListCount: ListCount 4 with
  // only Object_1 leaves entries 0, 2 and 3 null.
  ReadByte();
  while (Pointers && Pointers->GetCount() < Container.GetListCount()) Pointers->Add(nullptr);
  Container.AfterLoad(*this);
}

bool TObjReader::ReadProperty(void* Prop, std::string_view PropName, TPropType PropType,
                              bool /*HasData*/, const void* Extra) {
  // Names are compared without regard to ASCII case; once a property has matched, the rest are
  // passed over, so a value is read at most once. The result is true for properties passed over
  // and false once the value is read.
  if (FMatched || !SameTextAscii(PropName, FPropName)) return true;
  bool IsChildKind = PropType == ptObject || PropType == ptObjects;
  // A child record only matches an object property, a value only a plain one.
  if (IsChildKind != FChildPhase) return true;
  FMatched = true;

  if (FChildPhase) {
    auto* Slot = static_cast<TObjectSlot*>(Prop);
    if (PropType == ptObject) {
      // The slot gets a new object built from FChildClass; a slot that cannot take one, such as a
      // borrowed list, fails the read.
      Slot->Reset(ReadInstanceOf(FChildClass));
    } else {
      // A list property is only accepted from a TListContainer record, whose adopted list is
      // extracted into the slot.
      if (!SameTextAscii(FChildClass, "TListContainer"))
        Fail("Invalid property value: the list \"" + std::string(PropName) +
             "\" is stored as class " + FChildClass + " instead of TListContainer");
      std::unique_ptr<TBaseObject> Container = ReadInstanceOf(FChildClass);
      Slot->Reset(static_cast<TListContainer&>(*Container).ExtractList());
    }
    return false;
  }

  auto ReadInRange = [&](int64_t Min, int64_t Max) {
    // The code is checked before reading so the error names the property, and the offset is taken
    // first so a range error points at the value code; 300 for a ptByte property fails here.
    int64_t Position0 = Position();
    uint8_t Code = PeekValueType();
    if (Code != vaInt8 && Code != vaInt16 && Code != vaInt32 && Code != vaInt64)
      InvalidValue(PropName, "an integer", Code);
    int64_t Value = ReadInteger();
    if (Value < Min || Value > Max)
      throw EReadError("Invalid property value: " + std::to_string(Value) +
                       " is out of range for property \"" + std::string(PropName) + "\" (offset " +
                       std::to_string(Position0) + ")");
    return Value;
  };
  auto Expect = [&](std::initializer_list<uint8_t> Codes, const char* What) {
    // The code is only peeked, so a wrong code fails with the property's name and with the offset
    // of the code itself.
    uint8_t Code = PeekValueType();
    for (uint8_t C : Codes)
      if (C == Code) return;
    InvalidValue(PropName, What, Code);
  };

  switch (PropType) {
    case ptString:
      Expect({vaString, vaLString}, "a string");
      *static_cast<std::string*>(Prop) = ReadString();
      break;
    // Unlike ptString, which replaces the text, ptPChar appends what is read to the text already
    // there.
    case ptPChar:
      Expect({vaString, vaLString}, "a string");
      *static_cast<std::string*>(Prop) += ReadString();
      break;
    case ptShortStr: {
      Expect({vaString, vaLString}, "a string");
      auto* Short = static_cast<TShortStr*>(Prop);
      Short->Text = ReadString();
      // The text is cut to the short string's capacity on a character boundary instead of failing.
      CutToCapacity(Short->Text, Short->Capacity);
      break;
    }
    case ptEnum: {
      Expect({vaString, vaLString}, "an enumeration name");
      std::string Name = ReadString();
      // Extra points at the comma-separated value names, and the index of the exact,
      // case-sensitive match is stored as a byte: with "Left,Center,Right", the name "Right" gives
      // 2. For the last name the npos count takes the rest of the text.
      std::string_view Names = *static_cast<const std::string_view*>(Extra);
      std::size_t Start = 0;
      for (int Index = 0;; ++Index) {
        std::size_t Comma = Names.find(',', Start);
        std::string_view Candidate =
            Names.substr(Start, Comma == std::string_view::npos ? Comma : Comma - Start);
        if (Candidate == Name) {
          *static_cast<uint8_t*>(Prop) = static_cast<uint8_t>(Index);
          break;
        }
        if (Comma == std::string_view::npos)
          Fail("Invalid property value: \"" + Name + "\" is not a value of property \"" +
               std::string(PropName) + "\"");
        Start = Comma + 1;
      }
      break;
    }
    case ptShortint:
      *static_cast<int8_t*>(Prop) = static_cast<int8_t>(ReadInRange(INT8_MIN, INT8_MAX));
      break;
    case ptSmallInt:
      *static_cast<int16_t*>(Prop) = static_cast<int16_t>(ReadInRange(INT16_MIN, INT16_MAX));
      break;
    case ptInteger:
    case ptLongint:
      *static_cast<int32_t*>(Prop) = static_cast<int32_t>(ReadInRange(INT32_MIN, INT32_MAX));
      break;
    case ptByte:
      *static_cast<uint8_t*>(Prop) = static_cast<uint8_t>(ReadInRange(0, UINT8_MAX));
      break;
    case ptWord:
      *static_cast<uint16_t*>(Prop) = static_cast<uint16_t>(ReadInRange(0, UINT16_MAX));
      break;
    case ptCardinal:
      *static_cast<uint32_t*>(Prop) = static_cast<uint32_t>(ReadInRange(0, UINT32_MAX));
      break;
    case ptBoolean:
      Expect({vaFalse, vaTrue}, "a Boolean");
      *static_cast<bool*>(Prop) = ReadBoolean();
      break;
    case ptByteBool:
      Expect({vaFalse, vaTrue}, "a Boolean");
      *static_cast<uint8_t*>(Prop) = ReadBoolean() ? UINT8_MAX : 0;
      break;
    case ptWordBool:
      Expect({vaFalse, vaTrue}, "a Boolean");
      *static_cast<uint16_t*>(Prop) = ReadBoolean() ? UINT16_MAX : 0;
      break;
    case ptLongBool:
      Expect({vaFalse, vaTrue}, "a Boolean");
      *static_cast<uint32_t*>(Prop) = ReadBoolean() ? UINT32_MAX : 0;
      break;
    case ptChar: {
      Expect({vaString, vaLString}, "one character");
      std::string Text = ReadString();
      // The string must be exactly one byte; an empty string fails too.
      if (Text.size() != 1)
        Fail("Invalid property value: property \"" + std::string(PropName) +
             "\" expects one character, found " + std::to_string(Text.size()));
      *static_cast<char*>(Prop) = Text[0];
      break;
    }
    case ptReal:
    case ptDouble: {
      Expect({vaExtended}, "a floating-point number");
      long double Value = ReadFloat();
      // Out of the double's range is infinity, as the hardware would round it.
      if (std::isfinite(Value) && std::fabs(Value) > std::numeric_limits<double>::max())
        Value = std::copysign(std::numeric_limits<double>::infinity(), Value);
      *static_cast<double*>(Prop) = static_cast<double>(Value);
      break;
    }
    case ptExtended:
      Expect({vaExtended}, "a floating-point number");
      *static_cast<long double*>(Prop) = ReadFloat();
      break;
    case ptSingle:
      Expect({vaSingle}, "a single-precision number");
      *static_cast<float*>(Prop) = ReadSingle();
      break;
    case ptDate:
    case ptTime:
    case ptDateTime:
      Expect({vaDate}, "a date-time");
      *static_cast<double*>(Prop) = ReadDate();
      break;
    case ptStrings:
      Expect({vaList}, "a string list");
      // A string list replaces whatever list the slot held.
      static_cast<TObjectSlot*>(Prop)->Reset(ReadStrings());
      break;
    case ptUnknown:
      // The name matched, but the value is skipped.
      SkipValue();
      break;
    case ptComponent:
    case ptColllection:
      Fail("Invalid property value: property \"" + std::string(PropName) +
           "\" is of a kind that cannot be read");
    // These kinds travel as binary blocks, at most PropDataSize[PropType] bytes long.
    default:  // ptPString_, ptComp, the sets, ptSet
      Expect({vaBinary}, "a binary block");
      ReadBinData(Prop, PropDataSize[PropType]);
      break;
  }
  return false;
}
