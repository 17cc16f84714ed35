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
