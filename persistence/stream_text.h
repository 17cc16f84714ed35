// The readable text form of object streams: every record, property and value of the bytes on
// a line of its own, so that streams can be read, compared and written by hand. Needs no class
// knowledge, and bytes -> text -> bytes is exact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/value_codes.h"

// The text of one or more records ("TPF0" and an object record each). Raises EReadError
// naming the byte offset of the fault.
std::string ObjectStreamToText(std::string_view Bytes);

// The bytes that a text describes; exact for every text that ObjectStreamToText produces.
// Raises EReadError naming the line of the fault.
std::vector<uint8_t> TextToObjectStream(std::string_view Text);

// One record ("TPF0" and one object record, or the null record) embedded in other data: the
// text of the record that starts at Pos in Bytes; Pos moves past it. Offsets in errors count
// from the start of Bytes.
std::string ObjectRecordToText(std::string_view Bytes, std::size_t& Pos);

// The bytes of exactly one record; FirstLine is the number of Text's first line in a larger
// text, so that errors name lines of that text.
std::vector<uint8_t> TextToObjectRecord(std::string_view Text, std::size_t FirstLine);

// The quoted strings of the text form, for texts that embed it: valid UTF-8 stays readable,
// quotes, backslashes and every other byte are escaped, so that any bytes come back exactly.
void AppendQuotedText(std::string& Out, std::string_view Bytes);
// Reads the quoted string at Pos in Line into Text and moves Pos past it. Returns what is
// wrong (without a place), empty when nothing is.
std::string ReadQuotedText(std::string_view Line, std::size_t& Pos, std::string& Text);
