#include "vexa/log/event_providers.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/log/library_lifetime.h"
#include "vexa/log/log.h"
#include "vexa/platform/event_tracing.h"
#include "vexa/platform/platform.h"
#include "vexa/platform/testing/stand_ins.h"

namespace Vexa {
namespace {

using Platform::EventDataDescriptor;
using Platform::EventDescriptor;
using Platform::TracingGuid;
using Platform::TracingHandle;

struct WrittenEvent {
  TracingHandle handle;
  EventDescriptor descriptor;
  std::vector<std::string> items;  // the bytes of each data item
};

// What the stand-in tracing functions were asked. The stand-in register
// enables a provider at once when a session wants it, as the system does.
struct TracingRecorder {
  std::vector<TracingGuid> registered;
  std::vector<TracingHandle> unregistered;
  std::vector<WrittenEvent> written;
  // When set, registering the provider with this GUID calls its enable callback at once with the
  // enable level and keywords below.
  const TracingGuid* enableAtRegistration = nullptr;
  std::uint8_t enableLevel = 0;
  std::uint64_t enableAnyKeyword = 0;
  std::uint64_t enableAllKeyword = 0;
  // Kept from that registration so a test can call the callback again later, as a session changing
  // its settings would.
  Platform::EventEnableCallback lastCallback = nullptr;
  void* lastContext = nullptr;
};

TracingRecorder* recorder = nullptr;

// Compares the whole GUID structure byte by byte.
bool SameGuid(const TracingGuid& a, const TracingGuid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Handles count from 0x1001 in registration order, so the first provider gets 0x1001 and the
// fourth 0x1004, which the unregister check and the thread-name handle 0x1002 rely on.
std::uint32_t VEXA_TRACING_CALL StandInRegister(const TracingGuid* provider, Platform::EventEnableCallback callback,
                                                void* context, TracingHandle* handle) {
  recorder->registered.push_back(*provider);
  *handle = 0x1000 + recorder->registered.size();
  if (recorder->enableAtRegistration != nullptr && SameGuid(*provider, *recorder->enableAtRegistration)) {
    recorder->lastCallback = callback;
    recorder->lastContext = context;
    callback(provider, 1, recorder->enableLevel, recorder->enableAnyKeyword, recorder->enableAllKeyword, nullptr,
             context);
  }
  return 0;
}

// Each data descriptor holds its address as an integer, hence the cast through uintptr_t before
// size bytes are read.
std::uint32_t VEXA_TRACING_CALL StandInWrite(TracingHandle handle, const EventDescriptor* descriptor,
                                             std::uint32_t count, EventDataDescriptor* data) {
  WrittenEvent event{handle, *descriptor, {}};
  for (std::uint32_t i = 0; i < count; ++i)
    event.items.emplace_back(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(data[i].pointer)), data[i].size);
  recorder->written.push_back(event);
  return 0;
}

// Records each handle so a test can check that every registered handle is unregistered exactly
// once.
std::uint32_t VEXA_TRACING_CALL StandInUnregister(TracingHandle handle) {
  recorder->unregistered.push_back(handle);
  return 0;
}

constexpr TracingGuid kThreadNameGuid{0xEA08C559, 0x95A8, 0x4AA2, {0xAF, 0xA6, 0x18, 0x73, 0x8E, 0xEC, 0x6D, 0x37}};

class EventProvidersTest : public testing::Test {
 protected:
  void SetUp() override {
    // Unloading first resets whatever an earlier test left registered, so each test starts with no
    // providers.
    OnLibraryUnload();  // whatever an earlier test left registered
    recorder = &tracing;
    Install({&StandInRegister, &StandInWrite, &StandInUnregister});
  }
  void TearDown() override {
    OnLibraryUnload();
    Platform::SetEventTracingForTesting(nullptr);
    recorder = nullptr;
  }
  // The table is passed by address, so it must stay alive while loads and unloads use it.
  static void Install(const Platform::EventTracingFunctions& functions) {
    Platform::SetEventTracingForTesting(&functions);
  }

