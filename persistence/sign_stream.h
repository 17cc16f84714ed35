// A file stream whose file begins with a signature line (the signature's bytes, CR, LF and
// the end-of-file mark 0x1A), which descendants may follow with a header of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream.h"

class TSignStream : public TFileStream {
 public:
  // Opens the file, then writes or checks the signature line and the header as Open() says.
  // Raises what TFileStream raises, and EFOpenError when a check fails (the file is closed).
  TSignStream(const std::string& FileName, uint16_t Mode, std::string_view Sign);

  // Positions the stream right after the signature line of Sign (at 0 when Sign is empty).
  void LocateHeader(std::string_view Sign);

  const std::string& Sign() const { return FSign; }

 protected:
  // A constructor cannot reach the overrides of a descendant, so a descendant with its own
  // header opens the file with this constructor and calls Open() in its constructor body:
  //   TMyStream(const std::string& Name, uint16_t Mode, std::string_view Sign)
  //       : TSignStream(Name, Mode, Sign, TDeferOpen{}) { Open(); }
  // (A descendant meant to be derived from again offers the same pair in turn.)
  struct TDeferOpen {};
  TSignStream(const std::string& FileName, uint16_t Mode, std::string_view Sign, TDeferOpen);

  // When the file is empty and the mode is fmCreate or carries fmCreateIfMissing: writes the
  // signature line (none for an empty signature) and calls WriteHeader. Otherwise checks the
  // signature line (unless the signature is empty) and calls ReadHeader. Either way the
  // stream is left right after the header. Raises EFOpenError when a check fails.
  void Open();

  // Writes the header that follows the signature line; the base has none.
  virtual void WriteHeader() {}
  // Reads the header that follows the signature line; returns whether it is valid.
  virtual bool ReadHeader() { return true; }

 private:
  std::string FSign;
  uint16_t FMode;
};

// Replaces the signature line of an existing file in place, keeping the rest of the file
// (an empty NewSign removes the line). Nothing happens when the file does not exist or the
// two signatures are equal. Raises EFOpenError when the file does not carry OldSign.
void ModifyStreamSignature(const std::string& FileName, std::string_view OldSign,
                           std::string_view NewSign);
