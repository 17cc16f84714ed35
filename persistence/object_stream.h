// Objects to and from streams and files as object streams ("TPF0" and one object record).
#pragma once

#include <memory>
#include <string>

class TBaseObject;
class TStream;

// Writes "TPF0" and Obj (null gives the null record); the stream is left after the record.
void StreamWriteObject(TStream& Stream, TBaseObject* Obj);
// Reads one object stream; the stream is left right after its record, so that data following
// it can be read next. Null for the null record.
std::unique_ptr<TBaseObject> StreamReadObject(TStream& Stream);

// The whole file is one object stream. Writing builds the stream in memory first, so that a
// failure while writing the object leaves an existing file untouched.
void WriteObjectToFile(const std::string& FileName, TBaseObject* Obj);
// Any failure becomes EFOpenError "Can't open file", CR LF LF and the underlying message.
std::unique_ptr<TBaseObject> ReadObjectFromFile(const std::string& FileName);
