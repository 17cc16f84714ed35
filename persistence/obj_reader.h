// Reads object records from a stream through a read-ahead buffer. Every malformed or
// truncated input ends in EReadError naming the offset; nothing is allocated beyond what the
// stream still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "persistence/base_object.h"

class TStream;
class TListContainer;

class TObjReader {
 public:
  explicit TObjReader(TStream& Stream, std::size_t BufSize = 4096);
  // Leaves the stream right after what was consumed (see FinishReading).
  virtual ~TObjReader();
  TObjReader(const TObjReader&) = delete;
  TObjReader& operator=(const TObjReader&) = delete;

  // Checks the "TPF0" signature.
  void ReadSignature();
  // An object record; null for the null record.
  std::unique_ptr<TBaseObject> ReadObject();
  // A non-null object record.
  std::unique_ptr<TBaseObject> ReadInstance();
  // Puts the stream right after the last consumed byte, not after the read-ahead buffer, so
  // that data following a record can be read next.
  void FinishReading();

  std::string ReadStr();  // a name string
  uint8_t ReadValueType();
  uint8_t PeekValueType();
  int64_t ReadInteger();     // any of the integer codes
  std::string ReadString();  // short or long string
  bool ReadBoolean();
  long double ReadFloat();
  float ReadSingle();
  double ReadDate();
  // A string-list block: a new list of the recorded kind with its lines.
  std::unique_ptr<TObject> ReadStrings();
  // The child record of a list container; returns its list.
  std::unique_ptr<TObject> ReadObjects();
  // A binary block of at most Size bytes into Data (the rest of Data is zeroed).
  void ReadBinData(void* Data, std::size_t Size);
  // A value of any code, skipped.
  void SkipValue();

  // The processor of a read pass.
  bool ReadProperty(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                    const void* Extra);

  // Offset in the stream of the next byte to read.
  int64_t Position() const { return FBufferStart + static_cast<int64_t>(FBufPos); }

 private:
  uint8_t ReadByte();
  void ReadBytes(void* Data, std::size_t Count);
  void FillBuffer();
  std::size_t CheckedLength(int64_t Length, const char* What);
  [[noreturn]] void Fail(const std::string& Message) const;
  [[noreturn]] void InvalidValue(std::string_view PropName, const char* Expected, uint8_t Code);
  // The rest of a record whose class and object names were read.
  std::unique_ptr<TBaseObject> ReadInstanceOf(std::string ClassName);
  void ReadListContainer(TListContainer& Container);
  void SkipObjectRecord();

  TStream& FStream;
  std::vector<uint8_t> FBuffer;
  std::size_t FBufPos = 0;
  std::size_t FBufEnd = 0;
  int64_t FBufferStart = 0;  // stream offset of FBuffer[0]
  int64_t FStreamSize = 0;
  bool FFinished = false;
  int FDepth = 0;
  // The name of the property or child waiting to be matched by the enumeration.
  std::string FPropName;
  std::string FChildClass;  // class of the waiting child record
  bool FMatched = false;
  bool FChildPhase = false;
  friend class TNestingGuard;
};
