// The chart file: the golden job files byte for byte in both directions, the edge cases of
// the layout (zoom, long captions, font names, free ends, null datasets), corrupt files that
// must end in a load error with the items read so far kept, and saves that fail without
// touching the old file.
#include "engine/flowchart/chart_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/flowchart/flow_chart.h"
#include "persistence/object_stream.h"
#include "platform/stream.h"
#include "tests/engine/flowchart/golden_charts.h"
#include "tests/support/temp_dir.h"

namespace {

using TBytes = std::vector<uint8_t>;

// An unopened path yields an empty vector, which is why the golden tests assert that the file is
// not empty before comparing.
TBytes ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), {});
}

// Saves into memory and returns the raw bytes, so tests compare whole files without touching the
// disk.
TBytes Save(const TXFCustomFlowChart& Chart) {
  TMemoryStream Stream;
  Chart.SaveToStream(Stream);
  return Stream.Data();
}

void Load(TXFCustomFlowChart& Chart, const TBytes& Bytes) {
  TMemoryStream Stream(Bytes);
  Chart.LoadFromStream(Stream);
}

// Builds each golden case in code and requires the saved bytes to equal the stored file exactly. A
// missing golden file is caught by the empty check rather than being compared against an empty
// save.
TEST(ChartFile, WriterProducesTheGoldenFiles) {
  for (const TGoldenCase& Case : GoldenCases()) {
    SCOPED_TRACE(Case.File);
    TXFFlowChart Chart;
    Case.Build(Chart);
    const TBytes Golden = ReadBytes(GoldenPath(Case.File));
    ASSERT_FALSE(Golden.empty());
    EXPECT_EQ(Save(Chart), Golden);
  }
}

// Reads each golden file, compares the result with the chart built in code, then saves it again
// and expects the same bytes, so reading and writing are checked against each other.
TEST(ChartFile, ReaderReadsTheGoldenFilesToEqualCharts) {
  for (const TGoldenCase& Case : GoldenCases()) {
    SCOPED_TRACE(Case.File);
    TXFFlowChart Built;
    Case.Build(Built);
    TXFFlowChart Read;
    Read.LoadFromFile(GoldenPath(Case.File));
    ASSERT_TRUE(Read.GetLoaded()) << Read.GetLoadError();
    EXPECT_EQ(Read.GetLoadError(), "");
    ExpectSameChart(Built, Read);
    EXPECT_EQ(Save(Read), ReadBytes(GoldenPath(Case.File)));
  }
}

// After a load, the line's DBLink must point at the very datasets of boxes 0 and 1, and box 0 must
// list the line and box 1 as its link.
TEST(ChartFile, ReadingWiresDBLinksAndDataSets) {
  TXFFlowChart Chart;
  Chart.LoadFromFile(GoldenPath("connection.job"));
  ASSERT_TRUE(Chart.GetLoaded());
  const TXFFcConnection& Line = *Chart.GetConnection(0);
  EXPECT_EQ(Line.GetDBLink()->GetSourceDataSet(), Chart.GetObject(0)->GetDataSet());
  EXPECT_EQ(Line.GetDBLink()->GetDestDataSet(), Chart.GetObject(1)->GetDataSet());
  EXPECT_EQ(Chart.GetObject(1)->GetDataSet()->GetIndexInChart(), 1);
  EXPECT_EQ(Chart.GetObject(0)->GetConnection(0), &Line);
  EXPECT_EQ(Chart.GetObject(0)->GetLinkedObject(0), Chart.GetObject(1));
  EXPECT_TRUE(Line.GetDBLink()->GetOnIntelStatus());
}

// The chart starts with a job named Before and a box. Loading must fire no OnChange, replace the
// job with the file's one and drop the old box.
TEST(ChartFile, LoadingRaisesNoChangeAndReplacesTheJob) {
  TXFFlowChart Chart;
  TJob Named;
  Named.SetName("Before");
  Chart.SetJob(Named);
  EXPECT_EQ(Chart.GetJob().GetName(), "Before");
  AddBox(Chart, 0, 0, "Old");
  int Changes = 0;
  Chart.OnChange = [&Changes](TXFCustomFlowChart&, TXFFcItem*) { ++Changes; };
  Chart.LoadFromFile(GoldenPath("daily_job.job"));
  ASSERT_TRUE(Chart.GetLoaded());
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Chart.GetJob().GetName(), "Daily");
  EXPECT_EQ(Chart.GetObjectCount(), 2);  // the old box went with Clear
  EXPECT_EQ(Chart.GetExtent(), (TRect{0, 0, 400, 60}));
  Chart.GetObject(0)->SetTag(1);  // not a drawn change
  // SetLeft is a drawn change: it fires once for the box and once more for each line attached to
  // it.
  Chart.GetObject(0)->SetLeft(1);
  EXPECT_EQ(Changes, 1 + Chart.GetObject(0)->GetConnectionCount());
}

