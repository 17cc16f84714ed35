// Little-endian fields appended to a byte string, for the binary export formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

inline void PutU8(std::string& Out, uint8_t Value) {
  Out += static_cast<char>(Value);
}

inline void PutU16(std::string& Out, uint16_t Value) {
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>(Value >> 8);
}

inline void PutU32(std::string& Out, uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8) Out += static_cast<char>((Value >> Shift) & 0xFF);
}

inline void PutF64(std::string& Out, double Value) {
  uint64_t Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  for (int Shift = 0; Shift < 64; Shift += 8) Out += static_cast<char>((Bits >> Shift) & 0xFF);
}

// A record as BIFF and the Lotus formats lay it out: its type, its length, its data.
inline void PutRecord(std::string& Out, uint16_t Id, const std::string& Data) {
  PutU16(Out, Id);
  PutU16(Out, static_cast<uint16_t>(Data.size()));
  Out += Data;
}

// Overwrites the 32-bit field at Offset.
inline void SetU32(std::string& Out, std::size_t Offset, uint32_t Value) {
  for (int I = 0; I < 4; ++I) Out[Offset + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
}
