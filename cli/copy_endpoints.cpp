// Parsing the endpoints of the copy command into datasets.
#include "cli/copy_endpoints.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/datasets/file_db_dataset.h"
#include "engine/datasets/text_dataset.h"
#include "engine/exports/export_targets.h"
#include "datalayer/odbc_connection.h"

namespace {

constexpr std::string_view SqlitePrefix = "sqlite:";
constexpr std::string_view MySqlPrefix = "mysql://";
constexpr std::string_view OdbcPrefix = "odbc:";

// Never returns: each message is the text in quotes followed by the reason, which lets Truth and
// MakeEndpoint end without a return on their failing paths.
[[noreturn]] void Fail(const std::string& Text, const std::string& Why) {
  throw std::runtime_error("\"" + Text + "\": " + Why);
}

bool EndsWithNoCase(std::string_view Text, std::string_view Suffix) {
  if (Text.size() < Suffix.size()) return false;
  // Only Text's characters are lowered, so Suffix must be written in lower case; "DATA.CSV" then
  // matches ".csv".
  return std::equal(Suffix.begin(), Suffix.end(), Text.end() - Suffix.size(), [](char A, char B) {
    return std::tolower(static_cast<unsigned char>(A)) == B;
  });
}

// "WHERE#TABLE" split at its last "#"; both parts non-empty.
void SplitTable(const std::string& Text, std::string_view Rest, std::string& Where,
                std::string& Table) {
  // The last "#" is taken, so a hash inside the first part survives: "a#b.db#T" gives "a#b.db" and
  // "T". Hash 0 means an empty first part, and Hash + 1 == size an empty table.
  const std::size_t Hash = Rest.rfind('#');
  if (Hash == std::string_view::npos || Hash == 0 || Hash + 1 == Rest.size())
    Fail(Text, "the table is missing (…#TABLE)");
  Where = Rest.substr(0, Hash);
  Table = Rest.substr(Hash + 1);
}

std::string Absolute(const std::string& File) {
  // Relative paths resolve against the current folder when the endpoint is parsed;
  // lexically_normal drops "." and ".." steps without touching the disk.
  return std::filesystem::absolute(File).lexically_normal().string();
}

// Accepts yes, true or 1 and no, false or 0 in any letter case; anything else fails, naming the
// whole option.
bool Truth(const std::string& Text, const std::string& Value) {
  std::string Lower = Value;
  for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  if (Lower == "yes" || Lower == "true" || Lower == "1") return true;
  if (Lower == "no" || Lower == "false" || Lower == "0") return false;
  Fail(Text, "yes or no expected, not \"" + Value + "\"");
}

// A whole number from 0 up.
int32_t Count(const std::string& Option, const std::string& Value) {
  int32_t Number = 0;
  // The whole value must be read: "12x" stops at x and fails. A leading minus parses, so Number <
  // 0 is what refuses "-3", and a value beyond int32_t reports an error.
  const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Number);
  if (Error != std::errc() || End != Value.data() + Value.size() || Number < 0)
    Fail(Option, "a whole number expected");
  return Number;
}

// The line end of a text file, by its first one: CR LF, else LF.
std::string LineEndOf(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  // Only the first 64 KiB are looked at; a missing or unreadable file reads as nothing and so gets
  // "<lf>".
  std::string Head(65536, '\0');
  File.read(Head.data(), static_cast<std::streamsize>(Head.size()));
  Head.resize(static_cast<std::size_t>(File.gcount()));
  const std::size_t Lf = Head.find('\n');
  // A newline at position 0 has no byte before it and counts as a bare LF.
  return Lf != std::string::npos && Lf > 0 && Head[Lf - 1] == '\r' ? "<cr><lf>" : "<lf>";
}

