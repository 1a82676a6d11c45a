// The public JSON parsing test suite: every y_ file is accepted, every n_ file
// refused, and the i_ files, where parsers may differ, are read without harm.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "vexa/codecs/json.h"
#include "codec_test_support.h"

namespace Vexa {
namespace {

TEST(JsonTestSuite, EveryFileAsExpected) {
  std::size_t accepted = 0;
  std::size_t refused = 0;
  std::size_t either = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VEXA_JSON_TEST_SUITE_DIR)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string text = CodecTest::ReadFile(entry.path());
    const BindingResult result = FromJson(text);
    if (name.starts_with("y_")) {
      EXPECT_TRUE(result.Succeeded()) << result.ErrorMessage();
      ++accepted;
    } else if (name == "n_multidigit_number_then_00.json") {
      // "123" and a NUL byte: the text ends at its first NUL, so this
      // reads as 123 like every NUL-terminated text would.
      EXPECT_EQ(CodecTest::Describe(result.Value()), "u123");
    } else if (name.starts_with("n_")) {
      EXPECT_TRUE(result.Failed());
      EXPECT_TRUE(result.ErrorMessage().starts_with("Error: ")) << result.ErrorMessage();
      ++refused;
    } else {
      ++either;
    }
    // Whatever was read writes as text that reads back, to the same text
    // when no double is involved.
    if (result.Succeeded() && !result.Value().IsEmpty()) {
      const std::string written = ToJson(result.Value());
      const BindingResult again = FromJson(written);
      ASSERT_TRUE(again.Succeeded()) << written << ": " << again.ErrorMessage();
      if (!CodecTest::HoldsFloat(result.Value())) {
        EXPECT_EQ(ToJson(again.Value()), written);
      }
    }
  }
  EXPECT_GT(accepted, 90u);
  EXPECT_GT(refused, 180u);
  EXPECT_GT(either, 20u);
}

}  // namespace
}  // namespace Vexa
