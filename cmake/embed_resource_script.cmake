# Run by pelmora_embed_resource (cmake -P): writes INPUT's bytes as a C++ array to OUTPUT,
# reachable through the function FUNCTION. A byte array keeps every byte as it is, whatever
# the file holds.
file(READ "${INPUT}" Hex HEX)
string(LENGTH "${Hex}" HexLength)
math(EXPR Size "${HexLength} / 2")
# Sixteen bytes a line (CMake's expressions have no counted repetition).
string(REPEAT "[0-9a-f]" 32 Line)
string(REGEX REPLACE "(${Line})" "\\1\n    " Bytes "${Hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," Bytes "${Bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.
#include <string_view>

namespace {

// One byte more than the resource, so that an empty resource is still a valid array.
const char Data[] = {
    ${Bytes}'\\0'};

}  // namespace

std::string_view ${FUNCTION}() { return std::string_view(Data, ${Size}); }
")
