// Object-stream helpers for persistence tests: an object's stream bytes, reading them back,
// and the names of the properties it stores.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "persistence/object_stream.h"
#include "persistence/stream_text.h"
#include "platform/stream.h"

inline std::string StreamBytes(TBaseObject& Obj) {
  TMemoryStream Stream;
  StreamWriteObject(Stream, &Obj);
  const std::vector<uint8_t>& Data = Stream.Data();
  return {Data.begin(), Data.end()};
}

inline std::unique_ptr<TBaseObject> ReadBytes(const std::string& Bytes) {
  TMemoryStream Stream(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  return StreamReadObject(Stream);
}

// Obj written and read back as a T; null when the stream holds another class.
template <class T = TBaseObject>
std::unique_ptr<T> ReadBack(TBaseObject& Obj) {
  std::unique_ptr<TBaseObject> Read = ReadBytes(StreamBytes(Obj));
  auto* Typed = dynamic_cast<T*>(Read.get());
  if (!Typed) return nullptr;
  Read.release();
  return std::unique_ptr<T>(Typed);
}

// The names of the root object's own properties, in stream order: values first, then the
// owned objects, which follow as child records ("object <class> <name>").
inline std::vector<std::string> StoredNames(TBaseObject& Obj) {
  const std::string Text = ObjectStreamToText(StreamBytes(Obj));
  std::vector<std::string> Names;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    Start = End + 1;
    if (Line.size() < 3 || Line.compare(0, 2, "  ") != 0 || Line[2] == ' ') continue;
    if (Line.compare(2, 7, "object ") == 0) {
      Names.push_back(Line.substr(Line.rfind(' ') + 1));
      continue;
    }
    const std::size_t Eq = Line.find(" = ");
    if (Eq != std::string::npos) Names.push_back(Line.substr(2, Eq - 2));
  }
  return Names;
}
