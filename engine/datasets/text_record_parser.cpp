// The record rules of text files: delimited records with qualifiers, fixed-width records.
#include "engine/datasets/text_record_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/datasets/text_file_reader.h"

namespace {

bool IsLeadByte(char C) {
  return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
}

// Blanks and control characters at both ends removed.
std::string_view TrimControl(std::string_view Text) {
  std::size_t Start = 0;
  std::size_t End = Text.size();
  while (Start < End && static_cast<unsigned char>(Text[Start]) <= ' ') ++Start;
  while (End > Start && static_cast<unsigned char>(Text[End - 1]) <= ' ') --End;
  return Text.substr(Start, End - Start);
}

}  // namespace

TTextRecordParser::TTextRecordParser(TTextLayout Layout) : FLayout(std::move(Layout)) {
  // In plain text a separator can only have been completed by its own last byte, and a
  // quoted section only starts at the qualifier; every other byte is just appended.
  if (!FLayout.RowSeparator.empty())
    FTrigger[static_cast<unsigned char>(FLayout.RowSeparator.back())] = true;
  if (!FLayout.ColumnSeparator.empty())
    FTrigger[static_cast<unsigned char>(FLayout.ColumnSeparator.back())] = true;
  if (!FLayout.Qualifier.empty()) FTrigger[static_cast<unsigned char>(FLayout.Qualifier[0])] = true;
  const std::string& R = FLayout.RowSeparator;
  const std::string& F = FLayout.ColumnSeparator;
  const std::string& Q = FLayout.Qualifier;
  const bool CrLf = R == "\r\n";
  FSimple = F.size() <= 1 && Q.size() <= 1 && (R.size() == 1 || CrLf) &&
            (F.empty() || (F[0] != R.back() && (!CrLf || F[0] != '\r'))) &&
            (Q.empty() || (Q[0] != R.back() && (!CrLf || Q[0] != '\r'))) &&
            (F.empty() || Q.empty() || F[0] != Q[0]);
  FKeepTail =
      std::max({FLayout.RowSeparator.size(), FLayout.ColumnSeparator.size(), std::size_t{1}});
}

bool TTextRecordParser::Parse(TTextFileReader& In, std::size_t Keep) {
  FCount = 0;
  FKept = static_cast<int64_t>(Keep);
  FTooLong = false;
  FText.clear();
  return FLayout.FileType == tftFixedWidths ? ParseFixed(In) : ParseDelimited(In);
}

void TTextRecordParser::Append(const char* From, const char* To) {
  FText.append(From, static_cast<std::size_t>(To - From));
  if (FText.size() > MaxTextValueBytes) {
    // Only the tail still decides where the value ends; the record is bad in any case.
    FTooLong = true;
    FText.erase(0, FText.size() - FKeepTail);
  }
}

void TTextRecordParser::Emit(std::string_view Value) {
  if (FCount < FKept) {
    // Grown as values come, so that a generous Keep costs nothing for short records.
    if (FValues.size() <= static_cast<std::size_t>(FCount)) FValues.emplace_back();
    FValues[static_cast<std::size_t>(FCount)].assign(Value);
  }
  ++FCount;
}

bool TTextRecordParser::EndsWith(const std::string& Tail) const {
  return !Tail.empty() && FText.size() >= Tail.size() &&
         std::memcmp(FText.data() + FText.size() - Tail.size(), Tail.data(), Tail.size()) == 0;
}

bool TTextRecordParser::ParseDelimited(TTextFileReader& In) {
  if (In.AtEnd()) return false;
  if (FSimple) {
    if (const char* Next = ParseSimple(In.Cur(), In.End())) {
      In.Advance(Next);
      return true;
    }
    FCount = 0;
  }
  const std::string& R = FLayout.RowSeparator;
  const std::string& F = FLayout.ColumnSeparator;
  ReadThroughTrigger(In);
  for (;;) {
    if (EndsWith(R)) {
      FText.resize(FText.size() - R.size());
      Emit(FText);
      return true;
    }
    if (In.AtEnd()) {
      Emit(FText);
      return true;
    }
    if (EndsWith(F)) {
      Emit(std::string_view(FText).substr(0, FText.size() - F.size()));
      FText.clear();
      continue;
    }
    if (!FLayout.Qualifier.empty() && !FText.empty() && FText.back() == FLayout.Qualifier[0]) {
      // Whatever came before the opening qualifier is dropped.
      FText.clear();
      ReadQuoted(In);
      continue;
    }
    ReadThroughTrigger(In);
  }
}

