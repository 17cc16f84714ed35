// The engine's clipboard: text and persistent objects, through the installed service.
#include "persistence/clipboard.h"

#include "persistence/base_object.h"
#include "persistence/object_stream.h"
#include "platform/stream.h"

// Setting text empties the stored format and data, so the clipboard holds only one kind of content
// at a time, as a system clipboard does when something new is copied.
void TInProcessClipboard::SetText(const std::string& Text) {
  FText = Text;
  FFormat.clear();
  FData.clear();
}

// Storing data drops any text, so GetText then reports that no text is held.
void TInProcessClipboard::SetData(std::string_view Format, const std::vector<uint8_t>& Data) {
  FText.reset();
  FFormat = Format;
  FData = Data;
}

std::optional<std::string> TInProcessClipboard::GetText() {
  return FText;
}

std::optional<std::vector<uint8_t>> TInProcessClipboard::GetData(std::string_view Format) {
  // An empty FFormat means no data is held, either from the start or after SetText; without this
  // test, asking for an empty format would return the cleared vector instead of nothing.
  if (FFormat.empty() || FFormat != Format) return std::nullopt;
  return FData;
}

void TKLClipBoard::SetService(std::unique_ptr<TClipboardService> Service) {
  FService = std::move(Service);
}

TClipboardService& TKLClipBoard::Service() {
  // The in-process clipboard is made on first use, and made again after SetService(nullptr), so
  // callers always get a service.
  if (!FService) FService = std::make_unique<TInProcessClipboard>();
  return *FService;
}

void TKLClipBoard::SetAsText(const std::string& Text) {
  Service().SetText(Text);
}

std::string TKLClipBoard::GetAsText() {
  return Service().GetText().value_or(std::string());
}

void TKLClipBoard::SetObject(const TBaseObject& Obj) {
  TMemoryStream Stream;
  // Writing does not change the object's value; the enumeration is just not const.
  StreamWriteObject(Stream, const_cast<TBaseObject*>(&Obj));
  Service().SetData(CF_Object, Stream.Data());
}

std::unique_ptr<TBaseObject> TKLClipBoard::GetObject() {
  // A clipboard with nothing under CF_Object gives null here; only data stored in that format is
  // read back through an object stream.
  std::optional<std::vector<uint8_t>> Data = Service().GetData(CF_Object);
  if (!Data) return nullptr;
  TMemoryStream Stream(std::move(*Data));
  return StreamReadObject(Stream);
}

TKLClipBoard& Clipboard() {
  static TKLClipBoard Board;
  return Board;
}

void CopyObjToClipBoard(const TBaseObject& Obj) {
  Clipboard().SetObject(Obj);
}

std::unique_ptr<TBaseObject> PastObjFromClipBoard() {
  return Clipboard().GetObject();
}