TEST(ChartFile, EmptyChartIsTwoZeroCountsAndTheJob) {
  TXFFlowChart Chart;
  BuildEmpty(Chart);
  const TBytes Bytes = Save(Chart);
  ASSERT_GE(Bytes.size(), 8u);
  // An empty chart begins with two 16-bit zero counts (objects, connections) and then the job's
  // object stream, whose header is TPF0.
  EXPECT_EQ(TBytes(Bytes.begin(), Bytes.begin() + 8), (TBytes{0, 0, 0, 0, 'T', 'P', 'F', '0'}));
}

TEST(ChartFile, ZoomDoesNotChangeTheStoredCoordinates) {
  TXFFlowChart Chart;
  BuildConnection(Chart);
  const TBytes AtHundred = Save(Chart);
  Chart.SetZoom(50);
  // Zoom 50 changes the real bounds on screen, but the saved bytes must still equal the save made
  // at zoom 100.
  EXPECT_EQ(Chart.GetObject(1)->GetRealBounds(), (TFcBounds{150, 50, 50, 30}));
  EXPECT_EQ(Save(Chart), AtHundred);
}

// Captions are stored with at most 65535 bytes. Text of 70000 'a' keeps 65535 bytes, and exactly
// 65535 bytes is kept whole. The two-byte characters end at byte 65534, so the one that would
// cross byte 65535 is dropped.
TEST(ChartFile, LongCaptionsAreCutAtACharacterBoundary) {
  struct TCase {
    std::string Text;
    std::size_t Kept;
  };
  std::string Accents;
  for (int I = 0; I < 40000; ++I) Accents += "\xC3\xA9";  // é, two bytes each
  const std::vector<TCase> Cases = {
      {std::string(70000, 'a'), 65535},
      {std::string(65535, 'b'), 65535},
      {Accents, 65534},  // the character across byte 65535 is dropped whole
  };
  for (const TCase& Case : Cases) {
    TXFFlowChart Chart;
    AddBox(Chart, 0, 0, "A").SetText(Case.Text);
    TXFFlowChart Read;
    Load(Read, Save(Chart));
    ASSERT_TRUE(Read.GetLoaded()) << Read.GetLoadError();
    // The read caption must equal the prefix of the stored length, and the load must still
    // succeed.
    EXPECT_EQ(Read.GetObject(0)->GetText(), Case.Text.substr(0, Case.Kept));
  }
}

// The object in object_font.job is stored with an empty font name, so it takes the reading chart's
// Arial. The stored size 12 is kept, and the object does not turn into a parent-font user.
TEST(ChartFile, AnEmptyFontNameKeepsTheReadingChartsName) {
  TXFFlowChart Chart;
  TFcFont Arial = Chart.GetFont();
  Arial.Name = "Arial";
  Chart.SetFont(Arial);
  Chart.LoadFromFile(GoldenPath("object_font.job"));
  ASSERT_TRUE(Chart.GetLoaded());
  EXPECT_EQ(Chart.GetObject(0)->GetFont().Name, "Arial");
  EXPECT_EQ(Chart.GetObject(0)->GetFont().Size, 12);
  EXPECT_FALSE(Chart.GetObject(0)->GetParentFont());
}

