// The dataset adapter classes without a database: defaults, the delimiter setters, what is
// stored and read back, copies and comparisons, the variables of the fields, the batch rule,
// run copies and the abstract operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/environment/environment.h"
#include "expression/context.h"
#include "expression/db_var_list.h"
#include "libutil/secret_text.h"
#include "persistence/class_registry.h"
#include "persistence/object_stream.h"
#include "persistence/stream_text.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "tests/engine/datasets/dataset_doubles.h"
#include "tests/support/stored_object.h"

namespace {

// Sealing needs the installation key: a fixed one, set before anything seals.
class TSecretKeyEnvironment : public ::testing::Environment {
 public:
  // gtest runs this before any test in the binary, so the variable is present before anything
  // seals a password. The final argument 1 overwrites any value already in the environment.
  void SetUp() override {
    ::setenv("PELMORA_SECRET_KEY",
             "3c1f0e5a9b7d2c4e6f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6", 1);
  }
};
// The pointer is kept only so the registration runs during static initialization. gtest takes
// ownership of the environment it is given.
const auto* const SecretKeyEnvironment =
    ::testing::AddGlobalTestEnvironment(new TSecretKeyEnvironment);

// The stream of Obj with Line added after the root's line that starts with After.
std::string StreamWithLine(TBaseObject& Obj, const std::string& After, const std::string& Line) {
  // The helper works on the text form of the object stream: it locates the root-level property
  // line (two-space indent) beginning with After, inserts Line after it, and converts back to
  // bytes. It returns an empty string when After is not found, which every caller asserts against.
  std::string Text = ObjectStreamToText(StreamBytes(Obj));
  const std::size_t At = Text.find("\n  " + After);
  if (At == std::string::npos) return {};
  // The search starts past the newline that begins the match, so End is the newline that ends the
  // matched line, and the insertion lands just after it.
  const std::size_t End = Text.find('\n', At + 1);
  Text.insert(End + 1, "  " + Line + "\n");
  const std::vector<uint8_t> Bytes = TextToObjectStream(Text);
  return {Bytes.begin(), Bytes.end()};
}

std::unique_ptr<TXFFieldDef> Field(const std::string& Name, TFieldType Type = ftString) {
  auto Def = std::make_unique<TXFFieldDef>();
  Def->SetName(Name);
  Def->SetDataType(Type);
  return Def;
}

// An adapter whose kind name a test chooses.
class TNamedKind : public TXFCustomDataSet {
 public:
  // An adapter reporting any chosen object name, so tests can mix several kinds without new
  // classes. The run-copy test also uses it as a class MakeRunCopy refuses.
  explicit TNamedKind(std::string ObjectName = "Named") : FObjectName(std::move(ObjectName)) {}
  std::string GetObjectName() const override { return FObjectName; }

