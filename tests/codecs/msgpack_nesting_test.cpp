// MessagePack nested a million levels deep, decoded, written, copied and
// destroyed on a thread with a 1 MiB stack, as the host's threads have.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "vexa/codecs/json.h"
#include "vexa/codecs/msgpack.h"
#include "codec_test_support.h"
#include "tests/support/small_stack.h"

namespace Vexa {
namespace {

constexpr std::size_t kDepth = 1'000'000;

using CodecTest::Bytes;
using CodecTest::Repeat;

TEST(MsgpackNesting, AMillionArraysOnAOneMegabyteStack) {
  ASSERT_TRUE(TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    const std::string bytes = std::string(kDepth, '\x91') + '\x01';
    std::size_t position = 0;
    BindingResult result = FromMsgpack(bytes, &position);
    ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(ToJson(result.Value()), std::string(kDepth, '[') + "1" + std::string(kDepth, ']'));
    const BindingProperty copy(result.Value());
    EXPECT_EQ(copy.ElementAt(0).ElementAt(0).Kind(), BindingPropertyKind::Collection);
  }));
}

TEST(MsgpackNesting, AMillionMapsOnAOneMegabyteStack) {
  ASSERT_TRUE(TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    const std::string bytes = Repeat(Bytes("81 a1 61"), kDepth) + '\xc3';
    BindingResult result = FromMsgpack(bytes);
    ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_EQ(ToJson(result.Value()), Repeat("{\"a\":", kDepth) + "true" + std::string(kDepth, '}'));
  }));
}

TEST(MsgpackNesting, AMillionOpenLevelsCutShortOrFailing) {
  ASSERT_TRUE(TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    // Cut short: every level stays, empty below the last.
    const std::string open = Repeat(Bytes("dd 00 00 00 02"), kDepth);
    BindingResult result = FromMsgpack(open);
    ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
    EXPECT_EQ(ToJson(result.Value()), std::string(kDepth, '[') + std::string(kDepth, ']'));

    // A failure at the bottom discards the whole tree.
    const std::string failing = std::string(kDepth, '\x91') + '\xc1';
    result = FromMsgpack(failing);
    EXPECT_EQ(result.ErrorMessage(), "Invalid MessagePack data at position 1000001.");
  }));
}

}  // namespace
}  // namespace Vexa