std::shared_ptr<TXFCustomDataSet> TextFile(const std::string& Text,
                                           const std::vector<std::string>& Options) {
  auto DataSet = std::make_shared<TXFTextDataSet>();
  TTextFileDataset& File = DataSet->GetTextFile();
  // The path is made absolute first, and the dataset takes its table name from the text file, so
  // both name the same resolved file.
  File.SetTableName(Absolute(Text));
  DataSet->SetTableName(File.GetTableName());
  // Defaults of comma, double quote and a header line are set before the options are read, so any
  // option overrides them.
  File.SetColumnSeperator(",");
  File.SetRowSeperator(LineEndOf(File.GetTableName()));
  File.SetStringQualifier("\"");
  File.SetExtractColumnNamesFromFirstLine(true);
  for (const std::string& Option : Options) {
    const std::size_t Equals = Option.find('=');
    if (Equals == std::string::npos) Fail(Option, "NAME=VALUE expected");
    const std::string Name = Option.substr(0, Equals), Value = Option.substr(Equals + 1);
    if (Name == "separator") {
      File.SetColumnSeperator(Value);
    } else if (Name == "row-separator") {
      File.SetRowSeperator(Value);
    } else if (Name == "quote") {
      File.SetStringQualifier(Value);
    } else if (Name == "header") {
      File.SetExtractColumnNamesFromFirstLine(Truth(Option, Value));
    } else if (Name == "skip-rows") {
      File.SetSkipRows(Count(Option, Value));
    } else if (Name == "max-fields-warn") {
      File.SetMaxFieldsWarn(Count(Option, Value));
    } else if (Name == "code-page") {
      File.SetCodePage(Value);
    } else if (Name == "bad-records") {
      File.SetLoadBadRecords(Truth(Option, Value));
    } else {
      Fail(Option,
           "unknown text file option (separator, quote, row-separator, header, skip-rows, "
           "code-page, bad-records)");
    }
  }
  DataSet->SaveDataSetInfo();
  return DataSet;
}

// A dBase table file: its folder as the path, its name as the table. The dataset takes a
// table name as a pattern over the folder, so a name with pattern characters would read
// other files; such a name is refused.
std::shared_ptr<TXFCustomDataSet> DbaseFile(const std::string& Text) {
  const std::filesystem::path File = Absolute(Text);
  const std::string Name = File.filename().string();
  if (Name.find_first_of("*?\\") != std::string::npos)
    Fail(Text, "a dBase file name with *, ? or \\ is not taken here");
  auto DataSet = std::make_shared<TXFFileDBDataSet>();
  DataSet->GetDatabaseInfo().SetPath(File.parent_path().string());
  DataSet->SetTableName(Name);
  return DataSet;
}

std::shared_ptr<TXFCustomDataSet> Sqlite(const std::string& Text) {
  std::string File, Table;
  // The prefix is cut off before splitting, so "sqlite:data/shop.db#Items" yields the file
  // data/shop.db, made absolute, and the table Items.
  SplitTable(Text, std::string_view(Text).substr(SqlitePrefix.size()), File, Table);
  TConnectionParams Params;
  Params.Set("Driver", "SQLite3");
  Params.Set("Database", Absolute(File));
  auto DataSet = std::make_shared<TXFADODataSet>();
  // StepAPI: rows as SQLite steps to them; without it the driver holds the whole result in
  // memory.
  DataSet->GetDatabaseInfo().SetAliasName(OdbcConnectionString(Params, true) + ";StepAPI=1");
  DataSet->SetDatabaseType(std::string(SystemSQLite));
  DataSet->SetTableName(Table);
  return DataSet;
}