 private:
  std::string FObjectName;
};

// Every default is compared as text so the cases share one table. Enumerations and numbers go
// through S, and characters become one-character strings. With no DBLink set, the effective import
// mode equals the stored imAppend, and a fresh adapter has no index definitions at all.
TEST(DataSetDefaults, FreshAdapterHoldsTheInitialValues) {
  TXFCustomDataSet D;
  const TXFBaseDataSet Base;
  struct TCase {
    const char* Name;
    std::string Actual;
    std::string Expected;
  };
  // The generic lambda turns any integral, enum or bool value into its decimal text, so S(fdTab)
  // on both sides compares the enumerators.
  auto S = [](auto V) { return std::to_string(V); };
  const std::vector<TCase> Cases = {
      {"name", D.GetName(), ""},
      {"object name", D.GetObjectName(), "CustomDataSet"},
      {"base object name", Base.GetObjectName(), "TBaseDataSet"},
      {"animated status", S(D.GetAnimatedStatus()), "1"},
      {"title status", D.GetTitleStatus(), "Importing..."},
      {"field delimiter", S(D.GetFieldDelimiter()), S(fdTab)},
      {"field delimiter character", std::string(1, D.GetFieldDelimiterCustom()), "\t"},
      {"text qualifier", S(D.GetTextQualifier()), S(tqQuot)},
      {"text qualifier character", std::string(1, D.GetTextQualifierCustom()), "\""},
      {"record separator", S(D.GetRecordSeparator()), S(rsCRLF)},
      {"record separator text", D.GetRecordSeparatorCustom(), "\r\n"},
      {"fixed", S(D.GetFixed()), "0"},
      {"purpose", S(D.GetPurpose()), "0"},
      {"row first", S(D.GetRowFirst()), "1"},
      {"row last", S(D.GetRowLast()), "2147483647"},
      {"options", S(D.GetOptions()), "0"},
      {"post records", S(D.GetPostRecords()), "500"},
      {"stored import mode", S(D.GetStoredImportMode()), S(imAppend)},
      {"import mode without a DBLink", S(D.GetImportMode()), S(imAppend)},
      {"port", D.GetDatabaseInfo().GetPort(), "1521"},
      {"connect type", S(D.GetDatabaseInfo().GetConnectType()), S(ctDBParams)},
      {"password", D.GetDatabaseInfo().GetPassWord(), ""},
      {"Boolean true text", D.GetDataFormats().GetBooleanTrue(), "True"},
      {"Boolean false text", D.GetDataFormats().GetBooleanFalse(), "False"},
      {"date order", S(D.GetDataFormats().GetDateOrder()), S(doMDY)},
      {"file filters", D.FillFileFilters(), "All files (*.*)|*.*"},
      {"fields text without fields", D.GetFieldsStr(), "*"},
      {"index definitions", S(D.GetIndexDefs() != nullptr), "0"},
      {"create table statement", D.GetCreateTableSQL(), ""},
      {"importing", S(D.GetImporting()), "0"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.Actual, C.Expected) << C.Name;
}

// The root class's run steps do nothing and report no data. GetFieldValue hands back its input, so
// the text "1+1" is not evaluated here, unlike the custom adapter in the expression test.
TEST(DataSetDefaults, BaseOperationsDoNothing) {
  TXFBaseDataSet D;
  D.BeforeImport();
  D.GoFirst();
  D.GoNext();
  D.AfterImport();
  EXPECT_FALSE(D.NeedMore());
  EXPECT_TRUE(D.GetValues("ID").IsNull());
  EXPECT_EQ(D.GetFieldValue(TFieldValue::FromText("1+1")), TFieldValue::FromText("1+1"));
  EXPECT_FALSE(D.FieldIsTruncated());
  EXPECT_FALSE(D.OpenNextTable());
  // The summary exists only once asked for; each call starts it afresh.
  D.AddInfoToSummary("lost");
  D.GetSummary().Add("line");
  D.AddInfoToSummary("added");
  // The GetSummary call inside this check starts a new empty summary, so neither "line" nor
  // "added" is counted.
  EXPECT_EQ(D.GetSummary().GetCount(), 0);
}

// Each abstract operation must throw EAbstractError whose message contains the operation's name. A
// call that returns normally counts as a failure.
TEST(DataSetDefaults, AbstractOperationsRaise) {
  TXFCustomDataSet D;
  TStringList Names;
  TMemoryTable Rows;
  const std::vector<std::pair<const char*, std::function<void()>>> Cases = {
      {"InitDatabase", [&] { D.InitDatabase(); }},
      {"GetTableNames", [&] { D.GetTableNames(Names); }},
      {"TableIsExist", [&] { D.TableIsExist(); }},
      {"DataSetBeforeOpen", [&] { D.DataSetBeforeOpen(Rows); }},
  };
  for (const auto& [Name, Call] : Cases) {
    try {
      Call();
      ADD_FAILURE() << Name << " did not raise";
    } catch (const EAbstractError& E) {
      EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
    }
  }
}

// Setting the character picks the matching choice (';' gives fdSemicolon, '\0' gives fdNone), and
// any character without a choice gives fdCustom. Setting a choice sets its character, while
// choosing fdCustom keeps the character already set.
TEST(DataSetSetters, DelimiterChoicesAndCharactersStayInStep) {
  struct TCase {
    const char* Name;
    std::function<void(TXFBaseDataSet&)> Set;
    TXFFieldDelimiter Delimiter;
    char Character;
  };
  const std::vector<TCase> Cases = {
      {"semicolon character", [](auto& D) { D.SetFieldDelimiterCustom(';'); }, fdSemicolon, ';'},
      {"comma character", [](auto& D) { D.SetFieldDelimiterCustom(','); }, fdComma, ','},
      {"blank character", [](auto& D) { D.SetFieldDelimiterCustom(' '); }, fdSpace, ' '},
      {"zero character", [](auto& D) { D.SetFieldDelimiterCustom('\0'); }, fdNone, '\0'},
      {"tab character", [](auto& D) { D.SetFieldDelimiterCustom('\t'); }, fdTab, '\t'},
      {"other character", [](auto& D) { D.SetFieldDelimiterCustom('|'); }, fdCustom, '|'},
      {"custom choice keeps the character",
       [](auto& D) {
         // The character must be set before the custom choice, because the custom choice keeps
         // whatever character is present.
         D.SetFieldDelimiterCustom('|');
         D.SetFieldDelimiter(fdCustom);
       },
       fdCustom, '|'},
      {"none choice", [](auto& D) { D.SetFieldDelimiter(fdNone); }, fdNone, '\0'},
      {"semicolon choice", [](auto& D) { D.SetFieldDelimiter(fdSemicolon); }, fdSemicolon, ';'},
      {"comma choice", [](auto& D) { D.SetFieldDelimiter(fdComma); }, fdComma, ','},
      {"space choice", [](auto& D) { D.SetFieldDelimiter(fdSpace); }, fdSpace, ' '},
  };
  for (const TCase& C : Cases) {
    // Each case gets a fresh adapter, so no earlier case's setting leaks into the next.
    TXFBaseDataSet D;
    C.Set(D);
    EXPECT_EQ(D.GetFieldDelimiter(), C.Delimiter) << C.Name;
    EXPECT_EQ(D.GetFieldDelimiterCustom(), C.Character) << C.Name;
  }
}

// The qualifier and separator follow the same pairing rule as the delimiter. Each row also checks
// the other property, so a qualifier change must leave the separator at CR LF and a separator
// change must leave the qualifier at '"'.
TEST(DataSetSetters, QualifierAndSeparatorChoicesStayInStep) {
  struct TCase {
    const char* Name;
    std::function<void(TXFBaseDataSet&)> Set;
    TXFTextQualifier Qualifier;
    char QualifierCharacter;
    TXFRecordSeparator Separator;
    std::string SeparatorText;
  };
  const std::vector<TCase> Cases = {
      {"apostrophe", [](auto& D) { D.SetTextQualifierCustom('\''); }, tqApos, '\'', rsCRLF, "\r\n"},
      {"zero qualifier", [](auto& D) { D.SetTextQualifierCustom('\0'); }, tqNone, '\0', rsCRLF,
       "\r\n"},
      {"other qualifier kept by the custom choice",
       [](auto& D) {
         D.SetTextQualifierCustom('#');
         D.SetTextQualifier(tqCustom);
       },
       tqCustom, '#', rsCRLF, "\r\n"},
      {"quote choice after another",
       [](auto& D) {
         // Choosing quote after apostrophe must bring the character back to '"', not keep the
         // apostrophe.
         D.SetTextQualifier(tqApos);
         D.SetTextQualifier(tqQuot);
       },
       tqQuot, '"', rsCRLF, "\r\n"},
      {"LF text", [](auto& D) { D.SetRecordSeparatorCustom("\n"); }, tqQuot, '"', rsLF, "\n"},
      {"CR text", [](auto& D) { D.SetRecordSeparatorCustom("\r"); }, tqQuot, '"', rsCR, "\r"},
      {"other text kept by the custom choice",
       [](auto& D) {
         // A separator text with no choice of its own, such as "||\n", is kept when rsCustom is
         // chosen afterwards.
         D.SetRecordSeparatorCustom("||\n");
         D.SetRecordSeparator(rsCustom);
       },
       tqQuot, '"', rsCustom, "||\n"},
      {"LF choice", [](auto& D) { D.SetRecordSeparator(rsLF); }, tqQuot, '"', rsLF, "\n"},
      {"CR LF choice after CR",
       [](auto& D) {
         D.SetRecordSeparator(rsCR);
         D.SetRecordSeparator(rsCRLF);
       },
       tqQuot, '"', rsCRLF, "\r\n"},
  };
  for (const TCase& C : Cases) {
    TXFBaseDataSet D;
    C.Set(D);
    EXPECT_EQ(D.GetTextQualifier(), C.Qualifier) << C.Name;
    EXPECT_EQ(D.GetTextQualifierCustom(), C.QualifierCharacter) << C.Name;
    EXPECT_EQ(D.GetRecordSeparator(), C.Separator) << C.Name;
    EXPECT_EQ(D.GetRecordSeparatorCustom(), C.SeparatorText) << C.Name;
  }
}

// ---- Persistence -----------------------------------------------------------------------

struct TPersistCase {
  // Set configures a fresh adapter, Stored is the exact ordered list of property names the stream
  // holds, and Check runs on the copy read back from that stream.
  const char* Name;
  std::function<void(TXFCustomDataSet&)> Set;
  std::vector<std::string> Stored;
  std::function<void(const TXFCustomDataSet&)> Check;
};

// The first two cases show that empty texts and zero numbers are not written, so reading keeps the
// constructor's defaults, while Booleans such as FFixed are written even when false. The third
// case fixes the full write order.
std::vector<TPersistCase> PersistCases() {
  return {
      {"fresh adapter: empty texts and zeros are left out",
       [](auto&) {},
       {"AnimatedStatus", "TitleStatus", "FieldDelimiterCustom", "TextQualifierCustom",
        "RecordSeparatorCustom", "FFixed", "RowFirst", "RowLast", "FieldDelimiter",
        "RecordSeparator", "PostRecords", "FDataFormats", "DataBaseInfo", "FieldDefs"},
       [](const auto& D) {
         EXPECT_EQ(D.GetRowFirst(), 1);
         EXPECT_EQ(D.GetFieldDelimiter(), fdTab);
         EXPECT_EQ(D.GetPostRecords(), 500);
       }},
      {"values without data read back as the initial values",
       [](auto& D) {
         // Each of these values is zero, none or empty, so its property drops out of the stream,
         // including FieldDelimiterCustom, whose character becomes '\0'.
         D.SetRowFirst(0);
         D.SetFieldDelimiter(fdNone);
         D.SetPostRecords(0);
         D.SetTitleStatus("");
         D.SetAnimatedStatus(false);
       },
       {"AnimatedStatus", "TextQualifierCustom", "RecordSeparatorCustom", "FFixed", "RowLast",
        "RecordSeparator", "FDataFormats", "DataBaseInfo", "FieldDefs"},
       [](const auto& D) {
         EXPECT_EQ(D.GetRowFirst(), 1);
         EXPECT_EQ(D.GetFieldDelimiter(), fdTab);
         EXPECT_EQ(D.GetFieldDelimiterCustom(), '\t');
         EXPECT_EQ(D.GetPostRecords(), 500);
         EXPECT_EQ(D.GetTitleStatus(), "Importing...");
         EXPECT_FALSE(D.GetAnimatedStatus()) << "Booleans are always written";
       }},
      {"every setting, in the order of the class",
       [](auto& D) {
         D.SetDatasetKeys("ID;NAME");
         D.SetIndexInChart(7);
         D.SetFieldDelimiterCustom('|');
         // Only the qualifier's character is stored, so the copy read back has the apostrophe but
         // the default quote choice.
         D.SetTextQualifier(tqApos);
         D.SetRecordSeparator(rsLF);
         D.SetFixed(true);
         D.SetTableName("orders");
         D.SetRowFirst(3);
         D.SetRowLast(90);
         D.SetDescription("Daily orders");
         D.SetName("Orders");
         // Options and Purpose are bit sets, so combined flags must survive the round trip as one
         // number.
         D.SetOptions(1 << doExtendedStatistic);
         D.SetPurpose(dpSource | dpTarget);
         D.SetPostRecords(50);
         D.GetDataFormats().SetDateOrder(doYMD);
         D.GetDataFormats().SetBooleanTrue("yes");
         D.GetDatabaseInfo().SetHostName("db.example");
         D.GetDatabaseInfo().SetConnectType(ctMySQL);
         D.GetFieldDefs().AddFieldDef(Field("ID", ftInteger));
       },
       {"AnimatedStatus",
        "DatasetKeys",
        "TitleStatus",
        "FieldDelimiterCustom",
        "TextQualifierCustom",
        "RecordSeparatorCustom",
        "FFixed",
        "TableName",
        "RowFirst",
        "RowLast",
        "Description",
        "Name",
        "Options",
        "FieldDelimiter",
        "RecordSeparator",
        "Purpose",
        "PostRecords",
        "FDataFormats",
        "DataBaseInfo",
        "FieldDefs"},
       [](const auto& D) {
         EXPECT_EQ(D.GetDatasetKeys(), "ID;NAME");
         EXPECT_EQ(D.GetIndexInChart(), 0) << "the chart position is not stored";
         EXPECT_EQ(D.GetFieldDelimiter(), fdCustom);
         EXPECT_EQ(D.GetFieldDelimiterCustom(), '|');
         EXPECT_EQ(D.GetTextQualifierCustom(), '\'');
         EXPECT_EQ(D.GetTextQualifier(), tqQuot) << "the qualifier choice is not stored";
         EXPECT_EQ(D.GetRecordSeparator(), rsLF);
         EXPECT_EQ(D.GetRecordSeparatorCustom(), "\n");
         EXPECT_TRUE(D.GetFixed());
         EXPECT_EQ(D.GetTableName(), "orders");
         EXPECT_EQ(D.GetRowFirst(), 3);
         EXPECT_EQ(D.GetRowLast(), 90);
         EXPECT_EQ(D.GetDescription(), "Daily orders");
         EXPECT_EQ(D.GetName(), "Orders");
         EXPECT_EQ(D.GetOptions(), 1 << doExtendedStatistic);
         EXPECT_EQ(D.GetPurpose(), dpSource | dpTarget);
         EXPECT_EQ(D.GetPostRecords(), 50);
         EXPECT_EQ(D.GetDataFormats().GetDateOrder(), doYMD);
         EXPECT_EQ(D.GetDataFormats().GetBooleanTrue(), "yes");
         EXPECT_EQ(D.GetDataBaseInfo().GetHostName(), "db.example");
         EXPECT_EQ(D.GetDataBaseInfo().GetConnectType(), ctMySQL);
         EXPECT_EQ(D.GetFieldsStr(), "ID");
       }},
  };
}

// StoredNames lists what the stream holds, and ReadBack returns null when the bytes cannot be
// read, hence the assertion before Check dereferences it.
TEST(DataSetPersistence, WritesSettingsWithDataInOrderAndReadsThemBack) {
  for (const TPersistCase& C : PersistCases()) {
    SCOPED_TRACE(C.Name);
    TXFCustomDataSet D;
    C.Set(D);
    EXPECT_EQ(StoredNames(D), C.Stored);
    auto Read = ReadBack<TXFCustomDataSet>(D);
    ASSERT_TRUE(Read);
    C.Check(*Read);
  }
}

// A line carrying the import mode is spliced in after Name, in the form older streams used.
// Reading takes its value 2 as imAppendUpdate, but writing the object again leaves the property
// out.
TEST(DataSetPersistence, ImportModeOfOlderFilesIsReadButNeverWritten) {
  TXFCustomDataSet D;
  D.SetName("Old");
  const std::string Older = StreamWithLine(D, "Name = ", "ImportMode = 02 2");
  ASSERT_FALSE(Older.empty());
  std::unique_ptr<TBaseObject> Read = ReadBytes(Older);
  auto* Typed = dynamic_cast<TXFCustomDataSet*>(Read.get());
  ASSERT_NE(Typed, nullptr);
  EXPECT_EQ(Typed->GetStoredImportMode(), imAppendUpdate);
  EXPECT_EQ(Typed->GetName(), "Old");
  const std::vector<std::string> Names = StoredNames(*Typed);
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "ImportMode"), 0);
}

