// Object streams on streams and files.
#include "persistence/object_stream.h"

#include "persistence/base_object.h"
#include "persistence/obj_reader.h"
#include "persistence/obj_writer.h"
#include "platform/file_replace.h"
#include "platform/stream.h"

// FlushBuffer is called explicitly because the destructor swallows errors from its own flush, so a
// failed write would otherwise go unreported.
void StreamWriteObject(TStream& Stream, TBaseObject* Obj) {
  TObjWriter Writer(Stream);
  Writer.WriteSignature();
  Writer.WriteObject(Obj, "");
  Writer.FlushBuffer();
}

std::unique_ptr<TBaseObject> StreamReadObject(TStream& Stream) {
  TObjReader Reader(Stream);
  Reader.ReadSignature();
  std::unique_ptr<TBaseObject> Obj = Reader.ReadObject();
  Reader.FinishReading();
  return Obj;
}

void WriteObjectToFile(const std::string& FileName, TBaseObject* Obj) {
  // The lambda captures only the pointer, so Obj must stay alive until ReplaceFile returns.
  ReplaceFile(FileName, [Obj](TStream& Stream) { StreamWriteObject(Stream, Obj); });
}

std::unique_ptr<TBaseObject> ReadObjectFromFile(const std::string& FileName) {
  // Failures while opening and while reading are both caught, so a malformed stream raises the
  // same EFOpenError as a missing file.
  try {
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    return StreamReadObject(File);
  } catch (const std::exception& Error) {
    throw EFOpenError(std::string("Can't open file\r\n\n") + Error.what());
  }
}
