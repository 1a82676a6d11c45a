// The page's files as the program carries them.
#include <gtest/gtest.h>

#include <string>

#include "tools/devhost/page.h"

namespace Vexa::Devhost {
namespace {

TEST(PageFiles, AreFoundByTheirPathsWithTheirTypes) {
  struct Case {
    const char* target;
    const char* path;
    const char* contentType;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/?tab=log", "/index.html", "text/html; charset=utf-8"},
      {"/app.js", "/app.js", "text/javascript; charset=utf-8"},
      {"/app.js?v=2#top", "/app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "/style.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const PageFile* file = FindPageFile(c.target);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path, c.path);
    EXPECT_EQ(file->contentType, c.contentType);
    EXPECT_FALSE(file->body.empty());
  }
  // The index refers to the other two files by the paths they are served under.
  const std::string_view index = FindPageFile("/")->body;
  EXPECT_NE(index.find("\"/app.js\""), std::string_view::npos);
  EXPECT_NE(index.find("\"/style.css\""), std::string_view::npos);
}

TEST(PageFiles, NothingElseIsServed) {
  for (const char* target : {"/app", "/../app.js", "//app.js", "/page/app.js", "app.js", "/index.html/", "/APP.JS"})
    EXPECT_EQ(FindPageFile(target), nullptr) << target;
}

}  // namespace
}  // namespace Vexa::Devhost
