// The JSON reader's stack and the writers' buffers are counted heap blocks,
// as the plug-in's memory statistics count them, and each goes back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vexa/codecs/json.h"
#include "tests/support/heap_count.h"

namespace Vexa {
namespace {

using Testing::tally;

// A text of 1 MiB passes through the reader's stack on its way into the tree,
// and through the writer's buffer on its way out; neither outlives its call.
TEST(JsonAllocation, ReaderStackAndWriterBufferAreCountedAndGivenBack) {
  const std::string text(1 << 20, 'x');
  const std::string json = "[\"" + text + "\"]";
  std::optional<BindingResult> parsed;
  {
    Testing::HeapCount count;
    parsed.emplace(FromJson(json));
    ASSERT_TRUE(parsed->Succeeded());
    EXPECT_GE(tally.peakBytes, text.size());
    EXPECT_EQ(tally.bytesFreed, tally.bytesAllocated);
  }
  {
    Testing::HeapCount count;
    EXPECT_EQ(ToJson(parsed->Value()), json);
    EXPECT_GE(tally.peakBytes, json.size());
    EXPECT_EQ(tally.bytesFreed, tally.bytesAllocated);
  }
}

}  // namespace
}  // namespace Vexa
