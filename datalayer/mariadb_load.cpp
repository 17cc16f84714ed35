/*
 * Turns a batch of rows into LOAD DATA's tab-separated text and loads it through local infile
 * callbacks that serve only an in-memory stream. EnableMariaLoad registers the callbacks with the
 * stream as their shared state. LoadMariaRows fills in the stream's name and data just before its
 * LOAD DATA query and clears them right after, so a file request outside a load is refused. Each
 * load runs under its own savepoint and is undone unless every row went in without a warning.
 */
#include "datalayer/mariadb_load.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "datalayer/sql_connection.h"

namespace {

// *Ptr is set even on refusal, so the later callbacks still get the stream; an empty name means no
// load is under way.
int LoadInit(void** Ptr, const char* FileName, void* UserData) {
  auto* Stream = static_cast<TMariaLoadStream*>(UserData);
  *Ptr = Stream;
  if (Stream->Name.empty() || Stream->Name != FileName) return 1;
  Stream->At = 0;
  return 0;
}

int LoadRead(void* Ptr, char* Buf, unsigned int Length) {
  auto* Stream = static_cast<TMariaLoadStream*>(Ptr);
  // The stream was cleared after its load, so a late read fails instead of sending bytes.
  if (Stream->Name.empty()) return -1;
  // Bounded by the bytes left: with 10 bytes and At at 8, a 4096-byte request gets 2; at the end
  // it returns 0.
  const std::size_t N = std::min<std::size_t>(Length, Stream->Data.size() - Stream->At);
  std::memcpy(Buf, Stream->Data.data() + Stream->At, N);
  Stream->At += N;
  return static_cast<int>(N);
}

void LoadEnd(void*) {}

// snprintf cuts the message to the library's buffer of Length bytes.
int LoadError(void*, char* Message, unsigned int Length) {
  std::snprintf(Message, Length, "%s", "the server asked for a file other than the rows loaded");
  return 2000;  // CR_UNKNOWN_ERROR
}

// The bytes with LOAD DATA's escapes; the runs between them are copied whole.
void Escaped(std::string& Out, std::string_view Bytes) {
  // Run is where the bytes not yet copied begin: "a\tb" gives "a", then "\\t", then "b".
  std::size_t Run = 0;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    const char* Escape;
    switch (Bytes[I]) {
      case '\\':
        Escape = "\\\\";
        break;
      case '\t':
        Escape = "\\t";
        break;
      case '\n':
        Escape = "\\n";
        break;
      case '\0':
        Escape = "\\0";
        break;
      default:
        continue;
    }
    Out.append(Bytes.data() + Run, I - Run);
    Out.append(Escape, 2);
    Run = I + 1;
  }
  Out.append(Bytes.data() + Run, Bytes.size() - Run);
}

bool Query(MYSQL* Db, std::string_view Sql) {
  return mysql_real_query(Db, Sql.data(), Sql.size()) == 0;
}

// These codes raise instead of falling back to arrays.
bool ConnectionLost(unsigned Code) {
  return Code == 2006 || Code == 2013 || Code == 2055;
}

// Secret is masked out of the server's message; the client error code is kept.
[[noreturn]] void RaiseLost(MYSQL* Db, std::string_view Secret) {
  throw ESqlError(MaskSecret("MariaDB: " + std::string(mysql_error(Db)), Secret), sekConnection,
                  static_cast<int>(mysql_errno(Db)));
}

}  // namespace

void EnableMariaLoad(MYSQL* Db, TMariaLoadStream& Stream) {
  const unsigned int On = 1;
  mysql_optionsv(Db, MYSQL_OPT_LOCAL_INFILE, &On);
  mysql_set_local_infile_handler(Db, LoadInit, LoadRead, LoadEnd, LoadError, &Stream);
}