// Each spliced value lies past its enumeration, and reading must stop with an EReadError saying so
// rather than keep an undefined enumerator.
TEST(DataSetPersistence, EnumerationsOutOfRangeAreRefused) {
  struct TCase {
    const char* Name;
    std::string After;
    std::string Line;
  };
  const std::vector<TCase> Cases = {
      {"import mode", "Name = ", "ImportMode = 02 9"},
      {"field delimiter", "Name = ", "FieldDelimiter = 02 6"},
      {"record separator", "Name = ", "RecordSeparator = 02 9"},
  };
  for (const TCase& C : Cases) {
    TXFCustomDataSet D;
    D.SetName("Bad");
    const std::string Bytes = StreamWithLine(D, C.After, C.Line);
    ASSERT_FALSE(Bytes.empty()) << C.Name;
    try {
      ReadBytes(Bytes);
      ADD_FAILURE() << C.Name << " was taken";
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find("is not one of its values"), std::string::npos)
          << E.what();
    }
  }
}

// The stream must not contain any part of the clear password but must contain the seal marker.
// Reading unseals it exactly, apostrophe and non-ASCII letters included.
TEST(DataSetPersistence, PasswordIsSealedInTheStreamAndReadBack) {
  TXFCustomDataSet D;
  D.GetDatabaseInfo().SetUserName("scott");
  D.GetDatabaseInfo().SetPassWord("t'ger ünd 1");
  const std::string Bytes = StreamBytes(D);
  EXPECT_EQ(Bytes.find("t'ger"), std::string::npos);
  EXPECT_NE(Bytes.find("{pelmora-sealed-1}"), std::string::npos);
  auto Read = ReadBack<TXFCustomDataSet>(D);
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read->GetDatabaseInfo().GetPassWord(), "t'ger ünd 1");
}

