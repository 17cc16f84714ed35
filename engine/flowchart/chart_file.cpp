// Reading and writing the chart file: the checked primitives, the object and connection
// records, and the chart as a whole (layout in chart_file.h).
#include "engine/flowchart/chart_file.h"

#include <vector>

#include "engine/datasets/base_dataset.h"
#include "engine/flowchart/fc_connection.h"
#include "engine/flowchart/fc_object.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/job.h"
#include "persistence/object_stream.h"
#include "platform/file_replace.h"
#include "platform/stream.h"
#include "platform/unicode.h"

// ---- primitives ---------------------------------------------------------------------------

void TChartWriter::U8(uint8_t Value) {
  // The wider writers below put the low byte first, so the file is little-endian whatever the
  // host's byte order; this one writes its byte as is.
  FStream.WriteBuffer(&Value, 1);
}

void TChartWriter::U16(uint16_t Value) {
  // 0x1234 goes out as 34 12, the order in which TChartReader::U16 puts it back together (Bytes[0]
  // | Bytes[1] << 8).
  const uint8_t Bytes[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  FStream.WriteBuffer(Bytes, 2);
}

void TChartWriter::U32(uint32_t Value) {
  // 0x11223344 goes out as 44 33 22 11; I32 and every colour pass through here.
  const uint8_t Bytes[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                            static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  FStream.WriteBuffer(Bytes, 4);
}

void TChartWriter::ShortStr(std::string_view Text) {
  // Size is never above ChartShortStrMax, so the u16 cast below keeps every bit. Only those Size
  // bytes are written, so the stored count and the bytes that follow it always agree.
  const std::size_t Size = Utf8FitBytes(Text, ChartShortStrMax);
  U16(static_cast<uint16_t>(Size));
  FStream.WriteBuffer(Text.data(), Size);
}

void TChartWriter::Font(const TFcFont& Font, const std::string& ChartFontName) {
  // The order is the font block's layout and must match TChartReader::Font and FontFields: i16
  // Height, u32 Color, then Pitch, Style and Charset, nine fixed bytes in all before the name.
  I16(Font.Height);
  U32(Font.Color);
  U8(Font.Pitch);
  U8(Font.Style);
  U8(Font.Charset);
  // A font named like the chart's own font stores an empty name, so the chart font's name is not
  // repeated in every record.
  ShortStr(Font.Name == ChartFontName ? std::string_view() : std::string_view(Font.Name));
}

void TChartWriter::Object(TBaseObject* Obj) {
  StreamWriteObject(FStream, Obj);
}

uint8_t TChartReader::U8() {
  uint8_t Value;
  FStream.ReadBuffer(&Value, 1);
  return Value;
}

uint16_t TChartReader::U16() {
  uint8_t Bytes[2];
  FStream.ReadBuffer(Bytes, 2);
  // The bytes are promoted to int before the shift and OR, so Bytes[1] << 8 cannot lose bits; 34
  // 12 reads back as 0x1234.
  return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8);
}

uint32_t TChartReader::U32() {
  uint8_t Bytes[4];
  FStream.ReadBuffer(Bytes, 4);
  // Each byte is widened to uint32_t before it is shifted, so Bytes[3] << 24 is done unsigned.
  // With plain int promotion, a top byte of 0x80 or more would shift into the sign bit.
  return static_cast<uint32_t>(Bytes[0]) | static_cast<uint32_t>(Bytes[1]) << 8 |
         static_cast<uint32_t>(Bytes[2]) << 16 | static_cast<uint32_t>(Bytes[3]) << 24;
}

// Count is the number of valid values. Enum(3, "font pitch") accepts 0 to 2; a byte 3 throws
// "Invalid font pitch 3 in the chart file". Nothing is returned before the check, so callers cast
// only values in range.
uint8_t TChartReader::Enum(uint8_t Count, const char* Field) {
  const uint8_t Value = U8();
  if (Value >= Count)
    throw EReadError(std::string("Invalid ") + Field + " " + std::to_string(Value) +
                     " in the chart file");
  return Value;
}

std::string TChartReader::ShortStr() {
  // The u16 length sizes the string before its bytes are read; a length of 0 gives an empty
  // string.
  std::string Text(U16(), '\0');
  FStream.ReadBuffer(Text.data(), Text.size());
  return Text;
}

TFcFont TChartReader::Font(const TFcFont& Current) {
  // Starting from Current keeps the item's other font settings, and its name when the block's name
  // is empty.
  TFcFont Result = Current;
  Result.Height = I16();
  Result.Color = U32();
  // Pitch allows three values and Style 16, the combinations of four style bits; Charset is taken
  // unchecked.
  Result.Pitch = Enum(3, "font pitch");
  Result.Style = Enum(16, "font style");
  Result.Charset = U8();
  std::string Name = ShortStr();
  if (!Name.empty()) Result.Name = std::move(Name);
  // The platform's size of a font height at 96 dots per inch.
  Result.Size = -MulDiv(Result.Height, 72, 96);
  // Result.Size was set from Height above: Height -16 gives -MulDiv(-16, 72, 96) = 12.
  return Result;
}

std::unique_ptr<TBaseObject> TChartReader::Object() {
  // A lone 00 byte is null. Any other first byte belongs to the object stream, so the position
  // steps back one byte and StreamReadObject reads the stream from its own start.
  if (U8() == 0) return nullptr;
  FStream.Seek(-1, soCurrent);
  return StreamReadObject(FStream);
}

// ---- objects ------------------------------------------------------------------------------

void TXFFcObject::Save(TStream& Stream) const {
  TChartWriter W(Stream);
  // The check comes before any byte is written, so a union too large for the u16 count puts
  // nothing of this record in the stream.
  if (FUnion.size() > UINT16_MAX) throw EWriteError("Too many union members");
  // The order of these writes is the layout of the 41 fixed bytes, from Left at offset 0 to
  // DataSetObjType at 40. It must match Load and ObjectFields; moving one write shifts every later
  // offset.
  W.I32(FLeft);
  W.I32(FTop);
  W.U16(FWidth);
  W.U16(FHeight);
  W.U16(FEdge);
  W.U16(FBorder);
  W.U8(FHorzTextPos);
  W.U8(FVertTextPos);
  W.U8(FHorzImagePos);
  W.U8(FVertImagePos);
  W.U32(static_cast<uint32_t>(FBkColor));
  W.U32(static_cast<uint32_t>(FShapeColor));
  W.I32(FTag);
  W.U16(static_cast<uint16_t>(FUnion.size()));
  W.I16(FImageIndex);
  W.U8(FShapeType);
  W.U8(FShapeWidth);
  // This byte decides whether a font block follows; Save and Load test the same condition so that
  // the reader stays in step.
  W.U8(GetParentFont() ? 1 : 0);
  W.U8(FTransparent ? 1 : 0);
  W.U8(FDataSetObjType);
  for (const uint16_t Position : FUnion) W.U16(Position);
  if (!GetParentFont()) W.Font(GetFont(), GetChart().GetFont().Name);
  W.ShortStr(GetText());
  W.ShortStr(FCustomData);
  // A null dataset is written as the null object stream, so the record always ends with a stream.
  W.Object(FDataSet.get());
}

void TXFFcObject::Load(TStream& Stream) {
  TChartReader R(Stream);
  const int32_t Left = R.I32();
  const int32_t Top = R.I32();
  const uint16_t Width = R.U16();
  const uint16_t Height = R.U16();
  // The size is read before SetBounds, so position and size are applied in one call.
  SetBounds(Left, Top, Width, Height);
  SetEdge(R.U16());
  SetBorder(R.U16());
  // Enum range-checks each byte before the cast, so no out-of-range value reaches the enumeration
  // setters.
  SetHorzTextPos(static_cast<TXFFcHorzPos>(R.Enum(FcHorzPosCount, "text position")));
  SetVertTextPos(static_cast<TXFFcVertPos>(R.Enum(FcVertPosCount, "text position")));
  SetHorzImagePos(static_cast<TXFFcHorzPos>(R.Enum(FcHorzPosCount, "image position")));
  SetVertImagePos(static_cast<TXFFcVertPos>(R.Enum(FcVertPosCount, "image position")));
  SetBkColor(R.U32());
  SetShapeColor(R.U32());
  SetTag(R.I32());
  // The count is kept aside; the positions it counts come only after the rest of the fixed part.
  const uint16_t UnionCount = R.U16();
  SetImageIndex(R.I16());
  SetShapeType(static_cast<TXFFcShapeType>(R.Enum(FcShapeTypeCount, "shape type")));
  SetShapeWidth(R.U8());
  const bool ParentFont = R.Bool("ParentFont");
  SetTransparent(R.Bool("Transparent"));
  SetDataSetObjType(static_cast<TDataSetObjType>(R.Enum(DataSetObjTypeCount, "dataset kind")));
  // The positions are read into a local vector and moved in only after all of them were read, so
  // an exception part way through leaves FUnion as it was. They are not range-checked here,
  // because a position may name an object loaded later; LoadItems checks them.
  std::vector<uint16_t> Union(UnionCount);
  for (uint16_t& Position : Union) Position = R.U16();
  FUnion = std::move(Union);
  if (!ParentFont) LoadFont(R.Font(GetFont()));
  SetText(R.ShortStr());
  SetCustomData(R.ShortStr());
  std::unique_ptr<TBaseObject> Read = R.Object();
  // A stream holding another class throws with that class's name. Read still owns the object, so
  // it is freed as the exception leaves.
  if (Read && !dynamic_cast<TXFBaseDataSet*>(Read.get()))
    throw EReadError("The chart file holds a " + Read->ClassName() + " where a dataset belongs");
  // release passes ownership to the shared_ptr. When no dataset was stored, Read is null and
  // SetDataSet receives a null pointer.
  SetDataSet(std::shared_ptr<TXFBaseDataSet>(static_cast<TXFBaseDataSet*>(Read.release())));
}

// ---- connections --------------------------------------------------------------------------

namespace {

void WriteArrow(TChartWriter& W, const TXFFcConnectionArrow& Arrow) {
  // Seven bytes per marker, in the order that ReadArrow and ConnectionFields expect (bytes 14-20
  // for the source marker, 21-27 for the destination).
  W.U8(Arrow.GetArrowType());
  W.U8(Arrow.GetWidth());
  W.U8(Arrow.GetHeight());
  W.U32(Arrow.GetColor());
}

void ReadArrow(TChartReader& R, TXFFcConnectionArrow& Arrow) {
  // Only the type is checked; width, height and colour are taken as read.
  Arrow.SetArrowType(static_cast<TXFFcaType>(R.Enum(FcaTypeCount, "marker type")));
  Arrow.SetWidth(R.U8());
  Arrow.SetHeight(R.U8());
  Arrow.SetColor(R.U32());
}

// An end is stored as the object's z-order, which EndObject turns back into an object through
// GetChart().GetObject; a null end is -1.
int16_t EndPosition(const TXFFcObject* Object) {
  if (!Object) return -1;
  const int Z = Object->GetZOrder();
  // The field is a signed 16-bit one: without this check a z-order of 40000 would be stored as
  // -25536.
  if (Z > INT16_MAX) throw EWriteError("A line ends on an object beyond position 32767");
  return static_cast<int16_t>(Z);
}

TXFFcObject* EndObject(const TXFCustomFlowChart& Chart, int16_t Position) {
  // Only -1 means no end. Objects are loaded before connections, so any other position must name
  // an object that already exists.
  if (Position == -1) return nullptr;
  TXFFcObject* Object = Chart.GetObject(Position);
  if (!Object)
    throw EReadError("A line of the chart file ends on object " + std::to_string(Position) +
                     ", which does not exist");
  return Object;
}

}  // namespace

void TXFFcConnection::Save(TStream& Stream) const {
  TChartWriter W(Stream);
  // The check precedes all writes, so too many bend points put nothing of this record in the
  // stream.
  if (FPoints.size() > UINT16_MAX) throw EWriteError("Too many bend points");
  W.I16(EndPosition(FObjectSource));
  W.I16(EndPosition(FObjectDest));
  W.U16(static_cast<uint16_t>(FPoints.size()));
  W.U32(FColor);
  // The low four bits hold PointSource and the high four the pen style: PointSource 3 with pen
  // style 2 (psDot) gives 0x23.
  W.U8(static_cast<uint8_t>((FPointSource & 0x0F) | FPenStyle << 4));
  // The low seven bits hold PointDest and the top bit Transparent: PointDest 5 on a transparent
  // line gives 0x85.
  W.U8(static_cast<uint8_t>((FPointDest & 0x7F) | (FTransparent ? 0x80 : 0)));
  W.U8(FStyle);
  W.U8(GetParentFont() ? 1 : 0);
  WriteArrow(W, *FArrowSource);
  WriteArrow(W, *FArrowDest);
  for (const TPoint& P : FPoints) {
    W.I32(P.X);
    W.I32(P.Y);
  }
  if (!GetParentFont()) W.Font(GetFont(), GetChart().GetFont().Name);
  W.ShortStr(GetText());
  W.Object(FDBLink.get());
}

void TXFFcConnection::Load(TStream& Stream) {
  TChartReader R(Stream);
  // Both ends are resolved before any setter runs; an unknown position throws with the connection
  // untouched.
  TXFFcObject* Source = EndObject(GetChart(), R.I16());
  TXFFcObject* Dest = EndObject(GetChart(), R.I16());
  const uint16_t PointCount = R.U16();
  const uint32_t Color = R.U32();
  const uint8_t SourceByte = R.U8();
  const uint8_t DestByte = R.U8();
  // The two packed bytes are checked before anything is applied. The pen style is the high nibble,
  // so 0x23 gives 2. The low nibble needs no check, since four bits cannot exceed 15.
  if ((SourceByte >> 4) >= FcPenStyleCount)
    throw EReadError("Invalid pen style " + std::to_string(SourceByte >> 4) + " in the chart file");
  // PointDest has seven bits but only 0 to 15 pass: 0x85 gives PointDest 5 with Transparent set,
  // while 0x10 throws.
  if ((DestByte & 0x7F) > 15)
    throw EReadError("Invalid PointDest " + std::to_string(DestByte & 0x7F) + " in the chart file");
  // The Style byte comes right after the two packed bytes in the file, so it is read here.
  SetStyle(static_cast<TXFFclStyle>(R.Enum(FclStyleCount, "line style")));
  SetColor(Color);
  const bool ParentFont = R.Bool("ParentFont");
  SetTransparent((DestByte & 0x80) != 0);
  SetPenStyle(static_cast<TFcPenStyle>(SourceByte >> 4));
  SetObjectSource(Source, SourceByte & 0x0F);
  SetObjectDest(Dest, DestByte & 0x7F);
  // One marker object serves both ends; ReadArrow sets all four of its fields, so nothing carries
  // over from the source marker to the destination.
  TXFFcConnectionArrow Arrow;
  ReadArrow(R, Arrow);
  SetArrowSource(Arrow);
  ReadArrow(R, Arrow);
  SetArrowDest(Arrow);
  std::vector<TPoint> Points;
  // PointCount comes from a u16, so the reserve is at most 65535 points.
  Points.reserve(PointCount);
  for (uint16_t I = 0; I < PointCount; ++I) {
    const int32_t X = R.I32();
    const int32_t Y = R.I32();
    Points.push_back({X, Y});
  }
  SetPoints(std::move(Points));
  if (!ParentFont) LoadFont(R.Font(GetFont()));
  SetText(R.ShortStr());
  std::unique_ptr<TBaseObject> Read = R.Object();
  // No DBLink stored means nothing is hooked or attached.
  if (!Read) return;
  if (!dynamic_cast<TDBLink*>(Read.get()))
    throw EReadError("The chart file holds a " + Read->ClassName() + " where a DBLink belongs");
  std::shared_ptr<TDBLink> DBLink(static_cast<TDBLink*>(Read.release()));
  // HookDBLink gets the link while the local shared_ptr still holds it; after the move into
  // AttachDBLink, DBLink is empty.
  GetChart().HookDBLink(*DBLink);
  AttachDBLink(std::move(DBLink));
}

// ---- the chart ----------------------------------------------------------------------------

void TXFCustomFlowChart::SaveToStream(TStream& Stream) const {
  TChartWriter W(Stream);
  // Both counts are checked before the first byte, so a chart too large for the format writes
  // nothing.
  if (FObjects.size() > UINT16_MAX || FConnections.size() > UINT16_MAX)
    throw EWriteError("A chart file holds at most 65535 objects and 65535 lines");
  W.U16(static_cast<uint16_t>(FObjects.size()));
  // Each record opens its own writer on the same Stream; records follow FObjects order, the order
  // LoadItems rebuilds.
  for (const auto& Object : FObjects) Object->Save(Stream);
  W.U16(static_cast<uint16_t>(FConnections.size()));
  for (const auto& Connection : FConnections) Connection->Save(Stream);
  // The job is written last; LoadItems throws when it finds no job there.
  W.Object(FJob.get());
}

void TXFCustomFlowChart::LoadItems(TStream& Stream) {
  TChartReader R(Stream);
  const uint16_t ObjectCount = R.U16();
  for (uint16_t I = 0; I < ObjectCount; ++I) {
    // InternalCreateObject adds the new object to FObjects before it is loaded; the pop_back below
    // relies on it being the last entry.
    TXFFcObject& Object = InternalCreateObject();
    try {
      Object.Load(Stream);
    } catch (...) {
      // A record read in part is dropped; the whole records before it stay.
      FObjects.pop_back();
      throw;
    }
    // I, the object's index in the file, is given to its dataset.
    if (Object.GetDataSet()) Object.GetDataSet()->SetIndexInChart(static_cast<int16_t>(I));
  }
  // Union positions are checked only once every object exists, since a position may name a later
  // one: with 3 objects, a position 3 throws.
  for (const auto& Object : FObjects)
    for (const uint16_t Position : Object->GetUnionPositions())
      if (Position >= FObjects.size())
        throw EReadError("A union of the chart file names object " + std::to_string(Position) +
                         ", which does not exist");
  // Connections come after all objects, so their end positions resolve against the full list.
  const uint16_t ConnectionCount = R.U16();
  for (uint16_t I = 0; I < ConnectionCount; ++I) {
    TXFFcConnection& Connection = InternalCreateConnection();
    try {
      Connection.Load(Stream);
    } catch (...) {
      FConnections.pop_back();
      throw;
    }
  }
  std::unique_ptr<TBaseObject> Read = R.Object();
  // A null job and an object of another class both throw; Read still owns the object, so it is
  // freed.
  auto* Job = dynamic_cast<TJob*>(Read.get());
  if (!Job) throw EReadError("The chart file ends without its job");
  // release, then reset, moves ownership into FJob without the object being deleted twice.
  Read.release();
  FJob.reset(Job);
}

void TXFCustomFlowChart::LoadFromStream(TStream& Stream) {
  // Errors are caught inside, so the EndUpdate call after the try always pairs with this
  // BeginUpdate when a std::exception is thrown.
  BeginUpdate();
  FLoading = true;
  FLoaded = false;
  FLoadError.clear();
  try {
    // The chart is cleared first. A failed load therefore leaves only the whole records read
    // before the fault, with FLoaded false.
    Clear();
    LoadItems(Stream);
    FLoaded = true;
  } catch (const std::exception& Error) {
    // The error is stored, not rethrown; callers learn of a failure through FLoaded and
    // FLoadError.
    FLoadError = Error.what();
  }
  FLoading = false;
  EndUpdate();
}

void TXFCustomFlowChart::SaveToFile(const std::string& FileName) const {
  // ReplaceFile is given the writing as a callback; SaveToStream produces every byte.
  ReplaceFile(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TXFCustomFlowChart::LoadFromFile(const std::string& FileName) {
  TMemoryStream Memory;
  {
    // The file is copied whole into memory inside its own block, so it is closed before parsing
    // begins; the reader's Seek(-1, soCurrent) then works on the memory stream.
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    Memory.CopyFrom(File, 0);
  }
  // The copy leaves the position at the end, so it is rewound before loading.
  Memory.SetPosition(0);
  LoadFromStream(Memory);
}
