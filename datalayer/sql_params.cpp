// The parameter scanner: one pass over the statement, copying it and replacing each
// parameter by "?", with the quoting rules of the dialect deciding what is a literal.
#include "datalayer/sql_params.h"

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"

namespace {

// Bytes of 0x80 and above count as name characters, so a UTF-8 name such as ":größe" is taken
// whole rather than cut at its first non-ASCII byte.
bool IsNameChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// Any byte up to and including the space counts, so tab, newline and carriage return do too; only
// the MariaDB test for "--" uses it.
bool IsBlankOrControl(char C) {
  return static_cast<unsigned char>(C) <= ' ';
}

// Which lexical forms the scanner must step over; every flag left false gives the standard rules.
struct TRules {
  bool BackslashEscapes = false;  // in '...' and "..." (MariaDB)
  bool HashComments = false;
  // When set, "--" opens a comment only before a blank, a control character or the end of the
  // text, so in "1--2" the dashes stay text.
  bool DashCommentNeedsBlank = false;
  bool Brackets = false;
  bool NestedComments = false;
  bool DollarQuotes = false;
  bool EscapeStrings = false;  // E'...'
};

// The two MariaDB dialects differ only in whether a backslash escapes.
TRules RulesOf(TSqlDialect Dialect) {
  TRules R;
  switch (Dialect) {
    case sdStandard:
      break;
    case sdSQLite:
      R.Brackets = true;
      break;
    case sdMariaDB:
    case sdMariaDBNoBackslash:
      R.BackslashEscapes = Dialect == sdMariaDB;
      R.HashComments = true;
      R.DashCommentNeedsBlank = true;
      break;
    case sdPostgreSQL:
      R.NestedComments = true;
      R.DollarQuotes = true;
      R.EscapeStrings = true;
      break;
  }
  return R;
}

// Keeps the read position FAt into FSql and builds FParsed as it goes; each Step consumes one
// character or one whole literal, comment or parameter.
class TScanner {
 public:
  TScanner(std::string_view Sql, TSqlDialect Dialect) : FSql(Sql), FRules(RulesOf(Dialect)) {
    // The output never grows past the input: a named parameter of at least two characters shrinks
    // to one "?", and everything else is copied one for one.
    FParsed.Text.reserve(Sql.size());
  }

  TParsedSql Run() {
    while (FAt < FSql.size()) Step();
    // The result is moved out, so a scanner serves a single Run.
    return std::move(FParsed);
  }

 private:
  // Gives '\0' past the end, so lookahead needs no bound checks; '\0' is none of the characters
  // the callers look for.
  char At(std::size_t I) const { return I < FSql.size() ? FSql[I] : '\0'; }

  [[noreturn]] void Unclosed(const char* What, std::size_t From) const {
    // The position is 1-based: a quote at index 7 is reported as position 8.
    throw EDatabaseError("Unclosed " + std::string(What) + " at position " +
                         std::to_string(From + 1) + " of the statement");
  }

  // Copies the text from FAt up to End unchanged.
  void CopyTo(std::size_t End) {
    FParsed.Text.append(FSql.substr(FAt, End - FAt));
    FAt = End;
  }

  void Step() {
    const char C = FSql[FAt];
    // AfterName keeps an identifier's last letter from opening an E'...' string, as the E of
    // "LIKE'x'", and keeps a '$' that follows a name character from opening a dollar quote.
    const bool AfterName = FAt > 0 && IsNameChar(FSql[FAt - 1]);
    if (C == '\'' || C == '"' || C == '`') {
      const bool Escapes = FRules.BackslashEscapes && C != '`';
      Quoted(FAt, FAt + 1, Escapes, C == '\'' ? "text literal" : "quoted identifier");
    } else if (FRules.EscapeStrings && (C == 'E' || C == 'e') && At(FAt + 1) == '\'' &&
               !AfterName) {
      Quoted(FAt, FAt + 2, true, "text literal");
    } else if (FRules.Brackets && C == '[') {
      const std::size_t End = FSql.find(']', FAt + 1);
      if (End == std::string_view::npos) Unclosed("quoted identifier", FAt);
      CopyTo(End + 1);
    } else if (FRules.DollarQuotes && C == '$' && !AfterName && DollarTagLength() > 0) {
      DollarQuoted(DollarTagLength());
    } else if (C == '-' && At(FAt + 1) == '-' &&
               (!FRules.DashCommentNeedsBlank || FAt + 2 == FSql.size() ||
                IsBlankOrControl(FSql[FAt + 2]))) {
      LineComment();
    } else if (FRules.HashComments && C == '#') {
      LineComment();
    } else if (C == '/' && At(FAt + 1) == '*') {
      BlockComment();
    } else if (C == ':' && At(FAt + 1) == ':') {
      // Both colons are copied at once, so in "'1'::int" the second colon cannot start a parameter
      // named "int".
      CopyTo(FAt + 2);
    } else if (C == ':' && IsNameChar(At(FAt + 1))) {
      NamedParameter();
    } else if (C == '?') {
      // Each "?" gets a new, unnamed entry in Names, so two "?" never share a parameter.
      FParsed.Placeholders.push_back(static_cast<int>(FParsed.Names.size()));
      FParsed.Offsets.push_back(FParsed.Text.size());
      FParsed.Names.emplace_back();
      FParsed.Text += '?';
      ++FAt;
    } else {
      FParsed.Text += C;
      ++FAt;
    }
  }