// A connection stream is built by hand with a clear PassWord line after UserName: reading takes
// the clear text as the password. The same line with the seal marker and a body that cannot be
// unsealed throws ESecretError instead.
TEST(DataSetPersistence, PlainPasswordOfAnOlderFileIsTakenAndDamagedSealIsRefused) {
  TDataBaseInfo Info;
  Info.SetUserName("scott");
  TMemoryStream Stream;
  StreamWriteObject(Stream, &Info);
  std::string Text = ObjectStreamToText(std::string(Stream.Data().begin(), Stream.Data().end()));
  const std::size_t At = Text.find("\n  UserName");
  ASSERT_NE(At, std::string::npos);
  const std::size_t End = Text.find('\n', At + 1);
  // The line goes right after the UserName line, the same splice StreamWithLine makes for
  // adapters.
  const std::string Plain =
      Text.substr(0, End + 1) + "  PassWord = 06 \"tiger\"\n" + Text.substr(End + 1);
  std::vector<uint8_t> Bytes = TextToObjectStream(Plain);
  auto Read = ReadBytes({Bytes.begin(), Bytes.end()});
  auto* Typed = dynamic_cast<TDataBaseInfo*>(Read.get());
  ASSERT_NE(Typed, nullptr);
  EXPECT_EQ(Typed->GetPassWord(), "tiger");

  const std::string Damaged = Text.substr(0, End + 1) +
                              "  PassWord = 06 \"{pelmora-sealed-1}AAAA\"\n" + Text.substr(End + 1);
  Bytes = TextToObjectStream(Damaged);
  EXPECT_THROW(ReadBytes({Bytes.begin(), Bytes.end()}), ESecretError);
}

