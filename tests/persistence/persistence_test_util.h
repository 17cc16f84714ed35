// Helpers of the persistence tests: bytes of files and objects.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "persistence/base_object.h"
#include "persistence/object_stream.h"
#include "platform/stream.h"

// Name is a base name; the folder comes from the PELMORA_TEST_DATA macro, and ".bin" is appended.
inline std::string GoldenPath(const std::string& Name) {
  return std::string(PELMORA_TEST_DATA) + "/persistence/" + Name + ".bin";
}

inline std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  // A missing fixture throws instead of yielding empty bytes, which would read like an empty
  // stream.
  if (!File) throw std::runtime_error("missing fixture " + Path);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// Obj may be nullptr, as the golden null case passes it.
inline std::vector<uint8_t> ObjectBytes(TBaseObject* Obj) {
  TMemoryStream Stream;
  StreamWriteObject(Stream, Obj);
  return Stream.Data();
}

inline std::unique_ptr<TBaseObject> ObjectFromBytes(const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream(Bytes);
  return StreamReadObject(Stream);
}

template <class T>
T& As(const std::unique_ptr<TBaseObject>& Obj) {
  // A wrong class throws instead of dereferencing null, so a mismatch fails the test without
  // undefined behavior.
  auto* Typed = dynamic_cast<T*>(Obj.get());
  if (!Typed) throw std::runtime_error("object of an unexpected class");
  return *Typed;
}