bool EncodeMariaLoadRows(std::span<const std::vector<TFieldValue>> Rows, std::string& Out) {
  Out.clear();
  char Number[32];
  for (const auto& Row : Rows) {
    for (std::size_t I = 0; I < Row.size(); ++I) {
      if (I) Out += '\t';
      const TFieldValue& V = Row[I];
      switch (V.Kind()) {
        case vkNull:
          // A text "\N" comes out as "\\N", because its backslash is escaped, so it never reads
          // back as null.
          Out += "\\N";
          break;
        case vkInteger: {
          const auto R = std::to_chars(Number, Number + sizeof Number, V.AsInteger());
          Out.append(Number, R.ptr);
          break;
        }
        case vkBoolean:
          Out += V.AsBoolean() ? '1' : '0';
          break;
        case vkReal:
          if (!std::isfinite(V.AsReal())) return false;
          Out += RealToText(V.AsReal());
          break;
        case vkDecimal:
          Out += V.AsDecimal().ToString();
          break;
        case vkText:
        case vkBlob:
          Escaped(Out, V.Bytes());
          break;
        case vkDateTime: {
          const double D = V.AsDateTime();
          // The negated test also rejects NaN: -693594.0, a day before year 1, returns false.
          if (!(D >= -693593.0 && D < 2958466.0)) return false;  // years 1 to 9999
          try {
            Out += FormatIsoDateTime(D);
          } catch (const EConvertError&) {
            return false;
          }
          break;
        }
      }
    }
    Out += '\n';
  }
  return true;
}

TMariaLoadOutcome LoadMariaRows(MYSQL* Db, TMariaLoadStream& Stream, const TPlainInsert& Insert,
                                std::string_view Data, std::size_t Rows, int64_t& Affected,
                                std::string& Why, std::string_view Secret) {
  // A savepoint that fails for any reason but a lost connection leaves nothing loaded.
  if (!Query(Db, "SAVEPOINT pelmora_load")) {
    if (ConnectionLost(mysql_errno(Db))) RaiseLost(Db, Secret);
    Why = mysql_error(Db);
    return mlRefused;
  }
  // The name only ties the server's request to this stream; no file of that name is read.
  Stream.Name = "pelmora-rows-" + std::to_string(++Stream.Loads);
  Stream.Data = Data;
  Stream.At = 0;
  const std::string Sql = "LOAD DATA LOCAL INFILE '" + Stream.Name + "' INTO TABLE " +
                          Insert.Table + " CHARACTER SET binary (" + Insert.Columns + ")";
  const bool Ok = Query(Db, Sql);
  // Cleared at once, so Data need only live for this call and no later request can read it.
  Stream.Name.clear();
  Stream.Data = {};
  const unsigned Code = Ok ? 0 : mysql_errno(Db);
  if (!Ok && ConnectionLost(Code)) RaiseLost(Db, Secret);
  const my_ulonglong Loaded = Ok ? mysql_affected_rows(Db) : 0;
  const unsigned Warnings = Ok ? mysql_warning_count(Db) : 0;
  // A shortfall also undoes the load: 99 of 100 rows with no warning still rolls back.
  if (Ok && Warnings == 0 && Loaded == Rows) {
    if (!Query(Db, "RELEASE SAVEPOINT pelmora_load")) RaiseLost(Db, Secret);
    Affected = static_cast<int64_t>(Loaded);
    return mlLoaded;
  }
  Why = Ok ? std::to_string(Warnings) + " warnings" : std::string(mysql_error(Db));
  // Nothing of the load may stay: a skipped or truncated row never passes unseen.
  if (!Query(Db, "ROLLBACK TO SAVEPOINT pelmora_load") ||
      !Query(Db, "RELEASE SAVEPOINT pelmora_load"))
    RaiseLost(Db, Secret);
  // 1148: not allowed with this version; 3948 and 4166: local infile switched off.
  if (Code == 1148 || Code == 3948 || Code == 4166) return mlNotAllowed;
  // Any other failure or warning: the caller sends the rows again as an array.
  return mlRefused;
}