// ---- Copies and comparisons ------------------------------------------------------------

struct TMemberCase {
  const char* Name;
  std::function<void(TXFCustomDataSet&)> Set;
  // Same reports whether two adapters agree on the one member a case changes. It is used both to
  // prove the change matters and to prove Assign copied it.
  std::function<bool(const TXFCustomDataSet&, const TXFCustomDataSet&)> Same;
};

std::vector<TMemberCase> AssignedMembers() {
  return {
      {"FieldDefs", [](auto& D) { D.GetFieldDefs().AddFieldDef(Field("ID")); },
       [](const auto& A, const auto& B) { return A.GetFieldsStr() == B.GetFieldsStr(); }},
      {"PostRecords", [](auto& D) { D.SetPostRecords(9); },
       [](const auto& A, const auto& B) { return A.GetPostRecords() == B.GetPostRecords(); }},
      {"VarList",
       [](auto& D) {
         // The variable list is built while the name is "V" and is not rebuilt afterwards, so
         // clearing the name leaves the list different from a fresh adapter's while Name itself is
         // back to its default.
         D.SetName("V");
         D.GetVarList();
         D.SetName("");
       },
       [](const auto& A, const auto& B) {
         // GetVarList is non-const because it may build the list, hence the casts.
         return const_cast<TXFCustomDataSet&>(A).GetVarList().GetText() ==
                const_cast<TXFCustomDataSet&>(B).GetVarList().GetText();
       }},
      {"DataBaseInfo", [](auto& D) { D.GetDatabaseInfo().SetPassWord("pw"); },
       [](const auto& A, const auto& B) {
         return A.GetDataBaseInfo().EqualTo(B.GetDataBaseInfo());
       }},
      {"AnimatedStatus", [](auto& D) { D.SetAnimatedStatus(false); },
       [](const auto& A, const auto& B) { return A.GetAnimatedStatus() == B.GetAnimatedStatus(); }},
      {"DatasetKeys", [](auto& D) { D.SetDatasetKeys("K"); },
       [](const auto& A, const auto& B) { return A.GetDatasetKeys() == B.GetDatasetKeys(); }},
      {"IndexInChart", [](auto& D) { D.SetIndexInChart(4); },
       [](const auto& A, const auto& B) { return A.GetIndexInChart() == B.GetIndexInChart(); }},
      {"TitleStatus", [](auto& D) { D.SetTitleStatus("T"); },
       [](const auto& A, const auto& B) { return A.GetTitleStatus() == B.GetTitleStatus(); }},
      {"FieldDelimiter", [](auto& D) { D.SetFieldDelimiterCustom('|'); },
       [](const auto& A, const auto& B) {
         return A.GetFieldDelimiterCustom() == B.GetFieldDelimiterCustom() &&
                A.GetFieldDelimiter() == B.GetFieldDelimiter();
       }},
      {"TextQualifier", [](auto& D) { D.SetTextQualifierCustom('#'); },
       [](const auto& A, const auto& B) {
         return A.GetTextQualifierCustom() == B.GetTextQualifierCustom() &&
                A.GetTextQualifier() == B.GetTextQualifier();
       }},
      {"RecordSeparator", [](auto& D) { D.SetRecordSeparatorCustom(";;"); },
       [](const auto& A, const auto& B) {
         return A.GetRecordSeparatorCustom() == B.GetRecordSeparatorCustom() &&
                A.GetRecordSeparator() == B.GetRecordSeparator();
       }},
      {"Fixed", [](auto& D) { D.SetFixed(true); },
       [](const auto& A, const auto& B) { return A.GetFixed() == B.GetFixed(); }},
      {"Purpose", [](auto& D) { D.SetPurpose(dpTarget); },
       [](const auto& A, const auto& B) { return A.GetPurpose() == B.GetPurpose(); }},
      {"TableName", [](auto& D) { D.SetTableName("t"); },
       [](const auto& A, const auto& B) { return A.GetTableName() == B.GetTableName(); }},
      {"RowFirst", [](auto& D) { D.SetRowFirst(5); },
       [](const auto& A, const auto& B) { return A.GetRowFirst() == B.GetRowFirst(); }},
      {"RowLast", [](auto& D) { D.SetRowLast(6); },
       [](const auto& A, const auto& B) { return A.GetRowLast() == B.GetRowLast(); }},
      {"Description", [](auto& D) { D.SetDescription("d"); },
       [](const auto& A, const auto& B) { return A.GetDescription() == B.GetDescription(); }},
      {"Name", [](auto& D) { D.SetName("n"); },
       [](const auto& A, const auto& B) { return A.GetName() == B.GetName(); }},
      {"Options", [](auto& D) { D.SetOptions(1); },
       [](const auto& A, const auto& B) { return A.GetOptions() == B.GetOptions(); }},
      {"DataFormats", [](auto& D) { D.GetDataFormats().SetBooleanFalse("no"); },
       [](const auto& A, const auto& B) { return A.GetDataFormats() == B.GetDataFormats(); }},
  };
}

