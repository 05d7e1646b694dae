# Generates a C++ source that holds files as constant texts.
#
#   cmake -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name> -DFILES=<a;b;...> -P embed_files.cmake
#
# The source defines, in namespace NAMESPACE, the function
#   std::span<const EmbeddedFile> FUNCTION();
# returning one {file name, text} entry per input file, in the order given. The
# texts are taken byte for byte and are constant-initialized, so they are
# usable at any time, also during static initialization. EmbeddedFile is
# declared in sim/content/embedded.hpp.

foreach(var OUTPUT NAMESPACE FUNCTION FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_files.cmake: ${var} is not set")
  endif()
endforeach()

set(body "")
set(entries "")
set(count 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Every byte becomes a \xNN escape (so no escape can swallow the next
  # character); the literal is cut into one piece per line of the file.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REPLACE "\\x0a" "\\x0a\"\n    \"" escaped "${escaped}")
  string(APPEND body "// ${name}, ${size} bytes\nconstexpr char file_${count}[] =\n    \"${escaped}\";\n\n")
  string(APPEND entries "    EmbeddedFile{\"${name}\", std::string_view(file_${count}, ${size})},\n")
  math(EXPR count "${count} + 1")
endforeach()

set(text "// Generated at build time from the files it names; do not edit.\n\n")
string(APPEND text "#include <array>\n#include <span>\n#include <string_view>\n\n#include \"sim/content/embedded.hpp\"\n\n")
string(APPEND text "namespace ${NAMESPACE} {\nnamespace {\n\n${body}")
string(APPEND text "constexpr std::array<EmbeddedFile, ${count}> files{{\n${entries}}};\n\n}  // namespace\n\n")
string(APPEND text "std::span<const EmbeddedFile> ${FUNCTION}() { return files; }\n\n")
string(APPEND text "}  // namespace ${NAMESPACE}\n")

# Rewrite only on change, so that an unchanged input does not recompile.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
