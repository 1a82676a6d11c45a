// MessagePack nested a million levels deep, decoded, written, copied and
// destroyed on a thread with a 1 MiB stack, as the host's threads have.

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "codecs/json.h"
#include "codecs/msgpack.h"
#include "msgpack_test_support.h"

namespace Vexa {
namespace {

constexpr std::size_t kDepth = 1'000'000;
constexpr std::size_t kHostStack = 1024 * 1024;

#ifdef _WIN32
// A thread entry has the stdcall convention, which a lambda cannot take on.
DWORD WINAPI RunBody(LPVOID argument)
{
    (*static_cast<const std::function<void()>*>(argument))();
    return 0;
}
#endif

// Runs `body` on a fresh thread whose stack is `stackBytes` and waits for it.
void RunOnStack(std::size_t stackBytes, const std::function<void()>& body)
{
#ifdef _WIN32
    HANDLE thread = CreateThread(nullptr, stackBytes, RunBody, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
#endif
}

std::string Repeat(const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

TEST(MsgpackNesting, AMillionArraysOnAOneMegabyteStack)
{
    RunOnStack(kHostStack, [] {
        const std::string bytes = std::string(kDepth, '\x91') + '\x01';
        std::size_t position = 0;
        BindingResult result = FromMsgpack(bytes, &position);
        ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
        EXPECT_EQ(position, bytes.size());
        EXPECT_EQ(ToJson(result.Value()), std::string(kDepth, '[') + "1" + std::string(kDepth, ']'));
        const BindingProperty copy(result.Value());
        EXPECT_EQ(copy.ElementAt(0).ElementAt(0).Kind(), BindingPropertyKind::Collection);
    });
}

TEST(MsgpackNesting, AMillionMapsOnAOneMegabyteStack)
{
    RunOnStack(kHostStack, [] {
        const std::string bytes = Repeat(MsgpackTest::Bytes("81 a1 61"), kDepth) + '\xc3';
        BindingResult result = FromMsgpack(bytes);
        ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
        EXPECT_EQ(ToJson(result.Value()), Repeat("{\"a\":", kDepth) + "true" + std::string(kDepth, '}'));
    });
}

TEST(MsgpackNesting, AMillionOpenLevelsCutShortOrFailing)
{
    RunOnStack(kHostStack, [] {
        // Cut short: every level stays, empty below the last.
        const std::string open = Repeat(MsgpackTest::Bytes("dd 00 00 00 02"), kDepth);
        BindingResult result = FromMsgpack(open);
        ASSERT_TRUE(result.Succeeded()) << result.ErrorMessage();
        EXPECT_EQ(ToJson(result.Value()), std::string(kDepth, '[') + std::string(kDepth, ']'));

        // A failure at the bottom discards the whole tree.
        const std::string failing = std::string(kDepth, '\x91') + '\xc1';
        result = FromMsgpack(failing);
        EXPECT_EQ(result.ErrorMessage(), "Invalid MessagePack data at position 1000001.");
    });
}

}  // namespace
}  // namespace Vexa