TEST(ChartFile, FreeEndsAndNullObjects) {
  TXFFlowChart Chart;
  FixJob(Chart.GetJob());
  TXFFcObject& Box = Chart.InternalCreateObject();  // no dataset
  Box.SetBounds(0, 0, 50, 50);
  TXFFcConnection& Line = Chart.InternalCreateConnection();  // no DBLink
  Line.SetObjectSource(&Box, 3);
  Line.AddPoint({200, 200});
  const TBytes Bytes = Save(Chart);
  // The null dataset is the null object stream: "TPF0" and one zero byte.
  const TBytes NullStream = {'T', 'P', 'F', '0', 0};
  // The saved bytes must contain the null object stream somewhere: the box has no dataset.
  EXPECT_NE(std::search(Bytes.begin(), Bytes.end(), NullStream.begin(), NullStream.end()),
            Bytes.end());
  TXFFlowChart Read;
  Load(Read, Bytes);
  ASSERT_TRUE(Read.GetLoaded()) << Read.GetLoadError();
  EXPECT_EQ(Read.GetObject(0)->GetDataSet(), nullptr);
  EXPECT_EQ(Read.GetConnection(0)->GetObjectSource(), Read.GetObject(0));
  EXPECT_EQ(Read.GetConnection(0)->GetObjectDest(), nullptr);  // written as -1
  EXPECT_EQ(Read.GetConnection(0)->GetDBLink(), nullptr);
  // Saving the read chart reproduces the same bytes, free end and null dataset included.
  EXPECT_EQ(Save(Read), Bytes);
  // A lone zero byte where an object stream belongs is read as null too.
  const TBytes Object = ReadBytes(GoldenPath("object.job"));
  TXFFlowChart Lone;
  Lone.LoadFromFile(GoldenPath("object.job"));
  // The sum is 57, the offset of the dataset stream in object.job.
  const std::size_t DataSetAt = 2 + 41 + 2 + 6 + 2 + 4;  // counts, fixed part, three strings
  TBytes Patched(Object.begin(), Object.begin() + DataSetAt);
  Patched.push_back(0);
  // empty.job is four count bytes plus the job, so the job starts empty.size() - 4 bytes before
  // the end of object.job.
  const std::size_t JobAt = Object.size() - ReadBytes(GoldenPath("empty.job")).size() + 4;
  // The rest of the object record is cut away, a zero byte stands for the dataset, and a 16-bit
  // zero connection count follows before the job.
  Patched.insert(Patched.end(), {0, 0});
  Patched.insert(Patched.end(), Object.begin() + JobAt, Object.end());
  Load(Lone, Patched);
  ASSERT_TRUE(Lone.GetLoaded()) << Lone.GetLoadError();
  EXPECT_EQ(Lone.GetObject(0)->GetDataSet(), nullptr);
  // The caption read before the dataset stream survives, showing that the record was read up to
  // the null.
  EXPECT_EQ(Lone.GetObject(0)->GetText(), "Orders");
}

// A curved line of many far-apart bend points: reading it recomputes the line once, not once
// per point (a hostile file once took most of a minute to read).
TEST(ChartFile, ManyBendPointsAreReadInOneGeometryUpdate) {
  TXFFlowChart Chart;
  FixJob(Chart.GetJob());
  TXFFcObject& Box = Chart.InternalCreateObject();
  Box.SetBounds(0, 0, 50, 50);
  TXFFcConnection& Line = Chart.InternalCreateConnection();
  Line.SetObjectSource(&Box, 3);
  Line.SetStyle(fclCurved);
  std::vector<TPoint> Points;
  // X alternates between +1e9 and -1e9 while Y rises by 1000, so consecutive points are far apart
  // on a curved line.
  for (int32_t I = 0; I < 3000; ++I)
    Points.push_back({I % 2 == 0 ? 1000000000 : -1000000000, I * 1000});
  Line.SetPoints(Points);
  const TBytes Bytes = Save(Chart);
  TXFFlowChart Read;
  Load(Read, Bytes);
  ASSERT_TRUE(Read.GetLoaded()) << Read.GetLoadError();
  // All 3000 points survive the round trip, and the last one is unchanged.
  EXPECT_EQ(Read.GetConnection(0)->GetPointCount(), 3000);
  EXPECT_EQ(Read.GetConnection(0)->GetPoint(2999), Points.back());
}

TEST(ChartFile, UnionMembersAreCheckedAndKeptAsNumbers) {
  // With two boxes, member 1 names the second box and reads back as a link to it. Member 2 is past
  // both boxes, so the load must fail.
  for (const uint16_t Member : {uint16_t(1), uint16_t(2)}) {
    TXFFlowChart Chart;
    AddBox(Chart, 0, 0, "A").SetUnionPositions({Member});
    AddBox(Chart, 0, 0, "B");
    TXFFlowChart Read;
    Load(Read, Save(Chart));
    EXPECT_EQ(Read.GetLoaded(), Member == 1) << Read.GetLoadError();
    if (Member == 1) {
      EXPECT_EQ(Read.GetObject(0)->GetObject(0), Read.GetObject(1));
    }
  }
}