TEST(DataSetCopies, AssignCopiesEveryMemberOfItsList) {
  for (const TMemberCase& C : AssignedMembers()) {
    TXFCustomDataSet Source, Target;
    C.Set(Source);
    // Without this check a change that leaves the member at its default would make the case pass
    // without testing Assign.
    ASSERT_FALSE(C.Same(Source, Target)) << C.Name << ": the change makes no difference";
    Target.Assign(Source);
    EXPECT_TRUE(C.Same(Source, Target)) << C.Name;
  }
}

// Assign copies settings but not run state: the target gets no DBLink and no summary lines. A
// source that is not a dataset raises EConvertError.
TEST(DataSetCopies, AssignLeavesRunStateAndRefusesOtherClasses) {
  TFakeDBLink Link;
  TXFCustomDataSet Source, Target;
  Source.SetDBLink(&Link);
  Source.GetSummary();
  Source.AddInfoToSummary("line");
  Target.Assign(Source);
  EXPECT_EQ(Target.GetDBLink(), nullptr);
  EXPECT_EQ(Target.GetSummary().GetCount(), 0);
  TDataBaseInfo NotADataSet;
  EXPECT_THROW(Target.Assign(NotADataSet), EConvertError);
}

// EqualTo on adapters compares names case-sensitively and is not symmetric across classes: the
// custom adapter rejects the root class, but the root accepts the custom one because it compares
// names only. Connection settings such as the host name do not count.
TEST(DataSetCopies, EqualToComparesNamesAndKinds) {
  TXFCustomDataSet A, B;
  TXFBaseDataSet Base;
  A.SetName("Cust");
  Base.SetName("Cust");
  struct TCase {
    const char* Name;
    std::string OtherName;
    bool Expected;
  };
  for (const TCase& C : std::vector<TCase>{{"same name", "Cust", true},
                                           {"other name", "Orders", false},
                                           {"name in other case", "cust", false}}) {
    B.SetName(C.OtherName);
    EXPECT_EQ(A.EqualTo(B), C.Expected) << C.Name;
  }
  EXPECT_FALSE(A.EqualTo(Base)) << "a record-set adapter equals only its kind";
  EXPECT_TRUE(Base.EqualTo(A)) << "the root compares names only";
  B.SetName("Cust");
  B.GetDatabaseInfo().SetHostName("elsewhere");
  EXPECT_TRUE(A.EqualTo(B)) << "connections are compared by table kinds only";
}

// Every stored connection setting counts in equality, the user name case-sensitively, but the
// connected flag does not. Assign still copies that flag, as the last check of each case shows.
TEST(DataSetCopies, DataBaseInfoEqualityLeavesOutTheConnectedState) {
  struct TCase {
    const char* Name;
    std::function<void(TDataBaseInfo&)> Set;
    bool Equal;
  };
  const std::vector<TCase> Cases = {
      {"ConnectType", [](auto& I) { I.SetConnectType(ctAlias); }, false},
      {"SID", [](auto& I) { I.SetSID("x"); }, false},
      {"Port", [](auto& I) { I.SetPort("3306"); }, false},
      {"AliasName", [](auto& I) { I.SetAliasName("x"); }, false},
      {"DriverName", [](auto& I) { I.SetDriverName("x"); }, false},
      {"ServerName", [](auto& I) { I.SetServerName("x"); }, false},
      {"DataBaseName", [](auto& I) { I.SetDataBaseName("x"); }, false},
      {"Path", [](auto& I) { I.SetPath("x"); }, false},
      {"HostName", [](auto& I) { I.SetHostName("x"); }, false},
      {"UserName", [](auto& I) { I.SetUserName("x"); }, false},
      {"PassWord", [](auto& I) { I.SetPassWord("x"); }, false},
      {"user name case", [](auto& I) { I.SetUserName("Scott"); }, false},
      {"DBConnected", [](auto& I) { I.SetDBConnected(true); }, true},
  };
  for (const TCase& C : Cases) {
    TDataBaseInfo A, B;
    A.SetUserName("scott");
    B.SetUserName("scott");
    C.Set(B);
    EXPECT_EQ(A.EqualTo(B), C.Equal) << C.Name;
    TDataBaseInfo Copy;
    Copy.Assign(B);
    EXPECT_TRUE(Copy.EqualTo(B)) << C.Name;
    EXPECT_EQ(Copy.GetDBConnected(), B.GetDBConnected()) << C.Name;
  }
}

