// The development host's control page: static files built into the program,
// served as they are under their paths ("/" is "/index.html").
//
//   if (const PageFile* file = FindPageFile(target)) answer(200, file->contentType, file->body);
//
// The files are tools/devhost/page/*, turned into a source file at build time;
// the page needs no build step of its own.
#pragma once

#include <string_view>

namespace Vexa::Devhost {

struct PageFile {
  std::string_view path;  // "/index.html", "/app.js", ...
  std::string_view contentType;
  std::string_view body;
};

// The file served at a request target, or null. A query or fragment after the
// path is ignored.
const PageFile* FindPageFile(std::string_view path);

}  // namespace Vexa::Devhost