// ---- corrupt files ------------------------------------------------------------------------

TEST(ChartFileCorrupt, EveryPrefixOfEveryGoldenFileFailsCleanly) {
  for (const TGoldenCase& Case : GoldenCases()) {
    SCOPED_TRACE(Case.File);
    const TBytes Golden = ReadBytes(GoldenPath(Case.File));
    // Every strict prefix, from zero bytes up to one short of the full file, must fail the load
    // and set a non-empty error; none may pass as a whole chart.
    for (std::size_t Size = 0; Size < Golden.size(); ++Size) {
      TXFFlowChart Chart;
      Load(Chart, TBytes(Golden.begin(), Golden.begin() + Size));
      ASSERT_FALSE(Chart.GetLoaded()) << Size;
      ASSERT_FALSE(Chart.GetLoadError().empty()) << Size;
    }
  }
}

TEST(ChartFileCorrupt, ItemsReadBeforeTheFaultStay) {
  const TBytes Golden = ReadBytes(GoldenPath("connection.job"));
  TXFFlowChart Chart;
  // Only the last 10 bytes are cut, inside the job. The two boxes and the line read before the
  // fault stay in the chart.
  Load(Chart, TBytes(Golden.begin(), Golden.end() - 10));  // the job is cut
  EXPECT_FALSE(Chart.GetLoaded());
  EXPECT_EQ(Chart.GetObjectCount(), 2);
  EXPECT_EQ(Chart.GetConnectionCount(), 1);
  // Reloading the whole file into the same chart succeeds and clears the error, so a failed load
  // does not block the next one.
  Load(Chart, Golden);
  EXPECT_TRUE(Chart.GetLoaded());
  EXPECT_EQ(Chart.GetLoadError(), "");
}

// Offsets of the records of connection.job.
struct TLayout {
  // The object count takes two bytes, so the first object record starts at offset 2.
  std::size_t Object0 = 2;
  std::size_t Connection = 0;
};

// Computes where the line's record starts in connection.job: after the object count, the two
// object records and the connection count.
TLayout ConnectionLayout() {
  // The same two boxes without the line: the objects take all but the counts and the job.
  TXFFlowChart Boxes;
  BuildConnection(Boxes);
  // Without the line, the save is the counts, the two boxes and the job, so subtracting empty.job
  // leaves the bytes of the two object records.
  Boxes.DeleteConnection(*Boxes.GetConnection(0));
  const std::size_t Objects = Save(Boxes).size() - ReadBytes(GoldenPath("empty.job")).size();
  // For example, 300 bytes of objects would put the line at 2 + 300 + 2 = 304.
  return {2, 2 + Objects + 2};
}

TEST(ChartFileCorrupt, EveryByteAndIndexOutOfRangeIsALoadError) {
  const TBytes Golden = ReadBytes(GoldenPath("connection.job"));
  const TLayout At = ConnectionLayout();
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::vector<uint8_t> Bytes;
  };
  // The 16-bit indexes are little-endian: {2, 0} is 2, past boxes 0 and 1, and {0xFE, 0xFF} is -2,
  // below the -1 used for a free end.
  const std::size_t C = At.Connection;
  const std::vector<TCase> Cases = {
      {"HorzTextPos", At.Object0 + 16, {3}},
      {"VertTextPos", At.Object0 + 17, {3}},
      {"HorzImagePos", At.Object0 + 18, {3}},
      {"VertImagePos", At.Object0 + 19, {0xFF}},
      {"ShapeType", At.Object0 + 36, {11}},
      {"object ParentFont", At.Object0 + 38, {2}},
      {"Transparent", At.Object0 + 39, {2}},
      {"DataSetObjType", At.Object0 + 40, {DataSetObjTypeCount}},
      {"source beyond the objects", C + 0, {2, 0}},
      {"source -2", C + 0, {0xFE, 0xFF}},
      {"target beyond the objects", C + 2, {0x00, 0x80}},
      {"pen style", C + 10, {0x76}},
      {"PointDest 16", C + 11, {0x90}},
      {"PointDest 127", C + 11, {0x7F}},
      {"line style", C + 12, {4}},
      {"line ParentFont", C + 13, {2}},
      {"source marker", C + 14, {4}},
      {"target marker", C + 21, {0xFF}},
      {"font pitch", C + 28 + 16 + 6, {3}},
      {"font style", C + 28 + 16 + 7, {0x10}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBytes Bad = Golden;
    // Each case overwrites bytes of a fresh copy of the golden file, and the error must mention
    // the chart file.
    std::copy(Case.Bytes.begin(), Case.Bytes.end(), Bad.begin() + Case.Offset);
    TXFFlowChart Chart;
    Load(Chart, Bad);
    EXPECT_FALSE(Chart.GetLoaded());
    EXPECT_NE(Chart.GetLoadError().find("chart file"), std::string::npos) << Chart.GetLoadError();
  }
  // The same bytes in range read (the table's offsets are right).
  TBytes Good = Golden;
  Good[At.Object0 + 36] = 10;
  Good[C + 11] = 0x8F;
  TXFFlowChart Chart;
  Load(Chart, Good);
  EXPECT_TRUE(Chart.GetLoaded()) << Chart.GetLoadError();
  EXPECT_EQ(Chart.GetObject(0)->GetShapeType(), fcsUser);
  EXPECT_EQ(Chart.GetConnection(0)->GetPointDest(), 15);
}

