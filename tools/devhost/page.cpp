#include "tools/devhost/page.h"

#include <cstddef>

namespace Vexa::Devhost {

// Written by embed_page.cmake from the files in page/.
extern const PageFile kPageFiles[];
extern const std::size_t kPageFileCount;

const PageFile* FindPageFile(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/" || path.empty()) path = "/index.html";
  for (std::size_t i = 0; i < kPageFileCount; ++i)
    if (kPageFiles[i].path == path) return &kPageFiles[i];
  return nullptr;
}

}  // namespace Vexa::Devhost
