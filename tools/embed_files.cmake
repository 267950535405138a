# Writes a C++ source that holds files as byte arrays in a table of vesk::pages::page_entry.
# Run as a script at build time, so it works the same when the build cross-compiles:
#   cmake -DOUTPUT=<file.cpp> -DFUNCTION=<name> -DKEYS=<k1;k2> -DSTORED=<f1;f2> -DSERVED=<f1;f2> -P embed_files.cmake
# KEYS are the table keys, STORED the files whose bytes are embedded, SERVED the files whose sizes are recorded
# as the size each entry has once served (the same files when nothing is compressed).
foreach(var OUTPUT FUNCTION KEYS STORED SERVED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_files.cmake: ${var} is not set")
  endif()
endforeach()
list(LENGTH KEYS count)
list(LENGTH STORED stored_count)
list(LENGTH SERVED served_count)
if(NOT count EQUAL stored_count OR NOT count EQUAL served_count)
  message(FATAL_ERROR "embed_files.cmake: KEYS, STORED and SERVED differ in length")
endif()

set(arrays "")
string(REPEAT "[0-9a-f]" 40 forty_digits)
set(rows "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET KEYS ${i} key)
  list(GET STORED ${i} stored)
  list(GET SERVED ${i} served)
  file(READ "${stored}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "embed_files.cmake: ${stored} is empty")
  endif()
  file(SIZE "${served}" served_size)
  # Twenty bytes to a line, then each pair of hex digits becomes one array element.
  string(REGEX REPLACE "(${forty_digits})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr std::uint8_t bytes_${i}[] = {\n${bytes}\n};\n")
  string(APPEND rows "    {\"${key}\", bytes_${i}, ${served_size}},\n")
endforeach()

set(text "// Generated at build time by tools/embed_files.cmake; edit the source files, not this.
#include <cstdint>
#include <span>

#include \"pages/page_table.h\"

namespace vesk::pages {
namespace {
${arrays}
constexpr page_entry table[] = {
${rows}};
}  // namespace

std::span<const page_entry> ${FUNCTION}() { return table; }

}  // namespace vesk::pages
")
# Leave an unchanged output alone, so that nothing depending on it rebuilds.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