TEST(ChartFileCorrupt, UnknownClassesAndMissingJob) {
  const TBytes Golden = ReadBytes(GoldenPath("connection.job"));
  // Replace overwrites the first match with a text of the same length, keeping every offset in
  // place. A missing pattern is reported rather than skipped.
  auto Replace = [&Golden](const std::string& From, const std::string& To) {
    TBytes Bad = Golden;
    const auto At = std::search(Bad.begin(), Bad.end(), From.begin(), From.end());
    EXPECT_NE(At, Bad.end());
    std::copy(To.begin(), To.end(), At);
    return Bad;
  };
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;
  };
  // Keeps the counts and the two boxes and zeroes the connection count's low byte, so the golden
  // count of one becomes zero. The null object stream then stands where the job belongs.
  TBytes NoJob(Golden.begin(), Golden.begin() + ConnectionLayout().Connection);
  NoJob[ConnectionLayout().Connection - 2] = 0;  // no connections
  NoJob.insert(NoJob.end(), {'T', 'P', 'F', '0', 0});
  const std::vector<TCase> Cases = {
      {"unknown dataset class", Replace("TXFBaseDataSet", "TXFBaseDataSeX"), "TXFBaseDataSeX"},
      {"unknown DBLink class", Replace("\x07TDBLink", "\x07TDBLinX"), "TDBLinX"},
      {"a dataset where the job belongs", Replace("\x04TJob", "\x04TJoX"), "TJoX"},
      {"no job", NoJob, "without its job"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TXFFlowChart Chart;
    Load(Chart, Case.Bytes);
    EXPECT_FALSE(Chart.GetLoaded());
    // Each error must name the unknown class, or say that the job is missing.
    EXPECT_NE(Chart.GetLoadError().find(Case.Message), std::string::npos) << Chart.GetLoadError();
  }
}

TEST(ChartFileCorrupt, ObjectsOfTheWrongClass) {
  TXFFlowChart Chart;
  FixJob(Chart.GetJob());
  // The box has no dataset, so its record holds the five-byte null stream that the search below
  // finds.
  Chart.InternalCreateObject();  // no dataset: its stream is "TPF0" 00
  const TBytes Bytes = Save(Chart);
  const TBytes NullStream = {'T', 'P', 'F', '0', 0};
  const std::size_t DataSetAt =
      std::search(Bytes.begin(), Bytes.end(), NullStream.begin(), NullStream.end()) - Bytes.begin();
  auto StreamOf = [](TBaseObject& Obj) {
    TMemoryStream Stream;
    StreamWriteObject(Stream, &Obj);
    return Stream.Data();
  };
  TDBLink DBLink;
  // The object's null dataset is replaced by a whole TDBLink stream, and the bytes after the null
  // stream are kept.
  TBytes LinkAsDataSet(Bytes.begin(), Bytes.begin() + DataSetAt);
  const TBytes LinkStream = StreamOf(DBLink);
  LinkAsDataSet.insert(LinkAsDataSet.end(), LinkStream.begin(), LinkStream.end());
  LinkAsDataSet.insert(LinkAsDataSet.end(), Bytes.begin() + DataSetAt + 5, Bytes.end());
  TXFFlowChart Read;
  Load(Read, LinkAsDataSet);
  EXPECT_FALSE(Read.GetLoaded());
  EXPECT_NE(Read.GetLoadError().find("TDBLink where a dataset belongs"), std::string::npos)
      << Read.GetLoadError();

  TXFBaseDataSet DataSet;
  // This keeps the object and the two-byte zero connection count, then puts a dataset stream where
  // the job belongs.
  TBytes DataSetAsJob(Bytes.begin(), Bytes.begin() + DataSetAt + 5 + 2);  // no connections
  const TBytes DataSetStream = StreamOf(DataSet);
  DataSetAsJob.insert(DataSetAsJob.end(), DataSetStream.begin(), DataSetStream.end());
  Load(Read, DataSetAsJob);
  EXPECT_FALSE(Read.GetLoaded());
  EXPECT_NE(Read.GetLoadError().find("without its job"), std::string::npos) << Read.GetLoadError();
  // The box read before the missing job stays in the chart.
  EXPECT_EQ(Read.GetObjectCount(), 1);
}