  // A literal or identifier whose quote stands at Body - 1; a doubled quote stays inside it,
  // and with Escapes a backslash takes the next character with it.
  void Quoted(std::size_t From, std::size_t Body, bool Escapes, const char* What) {
    // For E'...' Body is two past the E, so the quote read here is still the apostrophe.
    const char Quote = FSql[Body - 1];
    for (std::size_t I = Body;; ++I) {
      // Running off the end reports From, the opening character, which for E'...' is the E.
      if (I >= FSql.size()) Unclosed(What, From);
      if (Escapes && FSql[I] == '\\') {
        // Steps onto the escaped character and the loop's increment passes it, so a
        // backslash-quote never ends the literal.
        ++I;
        continue;
      }
      if (FSql[I] != Quote) continue;
      // A doubled quote such as the pair in 'it''s' is passed over together and the literal goes
      // on.
      if (At(I + 1) == Quote) {
        ++I;
        continue;
      }
      CopyTo(I + 1);
      return;
    }
  }

  // The length of the "$tag$" at FAt, whose tag is empty or a name not beginning with a
  // digit; 0 when the '$' begins none ($1 is a parameter of the server's own).
  std::size_t DollarTagLength() const {
    std::size_t End = FAt + 1;
    // A digit right after '$' is PostgreSQL's positional "$1", which is copied as ordinary text.
    if (End < FSql.size() && FSql[End] >= '0' && FSql[End] <= '9') return 0;
    while (End < FSql.size() && IsNameChar(FSql[End])) ++End;
    // "$$" gives 2 and "$body$" gives 6; "$a" with no closing '$' gives 0, and Step copies the '$'
    // as text.
    return At(End) == '$' ? End + 1 - FAt : 0;
  }

  // $tag$ ... $tag$: everything up to the same tag is text.
  void DollarQuoted(std::size_t TagLength) {
    const std::string_view Tag = FSql.substr(FAt, TagLength);
    // The search starts after the opening tag, so it cannot close itself; everything between, a
    // ":name" included, is copied unchanged.
    const std::size_t Close = FSql.find(Tag, FAt + TagLength);
    if (Close == std::string_view::npos) Unclosed("dollar-quoted text", FAt);
    CopyTo(Close + Tag.size());
  }

  void LineComment() {
    const std::size_t End = FSql.find('\n', FAt);
    // The newline is left for the next Step; a comment on the last line runs to the end of the
    // text.
    CopyTo(End == std::string_view::npos ? FSql.size() : End);
  }

  void BlockComment() {
    const std::size_t From = FAt;
    int Depth = 0;
    for (std::size_t I = FAt; I + 1 < FSql.size(); ++I) {
      if (FSql[I] == '/' && FSql[I + 1] == '*' && (Depth == 0 || FRules.NestedComments)) {
        ++Depth;
        ++I;
      } else if (FSql[I] == '*' && FSql[I + 1] == '/') {
        ++I;
        if (--Depth == 0) {
          CopyTo(I + 1);
          return;
        }
      }
    }
    // Reached only when the text ends with Depth still above zero.
    Unclosed("comment", From);
  }

  void NamedParameter() {
    std::size_t End = FAt + 1;
    while (End < FSql.size() && IsNameChar(FSql[End])) ++End;
    const std::string_view Name = FSql.substr(FAt + 1, End - FAt - 1);
    int Index = -1;
    // Names match ASCII case-insensitively, so ":id" and ":ID" share one index and keep the first
    // spelling; empty entries belong to "?" and are passed over. For ":a ? :A" Names is {"a", ""}
    // and Placeholders {0, 1, 0}.
    for (std::size_t K = 0; K < FParsed.Names.size(); ++K)
      if (!FParsed.Names[K].empty() && SameTextAscii(FParsed.Names[K], Name))
        Index = static_cast<int>(K);
    if (Index < 0) {
      Index = static_cast<int>(FParsed.Names.size());
      FParsed.Names.emplace_back(Name);
    }
    FParsed.Placeholders.push_back(Index);
    FParsed.Offsets.push_back(FParsed.Text.size());
    FParsed.Text += '?';
    FAt = End;
  }

