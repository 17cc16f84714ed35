// The compound file container (version 3, 512-byte sectors) around one stream, as the
// binary spreadsheet format keeps its workbook. The stream's bytes come in two parts, a head
// held in memory and a tail read from a scratch file, so a large stream never sits in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class TExportFile;

// Writes the whole container into File (in units, so memory stays bounded). A stream
// shorter than the mini-stream cutoff (4096 bytes) is padded with zero bytes to it, which
// keeps it in ordinary sectors. EWriteError when the tail cannot be read.
void WriteCompoundFile(TExportFile& File, const std::string& StreamName, const std::string& Head,
                       std::FILE* Tail, uint64_t TailSize);