std::shared_ptr<TXFCustomDataSet> MySql(const std::string& Text) {
  std::string Where, Table;
  SplitTable(Text, std::string_view(Text).substr(MySqlPrefix.size()), Where, Table);
  // The first "@" ends the user, and the first "/" after it ends the host, so the port stays part
  // of the host text. For example, "root@localhost:3306/shop" gives user root, host localhost:3306
  // and database shop.
  const std::size_t At = Where.find('@');
  const std::size_t Slash = Where.find('/', At == std::string::npos ? 0 : At);
  // Refused: no "@", an empty user (At 0), no "/", an empty host (Slash right after "@"), or an
  // empty database ("/" last).
  if (At == std::string::npos || At == 0 || Slash == std::string::npos || Slash == At + 1 ||
      Slash + 1 == Where.size())
    Fail(Text, "mysql://USER@HOST[:PORT]/DATABASE#TABLE expected");
  auto DataSet = std::make_shared<TXFMySQLDataSet>();
  TDataBaseInfo& Info = DataSet->GetDatabaseInfo();
  Info.SetUserName(Where.substr(0, At));
  Info.SetHostName(Where.substr(At + 1, Slash - At - 1));
  Info.SetDataBaseName(Where.substr(Slash + 1));
  // The password is asked for at parse time, with the whole endpoint text as the prompt's label.
  Info.SetPassWord(ReadPassword(Text));
  DataSet->SetTableName(Table);
  return DataSet;
}

std::shared_ptr<TXFCustomDataSet> Odbc(const std::string& Text) {
  std::string Dsn, Table;
  SplitTable(Text, std::string_view(Text).substr(OdbcPrefix.size()), Dsn, Table);
  auto DataSet = std::make_shared<TXFODBCDataSet>();
  // The text before "#" is the data source name as it stands; a password, possibly empty, is read
  // for every ODBC endpoint.
  DataSet->GetDatabaseInfo().SetAliasName(Dsn);
  DataSet->GetDatabaseInfo().SetPassWord(ReadPassword(Text));
  DataSet->SetTableName(Table);
  return DataSet;
}

}  // namespace

std::shared_ptr<TXFCustomDataSet> MakeEndpoint(const std::string& Text, const std::string& Name,
                                               bool IsSource,
                                               const std::vector<std::string>& Options) {
  if (Text.empty()) throw std::runtime_error("an empty source or target");
  const std::string_view View = Text;
  std::shared_ptr<TXFCustomDataSet> DataSet;
  const bool IsText = EndsWithNoCase(View, ".csv") || EndsWithNoCase(View, ".txt");
  // Prefixes are tested before extensions, so "sqlite:a.db#Items" is a SQLite table however it
  // ends.
  if (View.starts_with(SqlitePrefix)) {
    DataSet = Sqlite(Text);
  } else if (View.starts_with(MySqlPrefix)) {
    DataSet = MySql(Text);
  } else if (View.starts_with(OdbcPrefix)) {
    DataSet = Odbc(Text);
  } else if (EndsWithNoCase(View, ".dbf")) {
    DataSet = DbaseFile(Text);
  } else if (IsText) {
    // In the copy command, a .csv target is made by MakeExportEndpoint first, so this refusal is
    // met by .txt targets.
    if (!IsSource) Fail(Text, "a text file can only be a source");
    DataSet = TextFile(Text, Options);
  } else {
    Fail(Text,
         "not a source or target this command knows (FILE.csv, FILE.txt, FILE.dbf, "
         "sqlite:FILE#TABLE, mysql://USER@HOST[:PORT]/DATABASE#TABLE, odbc:DSN#TABLE)");
  }
  // Checked after the dataset is made, so a malformed endpoint reports its own error first.
  if (!IsText && !Options.empty()) Fail(Text, "--from-option applies to text files only");
  DataSet->SetName(Name);
  return DataSet;
}

namespace {

constexpr std::string_view PasswordVariable = "PELMORA_PASSWORD";

// A function-local static holds the password taken from the environment; because it is optional, a
// taken empty password is told apart from none taken.
std::optional<std::string>& TakenPassword() {
  static std::optional<std::string> Password;
  return Password;
}

}  // namespace

