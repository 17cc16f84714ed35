// TDBLinks: deep copies, comparison, the lookups, and shared ownership of the DBLinks through
// every way in: shared pointers, raw pointers and the object stream.
#include "engine/jobs/dblinks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/environment/log.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/support/stored_object.h"

namespace {

class DBLinksTest : public ::testing::Test {
 protected:
  TFixedProcessClock Clock{CreationTime()};
};

TEST_F(DBLinksTest, AssignMakesDeepCopiesKeyedByName) {
  TDBLinks Source;
  Source.AddDBLink("first line", MakeLink("A", "S1", "T1"));
  Source.AddDBLink(MakeLink("B", "S2", "T2"));
  TDBLinks Copy;
  Copy.AddDBLink(MakeLink("Old", "X", "Y"));
  std::weak_ptr<TDBLink> Old = Copy.GetDBLink(0);
  Copy.Assign(Source);
  EXPECT_TRUE(Old.expired());
  ASSERT_EQ(Copy.GetCount(), 2);
  EXPECT_EQ(Copy.GetString(0), "A");
  EXPECT_EQ(Copy.GetString(1), "B");
  for (int I = 0; I < 2; ++I) {
    EXPECT_NE(Copy.GetObj(I), Source.GetObj(I));
    EXPECT_NE(Copy.GetObj(I)->GetSourceDataSet(), Source.GetObj(I)->GetSourceDataSet());
    EXPECT_TRUE(Copy.GetObj(I)->EqualTo(*Source.GetObj(I)));
  }
  EXPECT_TRUE(Copy.EqualTo(Source));
  Copy.Assign(Copy);
  EXPECT_EQ(Copy.GetCount(), 2);

  Copy.GetObj(1)->SetFilterExp("changed");
  EXPECT_FALSE(Copy.EqualTo(Source));
  Copy.Delete(1);
  EXPECT_FALSE(Copy.EqualTo(Source));

  TXFLog NotAList;
  EXPECT_THROW(Copy.Assign(NotAList), EConvertError);
}

TEST_F(DBLinksTest, Lookups) {
  TDBLinks Links;
  Links.AddDBLink(MakeLink("First", "S", "T"));
  Links.AddDBLink(MakeLink("Other", "S", "U"));
  Links.AddDBLink(MakeLink("Second", "S", "T"));
  // Two DBLinks between the same datasets: the later one.
  EXPECT_EQ(Links.FindDBLinkIndex("S", "T"), 2);
  ASSERT_TRUE(Links.FindDBLink("S", "T"));
  EXPECT_EQ(Links.FindDBLink("S", "T")->GetName(), "Second");
  EXPECT_EQ(Links.FindDBLinkIndex("T", "S"), -1);
  EXPECT_EQ(Links.FindDBLinkIndex("s", "t"), -1);
  EXPECT_FALSE(Links.FindDBLink("S", "X"));

  EXPECT_EQ(Links.GetRunningCount(), 0);
  Links.GetObj(0)->SetStatus(jsStart);
  Links.GetObj(1)->SetStatus(jsWaiting);
  Links.GetObj(2)->SetStatus(jsRunning);
  EXPECT_EQ(Links.GetRunningCount(), 2);
}

TEST_F(DBLinksTest, SharedDBLinksLiveAsLongAsTheirLastHolder) {
  auto Link = MakeLink("A", "S", "T");
  std::weak_ptr<TDBLink> Watch = Link;
  {
    TDBLinks First;
    TDBLinks Second;
    First.AddDBLink(Link);
    // Given raw, a DBLink that a shared pointer holds is shared, not adopted twice.
    Second.AddObject("A", Link.get());
    EXPECT_EQ(Link.use_count(), 3);
    EXPECT_EQ(Second.GetDBLink(0), Link);
    Link.reset();
    First.Clear();
    EXPECT_FALSE(Watch.expired());
  }
  EXPECT_TRUE(Watch.expired());

  // A DBLink given raw that nobody holds is adopted; replacing and deleting release.
  TDBLinks Links;
  auto* Raw = new TDBLink;
  Links.AddObject("Raw", Raw);
  std::weak_ptr<TDBLink> RawWatch = Links.GetDBLink(0);
  EXPECT_EQ(RawWatch.lock().get(), Raw);
  auto Replacement = MakeLink("R", "S", "T");
  Links.SetObj(0, Replacement.get());
  EXPECT_TRUE(RawWatch.expired());
  Links.InsertObject(0, "Null", nullptr);
  EXPECT_EQ(Links.GetObj(0), nullptr);
  EXPECT_EQ(Links.GetDBLink(0), nullptr);
  Links.Delete(1);
  EXPECT_EQ(Replacement.use_count(), 1);

  TXFLog NotADBLink;
  EXPECT_THROW(Links.AddObject("x", &NotADBLink), EConvertError);
  EXPECT_EQ(Links.GetCount(), 1);
}

TEST_F(DBLinksTest, ReadListHoldsItsDBLinksShared) {
  TDBLinks Links;
  Links.AddDBLink(MakeLink("A", "S1", "T1"));
  Links.AddDBLink(MakeLink("B", "S2", "T2"));
  Links.GetObj(1)->SetStatus(jsRunning);
  std::unique_ptr<TDBLinks> Back = ReadBack<TDBLinks>(Links);
  ASSERT_TRUE(Back);
  ASSERT_EQ(Back->GetCount(), 2);
  EXPECT_EQ(Back->GetString(1), "B");
  std::shared_ptr<TDBLink> Read = Back->GetDBLink(1);
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read.use_count(), 2);
  EXPECT_EQ(Read->GetName(), "B");
  EXPECT_EQ(Read->GetStatus(), jsStop);
  EXPECT_EQ(Links.GetObj(1)->GetStatus(), jsRunning);
  // The DBLink read outlives the list it came in.
  Back.reset();
  EXPECT_EQ(Read.use_count(), 1);
  EXPECT_EQ(Read->GetName(), "B");
  // The list writes as the stored string list does.
  const std::string Text = ObjectStreamToText(StreamBytes(Links));
  EXPECT_NE(Text.find("object TListContainer List\n    ListType = 02 1\n    ListCount = 02 2\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("object TDBLink Object_1"), std::string::npos);
}

// A list in a stream that holds something other than DBLinks is a read error; whatever was
// read is freed (the sanitizer build checks the leak).
TEST_F(DBLinksTest, ForeignObjectInAStreamedListIsAReadError) {
  TStoredStrList Foreign;
  Foreign.AddObject("x", new TXFLog(ltInfo, 0, "e"));
  std::string Text = ObjectStreamToText(StreamBytes(Foreign));
  Text.replace(Text.find("TStoredStrList"), 14, "TDBLinks");
  const std::vector<uint8_t> Bytes = TextToObjectStream(Text);
  EXPECT_THROW(ReadBytes(std::string(Bytes.begin(), Bytes.end())), EReadError);
}

}  // namespace
