// Variable lists: defining, replacing and removing variables, look-up through parents,
// initial values, handles that notice a destroyed list, the stored form, and the hand-over
// of the translator's list when a list goes away.
#include "expression/var_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "expression/context.h"
#include "tests/persistence/persistence_test_util.h"

namespace {

// Counts destructions of variable nodes.
class TCountedVar : public TExpression {
 public:
  explicit TCountedVar(int& Deaths, int64_t Value = 0) : FDeaths(Deaths) { PutInteger(Value); }
  ~TCountedVar() override { ++FDeaths; }

 private:
  int& FDeaths;
};

TExpression* NewInt(int64_t Value) {
  return CreateIntExp(Value).release();
}

// Look-up ignores case, so "TOTAL" and "total" both find the node, while the prefix "Tota" does
// not match.
TEST(VarList, DefineFindReplaceRemove) {
  int Deaths = 0;
  TVarList List;
  auto* First = new TCountedVar(Deaths, 1);
  List.SetVarExp("Total", First);
  EXPECT_EQ(List.GetVarExp("TOTAL"), First);
  EXPECT_EQ(List.GetVarExp("total"), First);
  EXPECT_EQ(List.GetVarExp("Tota"), nullptr);

  // Setting the same pointer again under a differently cased name neither frees it nor adds a
  // second entry.
  List.SetVarExp("total", First);  // the same node: kept
  EXPECT_EQ(Deaths, 0);
  EXPECT_EQ(List.GetCount(), 1);

  auto* Second = new TCountedVar(Deaths, 2);
  // Replacing is matched without regard to case, and the old node's destructor runs, so Deaths
  // goes from 0 to 1.
  List.SetVarExp("TOTAL", Second);  // replaces and frees the old node
  EXPECT_EQ(Deaths, 1);
  EXPECT_EQ(List.GetCount(), 1);
  // The stored name keeps its first spelling "Total", even though the replacement was made through
  // "TOTAL".
  EXPECT_EQ(List.GetString(0), "Total");
  EXPECT_EQ(List.GetVarExp("Total"), Second);

  // Passing nullptr drops the entry but hands the node back to the caller, so Kept must own Second
  // or it would leak.
  List.SetVarExp("Total", nullptr);  // removes without freeing
  std::unique_ptr<TExpression> Kept(Second);
  EXPECT_EQ(Deaths, 1);
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_EQ(List.GetVarExp("Total"), nullptr);

  // Removing a name that is not present is a no-op and does not create an empty entry.
  List.SetVarExp("Unknown", nullptr);  // nothing to remove, nothing added
  EXPECT_EQ(List.GetCount(), 0);
}

TEST(VarList, DestroyingAndClearingFreeTheNodes) {
  int Deaths = 0;
  {
    TVarList List;
    List.SetVarExp("a", new TCountedVar(Deaths));
    List.SetVarExp("b", new TCountedVar(Deaths));
    // Clear frees every node (Deaths becomes 2) and leaves the list usable for later definitions.
    List.Clear();
    EXPECT_EQ(Deaths, 2);
    EXPECT_EQ(List.GetCount(), 0);
    List.SetVarExp("c", new TCountedVar(Deaths));
  }
  // Leaving the scope destroys the list, which frees "c" and makes the count 3.
  EXPECT_EQ(Deaths, 3);
}

TEST(VarList, LookUpThroughEnabledParents) {
  std::unique_ptr<TVarList> Outer = CreateVarList(nullptr);
  std::unique_ptr<TVarList> Inner = CreateVarList(Outer.get());
  EXPECT_EQ(GetVarListParent(Inner.get()), Outer.get());
  EXPECT_TRUE(VarListParentEnabled(Inner.get()));

  TExpression* OuterX = NewInt(1);
  SetVarExp(Outer.get(), "x", OuterX);
  SetVarExp(Outer.get(), "y", NewInt(2));
  // "X" is missing from Inner, so look-up falls through to Outer and still ignores case there.
  EXPECT_EQ(GetVarExp(Inner.get(), "X"), OuterX);

  TExpression* InnerX = NewInt(3);
  SetVarExp(Inner.get(), "x", InnerX);  // defined in the inner list, hiding the outer one
  EXPECT_EQ(GetVarExp(Inner.get(), "x"), InnerX);
  EXPECT_EQ(GetVarExp(Outer.get(), "x"), OuterX);

  // Disabling keeps the parent link but stops look-up from reaching it; enabling it again restores
  // access to Outer's "y".
  EnableVarListParent(Inner.get(), false);
  EXPECT_FALSE(VarListParentEnabled(Inner.get()));
  EXPECT_EQ(GetVarExp(Inner.get(), "y"), nullptr);
  EnableVarListParent(Inner.get(), true);
  EXPECT_NE(GetVarExp(Inner.get(), "y"), nullptr);

  // Detaching the parent cuts look-up entirely, and the free function returns nullptr for a null
  // list.
  SetVarListParent(Inner.get(), nullptr);
  EXPECT_EQ(GetVarExp(Inner.get(), "y"), nullptr);
  EXPECT_EQ(GetVarExp(nullptr, "y"), nullptr);
}

TEST(VarList, ParentCycleIsRefused) {
  // A's parent is B, and B's parent is C, so making C the parent of A would close a loop; a list
  // being its own parent is refused too.
  TVarList A, B(&A), C(&B);
  EXPECT_THROW(A.SetParent(&C), EConvertError);
  EXPECT_THROW(A.SetParent(&A), EConvertError);
  // After the refused calls A keeps no parent, so looking up from C ends instead of cycling.
  EXPECT_EQ(A.GetParent(), nullptr);
  EXPECT_EQ(C.GetVarExp("nothing"), nullptr);
}

TEST(VarList, InitResetsVariablesWithInitialValuesThenTheParent) {
  TVarList Outer;
  TVarList Inner(&Outer);
  auto Zero = CreateIntExp(0);
  auto Start = CreateStrExp("start");
  auto* Counter = NewInt(41);
  Counter->SetInitValue(Zero.get());
  auto* Free = NewInt(9);  // no initial value: left alone
  auto* Label = CreateStrExp("end").release();
  Label->SetInitValue(Start.get());
  Inner.SetVarExp("Counter", Counter);
  Inner.SetVarExp("Free", Free);
  Outer.SetVarExp("Label", Label);

  // With the parent disabled, Init resets only Inner: Counter goes from 41 to 0, Free has no
  // initial value and stays 9, and Outer's Label stays "end".
  Inner.SetParentEnabled(false);
  Inner.Init();
  EXPECT_EQ(Counter->GetInteger(), 0);
  EXPECT_EQ(Free->GetInteger(), 9);
  EXPECT_EQ(Label->GetString(), "end");

  Inner.SetParentEnabled(true);
  // With the parent enabled, Init also reaches Outer and resets Label from "end" to "start".
  Inner.Init();
  EXPECT_EQ(Label->GetString(), "start");
}

TEST(VarList, HandleExpiresWithItsList) {
  TVarListHandle Empty;
  EXPECT_EQ(Empty.Get(), nullptr);
  EXPECT_FALSE(Empty);

  // The parent is on the heap so it can be destroyed while Child and Handle still refer to it.
  auto Parent = std::make_unique<TVarList>();
  TVarList Child(Parent.get());
  TVarListHandle Handle(Parent.get());
  EXPECT_EQ(Handle.Get(), Parent.get());
  EXPECT_TRUE(Handle);
  Parent->SetVarExp("x", NewInt(1));
  EXPECT_NE(Child.GetVarExp("x"), nullptr);

  // After the parent is destroyed, the handle reads null and Child's link is cleared, so the
  // look-up of "x" fails.
  Parent.reset();
  EXPECT_EQ(Handle.Get(), nullptr);
  EXPECT_EQ(Child.GetParent(), nullptr);
  EXPECT_EQ(Child.GetVarExp("x"), nullptr);
}

// Every kind of change, destruction included, must raise the class-wide version counter;
// SCOPED_TRACE names the step that fails.
TEST(VarList, VersionCountsEveryChange) {
  auto List = std::make_unique<TVarList>();
  TVarList Other;
  std::vector<std::pair<const char*, std::function<void()>>> Changes = {
      {"define", [&] { List->SetVarExp("a", NewInt(1)); }},
      {"replace", [&] { List->SetVarExp("a", NewInt(2)); }},
      {"remove",
       [&] {
         // Node takes ownership first, because removing through nullptr does not free the node.
         std::unique_ptr<TExpression> Node(List->GetVarExp("a"));
         List->SetVarExp("a", nullptr);
       }},
      {"clear", [&] { List->Clear(); }},
      {"parent", [&] { List->SetParent(&Other); }},
      {"parent enabled", [&] { List->SetParentEnabled(false); }},
      {"add object", [&] { List->AddObject("b", NewInt(1)); }},
      {"assign", [&] { List->Assign(Other); }},
      {"assign lines", [&] { List->Assign(Other.GetList()); }},
      {"destroy", [&] { List.reset(); }},
  };
  // The steps run in order on the same list, so each one acts on the state left by the step before
  // it.
  for (const auto& [Name, Change] : Changes) {
    SCOPED_TRACE(Name);
    const uint64_t Before = TVarList::GetVersion();
    Change();
    EXPECT_GT(TVarList::GetVersion(), Before);
  }
}

TEST(VarList, RoundTripKeepsNamesValuesAndInitialValues) {
  TVarList List;
  auto* Count = NewInt(12);
  auto Zero = CreateIntExp(0);
  Count->SetInitValue(Zero.get());
  auto* Name = CreateStrExp("Smith").release();
  auto Nobody = CreateStrExp("nobody");
  Name->SetInitValue(Nobody.get());
  List.SetVarExp("Count", Count);
  List.SetVarExp("Name", Name);
  List.SetVarExp("Flag", CreateStrExp("Y").release());
  List.SetParentEnabled(true);

  // The copy is checked for entry order, case-insensitive names, value types and initial values.
  std::unique_ptr<TBaseObject> Copy = List.DuplicateSelf();
  auto& Back = As<TVarList>(Copy);
  ASSERT_EQ(Back.GetCount(), 3);
  EXPECT_EQ(Back.GetString(0), "Count");
  TExpression* BackCount = Back.GetVarExp("count");
  ASSERT_NE(BackCount, nullptr);
  EXPECT_EQ(BackCount->GetInteger(), 12);
  ASSERT_NE(Back.GetVarExp("NAME"), nullptr);
  EXPECT_EQ(Back.GetVarExp("NAME")->GetString(), "Smith");
  ASSERT_NE(Back.GetVarExp("Flag"), nullptr);
  // "Y" comes back with type etChar and no initial value, because it was stored without one.
  EXPECT_EQ(Back.GetVarExp("Flag")->GetDataType(), etChar);
  EXPECT_EQ(Back.GetVarExp("Flag")->GetInitValue(), nullptr);

  // Init on the copy resets its own nodes to 0 and "nobody", while the original Count stays 12.
  Back.Init();
  EXPECT_EQ(BackCount->GetInteger(), 0);
  EXPECT_EQ(Back.GetVarExp("Name")->GetString(), "nobody");
  EXPECT_EQ(List.GetVarExp("Count")->GetInteger(), 12);  // the original is its own
}

TEST(VarList, DestroyedCurrentListHandsTheTranslatorToItsParent) {
  TExpTranslator Translator;
  SetTranslator(&Translator);
  auto Outer = CreateVarList(nullptr);
  auto Inner = CreateVarList(Outer.get());
  SetVarList(Inner.get());
  ASSERT_EQ(GetVarList(), Inner.get());
  Inner.reset();
  // When the translator's current list is destroyed, it becomes current in place of that list's
  // parent.
  EXPECT_EQ(GetVarList(), Outer.get());
  auto Unrelated = CreateVarList(nullptr);
  Unrelated.reset();  // not current: the translator's list stays
  EXPECT_EQ(GetVarList(), Outer.get());
  Outer.reset();
  EXPECT_EQ(GetVarList(), nullptr);
  // The translator is detached so that later code does not keep a pointer to this local object.
  SetTranslator(nullptr);
}

// A list that outlives the thread's expression context (here a thread_local made before it,
// so destroyed after it) must not reach into the destroyed context.
TEST(VarListLifetime, AListDestroyedAfterTheThreadContextLeavesItAlone) {
  // A fresh thread makes its own expression context, and that context is torn down when the thread
  // exits.
  std::thread([] {
    // Late is built before CreatePubVarList makes the context, so at thread exit it is destroyed
    // after the context; join returning shows that teardown finished.
    thread_local TVarList Late;
    CreatePubVarList();
    SetVarList(&Late);
    EXPECT_EQ(GetVarList(), &Late);
  }).join();
}

}  // namespace