const char* TTextRecordParser::ParseSimple(const char* P, const char* End) {
  const bool CrLf = FLayout.RowSeparator.size() == 2;
  const char RLast = FLayout.RowSeparator.back();
  const bool HasF = !FLayout.ColumnSeparator.empty();
  const char F = HasF ? FLayout.ColumnSeparator[0] : '\0';
  const bool HasQ = !FLayout.Qualifier.empty();
  const char Q = HasQ ? FLayout.Qualifier[0] : '\0';

  // The value being built: a kept one in place, a counted one not at all. EndsCR says
  // whether its last character is CR, which is all a CR LF separator needs to know of it.
  std::string* Value = nullptr;
  bool EndsCR = false;
  auto StartValue = [&] {
    Value = nullptr;
    EndsCR = false;
    if (FCount >= FKept) return;
    const auto Slot = static_cast<std::size_t>(FCount);
    if (FValues.size() <= Slot) FValues.emplace_back();
    Value = &FValues[Slot];
    Value->clear();
  };
  auto Piece = [&](const char* From, const char* To) {
    if (From == To) return;
    if (Value) Value->append(From, static_cast<std::size_t>(To - From));
    EndsCR = To[-1] == '\r';
  };

  StartValue();
  const char* Run = P;  // plain text of the value not yet added
  for (;;) {
    while (P != End && *P != RLast && (!HasF || *P != F) && (!HasQ || *P != Q)) ++P;
    if (P == End) return nullptr;
    const char C = *P;
    if (C == RLast) {
      if (!CrLf) {
        Piece(Run, P);
        ++FCount;
        return P + 1;
      }
      if (P != Run ? P[-1] == '\r' : EndsCR) {
        if (P != Run) {
          Piece(Run, P - 1);
        } else if (Value) {
          Value->pop_back();
        }
        ++FCount;
        return P + 1;
      }
      ++P;  // an LF without CR is data
      continue;
    }
    if (HasF && C == F) {
      Piece(Run, P);
      ++FCount;
      StartValue();
      Run = ++P;
      continue;
    }
    // An opening qualifier: the text before it is dropped.
    if (Value) Value->clear();
    EndsCR = false;
    ++P;
    for (;;) {
      const auto* Z =
          static_cast<const char*>(std::memchr(P, Q, static_cast<std::size_t>(End - P)));
      if (!Z || Z + 1 == End) return nullptr;
      Piece(P, Z);
      P = Z + 1;
      if (*P != Q) break;
      Piece(P, P + 1);
      ++P;
    }
    // The character after the closing qualifier goes through the plain-text rules.
    Run = P;
  }
}

void TTextRecordParser::ReadThroughTrigger(TTextFileReader& In) {
  while (!In.AtEnd()) {
    const char* Cur = In.Cur();
    const char* End = In.End();
    const char* P = Cur;
    while (P != End && !FTrigger[static_cast<unsigned char>(*P)]) ++P;
    if (P != End) {
      Append(Cur, P + 1);
      In.Advance(P + 1);
      return;
    }
    Append(Cur, End);
    In.Advance(End);
  }
}

void TTextRecordParser::ReadQuoted(TTextFileReader& In) {
  const char Q = FLayout.Qualifier[0];
  while (!In.AtEnd()) {
    const char* Cur = In.Cur();
    const char* End = In.End();
    const auto* P =
        static_cast<const char*>(std::memchr(Cur, Q, static_cast<std::size_t>(End - Cur)));
    if (!P) {
      Append(Cur, End);
      In.Advance(End);
      continue;
    }
    Append(Cur, P);
    In.Advance(P + 1);
    if (In.AtEnd()) return;
    // The character after a qualifier is kept: a second qualifier (one qualifier in the
    // value), or the one after the closing qualifier, which the record rules look at next.
    const char* Next = In.Cur();
    Append(Next, Next + 1);
    In.Advance(Next + 1);
    if (*Next != Q) return;
  }
}

bool TTextRecordParser::ParseFixed(TTextFileReader& In) {
  if (In.AtEnd()) return false;
  // At least one character, so that a layout without widths still moves on.
  const int64_t Wanted = std::max<int64_t>(FLayout.FixedRecordChars(), 1);
  int64_t Chars = 0;
  while (!In.AtEnd()) {
    const char* Cur = In.Cur();
    const char* End = In.End();
    const char* P = Cur;
    for (; P != End; ++P) {
      if (IsLeadByte(*P)) {
        if (Chars == Wanted) break;
        ++Chars;
      }
    }
    Append(Cur, P);
    In.Advance(P);
    if (P != End) break;
  }
  // Values by character positions; one that starts at or after the last character read
  // stays empty.
  const std::string_view Text = FText;
  std::size_t Byte = 0;
  int64_t Position = 1;
  for (const int32_t Width : FLayout.Widths) {
    if (FCount >= FKept) {
      ++FCount;
      continue;
    }
    std::size_t ValueEnd = Byte;
    for (int32_t K = 0; K < Width && ValueEnd < Text.size(); ++K) {
      ++ValueEnd;
      while (ValueEnd < Text.size() && !IsLeadByte(Text[ValueEnd])) ++ValueEnd;
    }
    Emit(Position < Chars ? TrimControl(Text.substr(Byte, ValueEnd - Byte)) : std::string_view());
    Byte = ValueEnd;
    Position += Width;
  }
  return true;
}
