# Computes the rules value: a 64-bit digest of the sources of the game rules.
#
#   cmake -DROOT=<repository root> -DOUTPUT=<header> -P rules_value.cmake
#
# Every regular file under src/core and src/sim is listed by its path relative to
# ROOT, in ascending byte order. Each gives one line: the path, a space, the
# lower-case hex SHA-256 of its bytes and a line feed. The value is the first
# 8 bytes, big-endian, of the SHA-256 of all those lines. The header defines it as
# corvane::net::protocol::generated::rules_value.

foreach(var ROOT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "rules_value.cmake: ${var} is not set")
  endif()
endforeach()

file(GLOB_RECURSE paths LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/src/core/*" "${ROOT}/src/sim/*")
list(SORT paths COMPARE STRING)
set(lines "")
foreach(path IN LISTS paths)
  if(IS_SYMLINK "${ROOT}/${path}")
    continue()
  endif()
  file(SHA256 "${ROOT}/${path}" digest)
  string(APPEND lines "${path} ${digest}\n")
endforeach()
string(SHA256 digest "${lines}")
string(SUBSTRING "${digest}" 0 16 value)

set(text "// Generated at build time from the sources of the game rules; do not edit.\n")
string(APPEND text "#pragma once\n\n#include <cstdint>\n\n")
string(APPEND text "namespace corvane::net::protocol::generated {\n")
string(APPEND text "inline constexpr std::uint64_t rules_value = 0x${value}u;\n")
string(APPEND text "}  // namespace corvane::net::protocol::generated\n")

# Rewrite only on change, so that an unchanged value does not recompile.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
