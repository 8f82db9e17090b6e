# Writes OUTPUT, a C++ source whose function FUNCTION returns the files of FILES (a list of
# "path=file" pairs joined by "|") as embedded page assets. Run with cmake -P.
set(body "")
set(entries "")
set(index 0)
string(REPLACE "|" ";" pairs "${FILES}")
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 asset_path)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(asset_path MATCHES "\\.html$")
    set(mime "text/html")
  elseif(asset_path MATCHES "\\.js$")
    set(mime "text/javascript")
  else()
    set(mime "application/octet-stream")
  endif()
  string(APPEND body "    static const unsigned char file${index}[] = {${bytes}};\n")
  string(APPEND entries "        {\"${asset_path}\", \"${mime}\", std::string(reinterpret_cast<const char*>(file${index}), sizeof file${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the page files; do not edit.
#include <string>
#include <vector>

#include \"platform/shell/context.h\"

namespace lintova::embedded {

std::vector<shell::EmbeddedAsset> ${FUNCTION}() {
${body}    return {
${entries}    };
}

}  // namespace lintova::embedded
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