// CopyGeneralProperty takes only the connection, not the name or fields. AssignMetaDataFrom
// replaces the target's fields, drops "Old", removes the blank from "First Name", keeps the types,
// and copies the primary key index. The source keeps its own spelling.
TEST(DataSetCopies, GeneralPropertyAndMetaData) {
  TSqlTableTestDataSet Source, Target;
  Source.SetName("Src");
  Source.GetDatabaseInfo().SetHostName("h");
  Source.GetFieldDefs().AddFieldDef(Field("First Name"));
  Source.GetFieldDefs().AddFieldDef(Field("ID", ftInteger));
  Source.GetIndexDefs()->AddIndexDef().SetFieldExpression("ID");
  Target.CopyGeneralProperty(Source);
  EXPECT_EQ(Target.GetDatabaseInfo().GetHostName(), "h");
  EXPECT_EQ(Target.GetName(), "") << "only the connection is taken";
  EXPECT_EQ(Target.GetFieldsStr(), "*");

  Target.GetFieldDefs().AddFieldDef(Field("Old"));
  Target.AssignMetaDataFrom(Source);
  EXPECT_EQ(Target.GetFieldsStr(), "FirstName,ID");
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetName(), "FirstName");
  EXPECT_EQ(Target.GetFieldDefs().GetObj(1)->GetDataType(), ftInteger);
  ASSERT_NE(Target.GetIndexDefs(), nullptr);
  EXPECT_EQ(Target.GetIndexDefs()->PrimaryKeyColumns(), std::vector<std::string>{"ID"});
  EXPECT_EQ(Source.GetFieldsStr(), "First Name,ID") << "the source is not changed";
}

// ---- Variables, kinds, run copies ------------------------------------------------------

TEST(DataSetVariables, VarListNamesTheDatasetAndItsFields) {
  // The list holds the dataset name first, then one "Dataset.Field" entry per field with blanks
  // turned into underscores. Every variable is an empty string, and the field definitions
  // themselves keep their blanks.
  TXFCustomDataSet D;
  D.SetName("Cust");
  D.GetFieldDefs().AddFieldDef(Field("ID", ftInteger));
  D.GetFieldDefs().AddFieldDef(Field("First Name"));
  TDBVarList& Vars = D.GetVarList();
  ASSERT_EQ(Vars.GetCount(), 3);
  EXPECT_EQ(Vars.GetString(0), "Cust");
  EXPECT_EQ(Vars.GetString(1), "Cust.ID");
  EXPECT_EQ(Vars.GetString(2), "Cust.First_Name");
  for (int I = 0; I < 3; ++I) {
    ASSERT_NE(Vars.GetVar(I), nullptr);
    EXPECT_EQ(Vars.GetVar(I)->GetDataType(), etString);
    EXPECT_EQ(Vars.GetVar(I)->GetString(), "");
  }
  EXPECT_EQ(D.GetFieldsStr(), "ID,First Name");
  // Filled once: a later field joins only after the list is cleared by a reopen.
  D.GetFieldDefs().AddFieldDef(Field("Late"));
  EXPECT_EQ(D.GetVarList().GetCount(), 3);
}

// GetAllDataSetTypes appends each adapter's object name unless the list already holds it, keeping
// first-seen order. The match is case-sensitive, so the entry already present does not stop "Text
// File" being added.
TEST(DataSetKinds, AllDataSetTypesListsEachKindOnceInFirstOrder) {
  TXFBaseDataSets DataSets;
  DataSets.AddDataSet("O1", std::make_unique<TNamedKind>("ODBC DataSet"));
  DataSets.AddDataSet("T", std::make_unique<TNamedKind>("Text File"));
  DataSets.AddDataSet("O2", std::make_unique<TNamedKind>("ODBC DataSet"));
  TStringList List;
  List.Add("Text file");  // another spelling is another kind
  GetAllDataSetTypes(DataSets, List);
  EXPECT_EQ(List.GetText(), "Text file\nODBC DataSet\nText File\n");
}

// Update, append-update and delete need target keys. A keys text of only blanks and semicolons
// counts as none, and the refusal message names the target exactly.
TEST(DataSetKinds, TargetsOfKeyedModesNeedKeys) {
  struct TCase {
    TImportMode Mode;
    std::string Keys;
    bool Refused;
  };
  const std::vector<TCase> Cases = {
      {imAppend, "", false},        {imCopy, "", false},     {imUpdate, "", true},
      {imAppendUpdate, "", true},   {imDelete, " ; ", true}, {imUpdate, "ID", false},
      {imDelete, "ID;NAME", false},
  };
  for (const TCase& C : Cases) {
    TXFCustomDataSet Target;
    Target.SetName("Orders");
    Target.SetDatasetKeys(C.Keys);
    try {
      CheckTargetKeys(C.Mode, Target);
      EXPECT_FALSE(C.Refused) << "mode " << int(C.Mode) << " keys '" << C.Keys << "'";
    } catch (const Exception& E) {
      EXPECT_TRUE(C.Refused) << E.what();
      EXPECT_STREQ(E.what(), "No key field in target dataset:Orders.");
    }
  }
}