void TakePasswordFromEnvironment() {
  // getenv returns the value just past "NAME=" inside the entry itself, which is what lets the
  // entry's start be found from it.
  char* Given = std::getenv(PasswordVariable.data());
  if (!Given) return;
  TakenPassword() = std::string(Given);
  // /proc/PID/environ shows the block the process started with, whatever unsetenv does to
  // the table of pointers: the entry's bytes are wiped in place after it is taken out. A
  // program the job runs no longer inherits it either.
  char* Entry = Given - (PasswordVariable.size() + 1);
  // Measured from the entry's start, so the name, the "=" and the value are all wiped.
  const std::size_t Length = std::strlen(Entry);
  ::unsetenv(PasswordVariable.data());
  std::memset(Entry, 0, Length);
}

// Only the extension decides the format; any other text gives null, which the copy command takes
// as a dataset target.
std::shared_ptr<TSMECustomBaseComponent> MakeExportEndpoint(const std::string& Text,
                                                            const std::string& Name) {
  const std::string_view View = Text;
  std::shared_ptr<TSMECustomBaseComponent> Target;
  if (EndsWithNoCase(View, ".csv")) {
    auto Csv = std::make_shared<TSMExportToText>();
    Csv->SetSeparator(',');
    Csv->SetSMETextQualifier('"');
    Csv->SetTextQualifying(tqStringOnly);
    Csv->SetAddTitle(true);
    Target = Csv;
  } else if (EndsWithNoCase(View, ".html") || EndsWithNoCase(View, ".htm")) {
    Target = std::make_shared<TSMExportToHTML>();
  } else if (EndsWithNoCase(View, ".xml")) {
    auto Xml = std::make_shared<TSMExportToXML>();
    Xml->SetAddTitle(true);
    Target = Xml;
  } else {
    return nullptr;
  }
  // Files for programs to read: numbers with a point, dates as year-month-day, whatever the
  // locale of the machine that wrote them.
  TSMEDataFormats& Formats = Target->GetSMEDataFormats();
  Formats.SetDecimalSeparator('.');
  Formats.SetThousandSeparator(',');
  Formats.SetDateOrder(doYMD);
  Formats.SetDateSeparator('-');
  Formats.SetTimeSeparator(':');
  Formats.SetFourDigitYear(true);
  Formats.SetLeadingZerosInDate(true);
  Target->SetFileName(Absolute(Text));
  Target->SetName(Name);
  return Target;
}

std::string ReadPassword(const std::string& What) {
  // The order is the taken password, then the environment as it still stands, then the terminal;
  // when standard input is not a terminal, the password is empty and nothing is asked.
  if (TakenPassword()) return *TakenPassword();
  if (const char* Given = std::getenv(PasswordVariable.data())) return Given;
  if (::isatty(STDIN_FILENO) != 1) return {};
  // The prompt and the answer go through the controlling terminal itself, so redirected standard
  // output never carries them.
  std::FILE* Tty = std::fopen("/dev/tty", "r+");
  if (!Tty) return {};
  const int Fd = ::fileno(Tty);
  termios Saved{};
  // Echo is turned off only when the terminal's settings could be read, and only then are they
  // restored.
  const bool Echoing = ::tcgetattr(Fd, &Saved) == 0;
  if (Echoing) {
    termios Quiet = Saved;
    Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(Fd, TCSAFLUSH, &Quiet);
  }
  std::fprintf(Tty, "Password for %s: ", What.c_str());
  std::fflush(Tty);
  std::string Password;
  // Reads to the end of the line or of input; the newline is not kept, and a closed terminal gives
  // what was typed so far.
  for (int C; (C = std::fgetc(Tty)) != EOF && C != '\n';) Password += static_cast<char>(C);
  // TCSAFLUSH, here and when echo went off, discards input not yet read along with applying the
  // settings.
  if (Echoing) ::tcsetattr(Fd, TCSAFLUSH, &Saved);
  // The Enter key was not echoed, so a newline is written to end the prompt line.
  std::fputc('\n', Tty);
  std::fclose(Tty);
  return Password;
}
