// The readable text form of chart files (job files): every object and connection record field
// by field, the fonts, texts and union positions, and the embedded object streams (datasets,
// DBLinks, the job) in the object-stream text form. Works on the bytes alone, without the chart
// classes, so that damaged files can be inspected too; bytes -> text -> bytes is exact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text of a whole chart file. Enumeration bytes outside their names are shown as numbers;
// a file that ends early, a count running past the end or a broken embedded object stream
// raise EReadError naming the byte offset.
std::string ChartFileToText(std::string_view Bytes);

// The bytes that a text describes; exact for every text that ChartFileToText produces. Raises
// EReadError naming the line of the fault.
std::vector<uint8_t> TextToChartFile(std::string_view Text);

// The first line of every chart file's text.
inline constexpr std::string_view ChartFileTextHeader = "chart file";