  // The thread-name event's first item is the current thread id's four bytes in native order.
  std::string ThreadIdBytes() const {
    const std::uint32_t id = Platform::CurrentThreadId();
    return std::string(reinterpret_cast<const char*>(&id), sizeof id);
  }

  TracingRecorder tracing;
};

TEST_F(EventProvidersTest, LoadRegistersFourProvidersAndUnloadUnregistersThem) {
  OnLibraryLoad();
  OnLibraryLoad();  // a second load changes nothing
  const TracingGuid expected[] = {
      {0x2F9EFE86, 0x4AF7, 0x4F37, {0xA4, 0x0F, 0x94, 0xB9, 0x09, 0xA1, 0x57, 0xD6}},
      kThreadNameGuid,
      {0x10F6728C, 0xEF92, 0x4BF1, {0x83, 0x97, 0x49, 0xE6, 0x93, 0xA6, 0xEB, 0x74}},
      {0x46DD7F96, 0x60CB, 0x416B, {0x80, 0x85, 0xDA, 0x5C, 0xD8, 0xF4, 0x91, 0xDD}},
  };
  // The order of registration fixes the index i that ProviderGuid and IsRegistered take.
  ASSERT_EQ(tracing.registered.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameGuid(tracing.registered[i], expected[i]));
    EXPECT_TRUE(SameGuid(EventProviders::ProviderGuid(i), expected[i]));
    EXPECT_TRUE(EventProviders::IsRegistered(i));
  }
  // No session enabled the thread-name provider: nothing is written.
  EXPECT_TRUE(tracing.written.empty());
  // The first category registered here is expected to get bit 8 of the keyword mask.
  EXPECT_EQ(RegisterCategory("LOC"), 1ull << 8);

