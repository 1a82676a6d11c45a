# Writes the page's files into one C++ source: cmake -DPAGE_DIR=... -DOUTPUT=... -P embed_page.cmake
# Each file becomes a byte array and a row of the table that FindPageFile (page.h) searches.
file(GLOB files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)

set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS files)
  if(IS_DIRECTORY ${PAGE_DIR}/${name})
    continue()
  endif()
  get_filename_component(extension ${name} LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  elseif(extension STREQUAL ".png")
    set(type "image/png")
  else()
    set(type "application/octet-stream")
  endif()
  file(READ ${PAGE_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One line per 32 bytes keeps the generated file readable by tools.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconst unsigned char kFile${index}[] = {\n    ${bytes}0x00};\n")
  string(APPEND rows "    {\"/${name}\", \"${type}\", {reinterpret_cast<const char*>(kFile${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from tools/devhost/page by embed_page.cmake; edit the page's files instead.
#include <cstddef>

#include \"tools/devhost/page.h\"

namespace Vexa::Devhost {
namespace {

${arrays}
}  // namespace

extern const PageFile kPageFiles[] = {
${rows}};
extern const std::size_t kPageFileCount = ${index};

}  // namespace Vexa::Devhost
")
# Rewritten only when it changed, so an unchanged page compiles nothing again.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${text}" @ONLY)