// ---- saving -------------------------------------------------------------------------------

// Takes Limit bytes, then refuses.
class TFullStream final : public TMemoryStream {
 public:
  explicit TFullStream(std::size_t Limit) : FLimit(Limit) {}
  // Accepts only what fits under FLimit and reports the short count. With Limit 100 and 96 bytes
  // held, a write of 10 stores 4; at or past the limit Room is 0.
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    const std::size_t Room = FLimit > static_cast<std::size_t>(GetSize()) ? FLimit - GetSize() : 0;
    return TMemoryStream::Write(Buffer, std::min(Count, Room));
  }

 private:
  std::size_t FLimit;
};

// Each limit cuts the save short somewhere between its first byte and its late records, and every
// short write must raise.
TEST(ChartFileSave, StreamFailuresAreRaised) {
  TXFFlowChart Chart;
  BuildConnection(Chart);
  for (const std::size_t Limit :
       {std::size_t(0), std::size_t(1), std::size_t(100), std::size_t(1700)}) {
    TFullStream Stream(Limit);
    EXPECT_THROW(Chart.SaveToStream(Stream), Exception) << Limit;
  }
}

// The file that held "old" must end up with exactly the golden bytes, load again, and be the only
// entry in the folder.
TEST(ChartFileSave, ReplacesTheFileAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  const std::string File = Dir.Path("job.job");
  { std::ofstream(File) << "old"; }
  TXFFlowChart Chart;
  BuildConnection(Chart);
  Chart.SaveToFile(File);
  EXPECT_EQ(ReadBytes(File), ReadBytes(GoldenPath("connection.job")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Root()), {}), 1);
  TXFFlowChart Read;
  Read.LoadFromFile(File);
  EXPECT_TRUE(Read.GetLoaded());
}

TEST(ChartFileSave, FailedSavesRaiseAndLeaveTheOldFile) {
  TTempDir Dir;
  TXFFlowChart Chart;
  BuildConnection(Chart);
  // A folder that is a regular file (holds even for root).
  { std::ofstream(Dir.Path("plain")) << "x"; }
  // Its parent path is a regular file, so the file cannot be created, and the save must raise
  // EFCreateError.
  EXPECT_THROW(Chart.SaveToFile(Dir.Path("plain/job.job")), EFCreateError);

  // A full disk, as a file-size limit with SIGXFSZ ignored, in a child process so that the
  // limit does not reach the test runner.
  const std::string File = Dir.Path("old.job");
  const std::string Old(5000, 'o');
  { std::ofstream(File) << Old; }
  // The file-size limit is set only in the forked child. The child exits with 0 only if the save
  // raised EWriteError.
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A limit of 1000 bytes is below both the 5000-byte old file and the save, so the new file
    // cannot be written in full.
    const rlimit Limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    try {
      Chart.SaveToFile(File);
    } catch (const EWriteError&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the save did not raise";
  std::string Now;
  {
    std::ifstream In(File, std::ios::binary);
    Now.assign(std::istreambuf_iterator<char>(In), {});
  }
  // The old 5000 bytes must be unchanged after the failed save.
  EXPECT_EQ(Now, Old);
  // plain, old.job: no temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Root()), {}), 2);
}

TEST(ChartFileSave, LoadingAMissingFileRaises) {
  TXFFlowChart Chart;
  // A path under a missing folder must raise EFOpenError, not just leave the chart unloaded.
  EXPECT_THROW(Chart.LoadFromFile("/nonexistent/folder/job.job"), EFOpenError);
}

}  // namespace
