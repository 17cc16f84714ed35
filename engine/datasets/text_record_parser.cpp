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

TTextRecordParser::TTextRecordParser(TTextLayout Layout, bool FastPaths)
    : FLayout(std::move(Layout)) {
  // In plain text a separator can only have been completed by its own last byte, and a
  // quoted section only starts at the qualifier; every other byte is just appended.
  if (!FLayout.RowSeparator.empty())
    FTrigger[static_cast<unsigned char>(FLayout.RowSeparator.back())] = true;
  if (!FLayout.ColumnSeparator.empty())
    FTrigger[static_cast<unsigned char>(FLayout.ColumnSeparator.back())] = true;
  if (!FLayout.Qualifier.empty()) FTrigger[static_cast<unsigned char>(FLayout.Qualifier[0])] = true;
  if (FastPaths && FLayout.SimpleDelimited()) FScanner.emplace(FLayout);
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

bool TTextRecordParser::ParseInto(TTextFileReader& In, std::span<TFieldValue> Row) {
  FTarget = Row.data();
  bool Parsed = false;
  try {
    Parsed = Parse(In, Row.size());
  } catch (...) {
    FTarget = nullptr;
    throw;
  }
  FTarget = nullptr;
  for (auto I = static_cast<std::size_t>(std::min<int64_t>(FCount, FKept)); I < Row.size(); ++I)
    Row[I].AssignText({});
  return Parsed;
}

void TTextRecordParser::Append(const char* From, const char* To) {
  FText.append(From, static_cast<std::size_t>(To - From));
  if (FText.size() > MaxTextValueBytes) {
    // Only the tail still decides where the value ends; the record is bad in any case.
    FTooLong = true;
    FText.erase(0, FText.size() - FKeepTail);
  }
}

void TTextRecordParser::EnsureSlot(std::size_t Slot) {
  // Grown as values come, so that a generous Keep costs nothing for short records.
  while (FViews.size() <= Slot) {
    FViews.emplace_back();
    FValues.emplace_back();
  }
}

void TTextRecordParser::Emit(std::string_view Value) {
  if (FCount < FKept) {
    const auto Slot = static_cast<std::size_t>(FCount);
    if (FTarget) {
      FTarget[Slot].AssignText(Value);
    } else {
      EnsureSlot(Slot);
      FValues[Slot].assign(Value);
      FViews[Slot] = FValues[Slot];
    }
  }
  ++FCount;
}

bool TTextRecordParser::EndsWith(const std::string& Tail) const {
  return !Tail.empty() && FText.size() >= Tail.size() &&
         std::memcmp(FText.data() + FText.size() - Tail.size(), Tail.data(), Tail.size()) == 0;
}

bool TTextRecordParser::ParseDelimited(TTextFileReader& In) {
  if (In.AtEnd()) return false;
  if (FScanner) {
    if (const char* Next = ParseSimple(In.Cur(), In.End())) {
      In.Advance(Next);
      return true;
    }
    FCount = 0;
  }
  const std::string& R = FLayout.RowSeparator;
  const std::string& F = FLayout.ColumnSeparator;
  ReadThroughTrigger(In);
  // The end of the file ends the record only after the separators and the qualifier had
  // their say on the last bytes: "1," at the end gives two values.
  for (;;) {
    if (EndsWith(R)) {
      FText.resize(FText.size() - R.size());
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
      if (!ReadQuoted(In)) {
        // The file ended inside the quoted section or right after it: all of T is the
        // value, a separator at its end included.
        Emit(FText);
        return true;
      }
      continue;
    }
    if (In.AtEnd()) {
      Emit(FText);
      return true;
    }
    ReadThroughTrigger(In);
  }
}

namespace {

// The value of a field's text [From, To) (no separator of either kind outside qualifiers in
// it) under the plain-text and quoted rules.
void UnquoteField(const char* From, const char* To, char Q, std::string& Value) {
  // Fields are short: a plain loop reaches the next qualifier sooner than a call would.
  auto Find = [To, Q](const char* P) {
    while (P != To && *P != Q) ++P;
    return P;
  };
  Value.clear();
  const char* P = From;
  while (P != To) {
    const char* Z = Find(P);
    if (Z == To) {
      Value.append(P, To);
      return;
    }
    // An opening qualifier: the text before it is dropped.
    Value.clear();
    P = Z + 1;
    for (;;) {
      Z = Find(P);
      if (Z == To) {
        Value.append(P, To);  // not reached: a field ends outside qualifiers
        return;
      }
      if (Z + 1 != To && Z[1] == Q) {
        Value.append(P, Z + 1);  // a doubled qualifier: the first one is data
        P = Z + 2;
        continue;
      }
      Value.append(P, Z);
      P = Z + 1;
      break;
    }
  }
}

}  // namespace

void TTextRecordParser::EmitUnquoted(const char* From, const char* To) {
  const auto Slot = static_cast<std::size_t>(FCount);
  EnsureSlot(Slot);
  UnquoteField(From, To, FScanner->Qualifier(), FValues[Slot]);
  Keep(Slot, FValues[Slot]);
}

inline void TTextRecordParser::Keep(std::size_t Slot, std::string_view Value) {
  if (FTarget) {
    FTarget[Slot].AssignText(Value);
    return;
  }
  if (FViews.size() <= Slot) [[unlikely]]
    EnsureSlot(Slot);
  FViews[Slot] = Value;
}

inline void TTextRecordParser::EmitField(const char* From, const char* To, bool Plain) {
  if (FCount < FKept) {
    const auto Slot = static_cast<std::size_t>(FCount);
    const TDelimitedScanner& Scanner = *FScanner;
    if (!Plain) [[unlikely]] {
      EmitUnquoted(From, To);
    } else if (From != To && Scanner.HasQualifier() && *From == Scanner.Qualifier()) {
      Keep(Slot, std::string_view(From + 1, static_cast<std::size_t>(To - From - 2)));
    } else {
      Keep(Slot, std::string_view(From, static_cast<std::size_t>(To - From)));
    }
  }
  ++FCount;
}

const char* TTextRecordParser::ParseSimple(const char* From, const char* End) {
  const TDelimitedScanner& Scanner = *FScanner;
  const bool CrLf = Scanner.CrLf();
  const char* FieldStart = From;
  // Whether the field so far holds a qualifier that is neither its first nor its last byte
  // (or one at a block's edge, where that is not known): then it needs the full rules.
  bool Inner = false;
  TDelimitedScanner::TCarry Carry;
  uint64_t FieldStartCarry = 1;  // the first byte starts a field
  const auto Total = static_cast<std::size_t>(End - From);
  for (std::size_t Offset = 0; Offset < Total; Offset += TDelimitedScanner::BlockBytes) {
    const char* Base = From + Offset;
    const auto S =
        Scanner.Structure(Base, std::min(TDelimitedScanner::BlockBytes, Total - Offset), Carry);
    const uint64_t Ends = S.Ends;
    const uint64_t Undecided = S.Undecided;
    // An end the masks cannot decide before the first one they can: the character rules.
    if (Undecided != 0 && (Ends == 0 || (Undecided & (0 - Undecided)) < (Ends & (0 - Ends))))
      return nullptr;
    const uint64_t Fields = S.Fields;
    const uint64_t EndBit = Ends & (0 - Ends);  // the first
    // A field's first byte follows a separator; its last one comes before a separator, or
    // before the record separator (before its CR with CR LF).
    const uint64_t FieldFirst = (Fields << 1) | FieldStartCarry;
    const uint64_t FieldLast = (Fields >> 1) | (EndBit >> (CrLf ? 2 : 1));
    FieldStartCarry = Fields >> 63;
    uint64_t InnerQualifiers = S.Qualifiers & ~FieldFirst & ~FieldLast;
    uint64_t Boundaries = EndBit != 0 ? (Fields & (EndBit - 1)) | EndBit : Fields;
    while (Boundaries != 0) {
      const int Bit = __builtin_ctzll(Boundaries);
      const uint64_t Through = (uint64_t{2} << Bit) - 1;
      Inner = Inner || (InnerQualifiers & Through) != 0;
      InnerQualifiers &= ~Through;
      const char* At = Base + Bit;
      if (Boundaries == EndBit) {
        // The CR of a CR LF separator is no part of the last value.
        EmitField(FieldStart, CrLf ? At - 1 : At, !Inner);
        return At + 1;
      }
      EmitField(FieldStart, At, !Inner);
      FieldStart = At + 1;
      Inner = false;
      Boundaries &= Boundaries - 1;
    }
    Inner = Inner || InnerQualifiers != 0;
  }
  return nullptr;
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

bool TTextRecordParser::ReadQuoted(TTextFileReader& In) {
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
    if (In.AtEnd()) return false;
    // The character after a qualifier is kept: a second qualifier (one qualifier in the
    // value), or the one after the closing qualifier, which the record rules look at next.
    const char* Next = In.Cur();
    Append(Next, Next + 1);
    In.Advance(Next + 1);
    if (*Next != Q) return true;
  }
  return false;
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
