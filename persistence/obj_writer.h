// Writes persistent objects as object records onto a stream, through a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "persistence/base_object.h"

class TStream;

class TObjWriter {
 public:
  explicit TObjWriter(TStream& Stream, std::size_t BufSize = 4096);
  // Flushes what is still buffered; call FlushBuffer first to see write errors.
  virtual ~TObjWriter();
  TObjWriter(const TObjWriter&) = delete;
  TObjWriter& operator=(const TObjWriter&) = delete;

  void WriteSignature();
  // One object record (a single 00 for null) with Name as its object name.
  virtual void WriteObject(TBaseObject* Obj, std::string_view Name);
  void FlushBuffer();

  // Name strings and values.
  void WriteStr(std::string_view Text);
  void WriteValueType(uint8_t Code);
  void WriteInteger(int64_t Value);  // shortest form
  void WriteString(std::string_view Text);
  void WriteBoolean(bool Value);
  void WriteFloat(long double Value);
  void WriteSingle(float Value);
  void WriteDate(double Value);
  void WriteBinData(const void* Data, int32_t Size);
  void WriteListBegin() { WriteValueType(0x01); }
  void WriteListEnd() { WriteValueType(0x00); }
  void WriteListType(TListClassType ListType) { WriteInteger(ListType); }
  // The string-list block of a list object (kind and, for string lists, the lines).
  void WriteStrings(TObject* List);
  void WriteEnum(uint8_t Value, std::string_view Names);
  // An owned list wrapped in a list container.
  void WriteObjects(TObject* List, std::string_view Name);

  // The two processors of a write pass.
  bool WritePropertyData(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                         const void* Extra);
  bool WriteChild(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                  const void* Extra);

 private:
  void Write(const void* Data, std::size_t Count);

  TStream& FStream;
  std::vector<uint8_t> FBuffer;
  std::size_t FBufSize;
};