// For append and copy, an apply is due when the row count reaches a multiple of PostRecords (500
// and 1000 are due, 499 is not), at the last row, or on every row when the every-row flag is set.
// Zero or negative PostRecords waits for the last row. Update modes apply every row, and delete
// never applies, even at the end.
TEST(DataSetKinds, ApplyRuleOfCachedTargets) {
  struct TCase {
    const char* Name;
    TImportMode Mode;
    int64_t Rows;
    int32_t PostRecords;
    bool HasMore;
    bool EveryRow;
    bool Due;
  };
  const std::vector<TCase> Cases = {
      {"append, row 500 of 500", imAppend, 500, 500, true, false, true},
      {"append, row 499", imAppend, 499, 500, true, false, false},
      {"append, row 1000", imAppend, 1000, 500, true, false, true},
      {"copy, last row", imCopy, 7, 500, false, false, true},
      {"append, every row (MySQL)", imAppend, 3, 500, true, true, true},
      {"post records 0: not before the end", imAppend, 500, 0, true, false, false},
      {"post records 0: at the end", imAppend, 501, 0, false, false, true},
      {"negative post records", imCopy, 10, -5, true, false, false},
      {"update applies every row", imUpdate, 3, 500, true, false, true},
      {"append-update applies every row", imAppendUpdate, 3, 500, true, false, true},
      {"delete never", imDelete, 500, 500, false, true, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ApplyDueAfterRow(C.Mode, C.Rows, C.PostRecords, C.HasMore, C.EveryRow), C.Due)
        << C.Name;
}

// MakeRunCopy creates a new object of the design's class, copies its settings, the password
// included, and gives the copy the requested purpose and link. The design keeps its own purpose
// and no link. A kind it cannot find raises EClassNotFound.
TEST(DataSetKinds, RunCopyIsAFreshObjectOfTheSameClass) {
  TFakeDBLink Link;
  TXFCustomDataSet Design;
  Design.SetName("Cust");
  Design.SetPurpose(dpSource | dpTarget);
  Design.GetDatabaseInfo().SetPassWord("pw");
  auto Copy = MakeRunCopy(Design, dpTarget, &Link);
  ASSERT_NE(dynamic_cast<TXFCustomDataSet*>(Copy.get()), nullptr);
  EXPECT_EQ(Copy->GetName(), "Cust");
  EXPECT_EQ(Copy->GetPurpose(), dpTarget);
  EXPECT_EQ(Copy->GetDBLink(), &Link);
  EXPECT_EQ(Design.GetDBLink(), nullptr);
  EXPECT_EQ(Design.GetPurpose(), dpSource | dpTarget);
  EXPECT_EQ(static_cast<TXFCustomDataSet&>(*Copy).GetDatabaseInfo().GetPassWord(), "pw");

  TNamedKind Unregistered;
  EXPECT_THROW(MakeRunCopy(Unregistered, dpSource, &Link), EClassNotFound);
}

// The list streams each adapter with its class, so the read copy recreates a custom adapter and a
// root one in order. SetObj and Delete free the objects they replace or remove.
TEST(DataSetKinds, DataSetListsOwnTheirAdaptersAndStoreThem) {
  TXFBaseDataSets DataSets;
  auto& First = DataSets.AddDataSet("Cust", std::make_unique<TXFCustomDataSet>());
  First.SetName("Cust");
  DataSets.AddDataSet("Export", std::make_unique<TXFBaseDataSet>()).SetName("Export");
  auto Read = ReadBack<TXFBaseDataSets>(DataSets);
  ASSERT_TRUE(Read);
  ASSERT_EQ(Read->GetCount(), 2);
  EXPECT_NE(dynamic_cast<TXFCustomDataSet*>(Read->GetObj(0)), nullptr);
  EXPECT_EQ(Read->GetObj(1)->GetName(), "Export");
  DataSets.SetObj(1, new TXFBaseDataSet);  // the replaced one is freed (ASan watches)
  DataSets.Delete(0);
  EXPECT_EQ(DataSets.GetCount(), 1);
}

// ---- Expression values -----------------------------------------------------------------

TEST(DataSetExpressions, FieldValueFollowsTheNullOptions) {
  // GetFieldValue on the custom adapter evaluates its text as an expression, so the public
  // variables are created here and freed at the end. The global null options are saved before the
  // cases change them.
  CreatePubVarList();
  TExpressionOption& Options = GlobalEnv().GetExpOption();
  const bool OldZero = Options.GetZeroAsNull();
  const bool OldString = Options.GetNullStringAsNull();
  struct TCase {
    const char* Text;
    bool ZeroAsNull;
    bool NullStringAsNull;
    TFieldValue Expected;
  };
  // Zero-as-null turns "0" and "0.0" into null but leaves 2.5 alone, and null-string-as-null turns
  // '' into null. Quoted text keeps a doubled apostrophe as one, and comparisons yield a Boolean.
  const std::vector<TCase> Cases = {
      {"0", true, false, TFieldValue::Null()},
      {"0", false, false, TFieldValue::FromInteger(0)},
      {"1+1", true, true, TFieldValue::FromInteger(2)},
      {"0.0", true, false, TFieldValue::Null()},
      {"2.5", true, false, TFieldValue::FromReal(2.5)},
      {"''", false, true, TFieldValue::Null()},
      {"''", true, false, TFieldValue::FromText("")},
      {"'O''Brien'", false, true, TFieldValue::FromText("O'Brien")},
      {"1=1", true, true, TFieldValue::FromBoolean(true)},
  };
  for (const TCase& C : Cases) {
    Options.SetZeroAsNull(C.ZeroAsNull);
    Options.SetNullStringAsNull(C.NullStringAsNull);
    TXFCustomDataSet D;
    EXPECT_EQ(D.GetFieldValue(TFieldValue::FromText(C.Text)), C.Expected)
        << C.Text << " zero " << C.ZeroAsNull << " string " << C.NullStringAsNull;
  }
  TXFCustomDataSet D;
  try {
    // An incomplete expression must raise an exception whose message begins with "Expression: ".
    // rfind from position 0 is a prefix test.
    D.GetFieldValue(TFieldValue::FromText("1 +"));
    ADD_FAILURE() << "a text that does not translate was taken";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Expression: ", 0), 0u) << E.what();
  }
  // The global options are restored so later tests see the values they started with.
  Options.SetZeroAsNull(OldZero);
  Options.SetNullStringAsNull(OldString);
  FreePubVarList();
}

}  // namespace
