/*
 * Checks the dynamic-library wrapper against a system library picked per platform: opening it,
 * finding one known export and not finding a made-up name, the error text left behind, and that
 * null libraries, null symbol names and missing files come back as null.
 */
#include "vexa/platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace Vexa::Platform {
namespace {

#if defined(_WIN32)
// The library and its export are chosen per platform so that the same test bodies run on both.
constexpr const char* kSystemLibrary = "kernel32.dll";
constexpr const char* kSystemSymbol = "GetCurrentThreadId";
#else
constexpr const char* kSystemLibrary = "libc.so.6";
constexpr const char* kSystemSymbol = "strlen";
#endif

TEST(DynamicLibraryTest, FindsAnExportOfASystemLibrary) {
  std::string error;
  void* library = OpenLibrary(kSystemLibrary, &error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(FindSymbol(library, kSystemSymbol), nullptr);
  EXPECT_EQ(FindSymbol(library, "vexa_no_such_symbol"), nullptr);
  EXPECT_FALSE(LastLibraryError().empty());
  EXPECT_EQ(FindSymbol(library, nullptr), nullptr);
  CloseLibrary(library);
}

TEST(DynamicLibraryTest, AMissingLibraryGivesAReason) {
  std::string error;
  EXPECT_EQ(OpenLibrary("vexa-no-such-library-here.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(OpenLibrary("vexa-no-such-library-here.so"), nullptr);
  EXPECT_FALSE(LastLibraryError().empty());
  EXPECT_EQ(FindSymbol(nullptr, kSystemSymbol), nullptr);
  CloseLibrary(nullptr);
}

}  // namespace
}  // namespace Vexa::Platform