  OnLibraryUnload();
  OnLibraryUnload();
  // The repeated unload adds nothing: just the four handles, in registration order.
  EXPECT_EQ(tracing.unregistered, (std::vector<TracingHandle>{0x1001, 0x1002, 0x1003, 0x1004}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(EventProviders::IsRegistered(i));
}

TEST_F(EventProvidersTest, AnEnabledThreadNameProviderNamesTheMainThread) {
  tracing.enableAtRegistration = &kThreadNameGuid;
  OnLibraryLoad();
  ASSERT_EQ(tracing.written.size(), 1u);
  const WrittenEvent& event = tracing.written[0];
  // 0x1002 is the second registration's handle, the thread-name provider's.
  EXPECT_EQ(event.handle, 0x1002u);
  EXPECT_EQ(event.descriptor.id, 103);
  EXPECT_EQ(event.descriptor.version, 0);
  EXPECT_EQ(event.descriptor.channel, 0);
  EXPECT_EQ(event.descriptor.level, 0);
  EXPECT_EQ(event.descriptor.opcode, 14);
  EXPECT_EQ(event.descriptor.task, 2);
  EXPECT_EQ(event.descriptor.keyword, 1u);
  // The name item carries its terminating null: "Main thread" has 11 characters and is sent as 12
  // bytes.
  EXPECT_EQ(event.items, (std::vector<std::string>{ThreadIdBytes(), std::string("Main thread", 12)}));

  EventProviders::WriteThreadName(nullptr);
  ASSERT_EQ(tracing.written.size(), 2u);
  // A null name is written as "NULL" with its terminator, 5 bytes.
  EXPECT_EQ(tracing.written[1].items[1], std::string("NULL", 5));

  // A session that disables the provider stops the event.
  tracing.lastCallback(&kThreadNameGuid, 0, 0, 0, 0, nullptr, tracing.lastContext);
  // After the callback's 0 the provider is disabled, so this write adds no event.
  EventProviders::WriteThreadName("worker");
  EXPECT_EQ(tracing.written.size(), 2u);
}

TEST_F(EventProvidersTest, TheEnableCallbackKeepsLevelAndKeywords) {
  tracing.enableAtRegistration = &kThreadNameGuid;
  OnLibraryLoad();
  struct Case {
    std::uint8_t sessionLevel;
    std::uint64_t any, all;
    std::uint8_t level;
    std::uint64_t keyword;
    bool enabled;
  };
  // Worked cases: with session level 4, an event at 5 fails and one at 0 passes; with any 0x6,
  // keyword 0x2 shares a bit and passes; adding all 0x6, 0x2 lacks 0x4 and fails.
  const Case cases[] = {
      {0, 0, 0, 5, 0x10, true},      // level 0 and no keywords: everything
      {4, 0, 0, 4, 1, true},         // at the session's level
      {4, 0, 0, 5, 1, false},        // more verbose than the session wants
      {4, 0, 0, 0, 1, true},         // level 0 events always pass the level
      {0, 0x6, 0, 0, 0x2, true},     // any keyword matches
      {0, 0x6, 0, 0, 0x1, false},    // no keyword matches
      {0, 0x6, 0x6, 0, 0x2, false},  // not all the required keywords
      {0, 0x6, 0x6, 0, 0x6, true},   // all the required keywords
      {0, 0x6, 0x6, 0, 0, true},     // events without keywords pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.sessionLevel} << " " << c.any << " " << c.all << " " << int{c.level} << " "
                                    << c.keyword);
    // Each case calls back with 1, replacing the previous level and keywords.
    tracing.lastCallback(&kThreadNameGuid, 1, c.sessionLevel, c.any, c.all, nullptr, tracing.lastContext);
    EXPECT_EQ(EventProviders::IsEnabled(EventProviders::kThreadNameProvider, c.level, c.keyword), c.enabled);
  }
  // A request for the provider's state leaves the last settings alone.
  tracing.lastCallback(&kThreadNameGuid, 2, 0, 0, 0, nullptr, tracing.lastContext);
  // After the state request the last case's settings (any and all 0x6) still hold, so an event
  // with both bits passes.
  EXPECT_TRUE(EventProviders::IsEnabled(EventProviders::kThreadNameProvider, 0, 0x6));
  // Provider 0 was never enabled, and an index of kProviderCount is out of range; both read as
  // disabled.
  EXPECT_FALSE(EventProviders::IsEnabled(0, 0, 0));
  EXPECT_FALSE(EventProviders::IsEnabled(EventProviders::kProviderCount, 0, 0));
}

TEST_F(EventProvidersTest, NothingIsRegisteredWhenAFunctionIsMissing) {
  const Platform::EventTracingFunctions partial[] = {
      {nullptr, &StandInWrite, &StandInUnregister},
      {&StandInRegister, nullptr, &StandInUnregister},
      {&StandInRegister, &StandInWrite, nullptr},
  };
  // Enabling is armed so that a register call, if one happened, would write; with any function
  // missing none does.
  tracing.enableAtRegistration = &kThreadNameGuid;
  for (const Platform::EventTracingFunctions& functions : partial) {
    Install(functions);
    OnLibraryLoad();
    OnLibraryUnload();
  }
  EXPECT_TRUE(tracing.registered.empty());
  EXPECT_TRUE(tracing.written.empty());
  EXPECT_TRUE(tracing.unregistered.empty());
}

#if !defined(_WIN32)
TEST(EventProvidersWithoutTracingTest, EveryCallIsSkipped) {
  OnLibraryUnload();
  OnLibraryLoad();
  for (std::size_t i = 0; i < EventProviders::kProviderCount; ++i) EXPECT_FALSE(EventProviders::IsRegistered(i));
  EventProviders::WriteThreadName("nobody listens");
  OnLibraryUnload();
}
#endif

}  // namespace
}  // namespace Vexa