  std::string_view FSql;
  TRules FRules;
  TParsedSql FParsed;
  std::size_t FAt = 0;
};

}  // namespace

TParsedSql ParseSqlParams(std::string_view Sql, TSqlDialect Dialect) {
  return TScanner(Sql, Dialect).Run();
}

// Nothing is scanned: a "?" or ":x" stays part of the text, and Placeholders, Offsets and Names
// stay empty.
TParsedSql UnparsedSql(std::string_view Sql) {
  TParsedSql Parsed;
  Parsed.Text = Sql;
  return Parsed;
}

namespace {

bool Blank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// A reader of the INSERT's shape; names in "", `` or [] are taken whole.
struct TInsertShape {
  std::string_view S;
  std::size_t At = 0;

  void Skip() {
    while (At < S.size() && Blank(S[At])) ++At;
  }
  bool Word(std::string_view W) {
    Skip();
    // Matches case-insensitively and only before a blank, a '(' or the end, so "insert" does not
    // match the start of "inserted" while "values(" still matches "values".
    if (S.size() - At < W.size() || !SameTextAscii(S.substr(At, W.size()), W)) return false;
    const std::size_t End = At + W.size();
    if (End < S.size() && !Blank(S[End]) && S[End] != '(') return false;
    At = End;
    return true;
  }
  bool Char(char C) {
    Skip();
    if (At < S.size() && S[At] == C) {
      ++At;
      return true;
    }
    return false;
  }
  // Text up to Stop outside quoted names, which must not hold literals, parentheses,
  // placeholders or statement ends; counts the commas.
  bool Until(char Stop, std::string& Out, std::size_t& Commas) {
    // The rejected characters are those that could open a literal, comment, subexpression or
    // parameter, so meeting one outside a quoted name means the statement is not plain.
    const std::size_t From = At;
    char Close = '\0';
    Commas = 0;
    for (; At < S.size(); ++At) {
      const char C = S[At];
      if (Close != '\0') {
        if (C == Close) Close = '\0';
      } else if (C == '"' || C == '`') {
        Close = C;
      } else if (C == '[') {
        Close = ']';
      } else if (C == Stop) {
        break;
      } else if (C == ',') {
        ++Commas;
      } else if (C == '\'' || C == '(' || C == ')' || C == ';' || C == '?' || C == '$' ||
                 C == '-' || C == '/' || C == '#') {
        return false;
      }
    }
    // Reaching the end without meeting Stop, or while a quoted name is still open, fails.
    if (At == S.size() || Close != '\0') return false;
    Out.assign(S.substr(From, At - From));
    while (!Out.empty() && Blank(Out.back())) Out.pop_back();
    return true;
  }
};

}  // namespace

// Reads the parsed text, where every parameter is already "?". "INSERT INTO t (a, b) VALUES (?,
// ?);" gives Table "t", Columns "a, b" and Count 2.
bool ParsePlainInsert(const TParsedSql& Parsed, TPlainInsert& Insert) {
  TInsertShape P{Parsed.Text};
  std::size_t TableCommas = 0, Commas = 0;
  if (!P.Word("insert") || !P.Word("into")) return false;
  P.Skip();
  if (!P.Until('(', Insert.Table, TableCommas) || TableCommas != 0 || Insert.Table.empty() ||
      !P.Char('(') || !P.Until(')', Insert.Columns, Commas) || !P.Char(')') || !P.Word("values") ||
      !P.Char('('))
    return false;
  // Commas inside quoted names are not counted, so a quoted column name holding a comma is still
  // one column.
  Insert.Count = Commas + 1;
  if (Parsed.Placeholders.size() != Insert.Count) return false;
  for (std::size_t I = 0; I < Insert.Count; ++I) {
    if (!P.Char('?') || !P.Char(I + 1 < Insert.Count ? ',' : ')')) return false;
    // Each column its own parameter, in order.
    if (Parsed.Placeholders[I] != static_cast<int>(I)) return false;
  }
  // One trailing semicolon is allowed, and after it only blanks.
  P.Char(';');
  P.Skip();
  return P.At == Parsed.Text.size();
}
