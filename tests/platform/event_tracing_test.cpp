#include "vexa/platform/event_tracing.h"

#include <gtest/gtest.h>

#include "vexa/platform/testing/stand_ins.h"

namespace Vexa::Platform {
namespace {

// Matches the register signature so that its address fits the table; the arguments are ignored.
std::uint32_t VEXA_TRACING_CALL StandInRegister(const TracingGuid*, EventEnableCallback, void*, TracingHandle*) {
  return 0;
}
std::uint32_t VEXA_TRACING_CALL StandInWrite(TracingHandle, const EventDescriptor*, std::uint32_t,
                                             EventDataDescriptor*) {
  return 0;
}
std::uint32_t VEXA_TRACING_CALL StandInUnregister(TracingHandle) { return 0; }

TEST(EventTracingTest, SystemFunctionsAreFoundOnlyOnWindows) {
  const EventTracingFunctions found = FindEventTracingFunctions();
#if defined(_WIN32)
  EXPECT_NE(found.eventRegister, nullptr);
  EXPECT_NE(found.eventWrite, nullptr);
  EXPECT_NE(found.eventUnregister, nullptr);
#else
  EXPECT_EQ(found.eventRegister, nullptr);
  EXPECT_EQ(found.eventWrite, nullptr);
  EXPECT_EQ(found.eventUnregister, nullptr);
#endif
}

TEST(EventTracingTest, StandInsReplaceTheSystemUntilRemoved) {
  const EventTracingFunctions system = FindEventTracingFunctions();

  EventTracingFunctions standIns{&StandInRegister, &StandInWrite, &StandInUnregister};
  SetEventTracingForTesting(&standIns);
  // Clearing the local after installing shows that the install copied the three pointers rather
  // than keeping the address of this variable.
  standIns = {};  // installing copies them
  EventTracingFunctions found = FindEventTracingFunctions();
  EXPECT_EQ(found.eventRegister, &StandInRegister);
  EXPECT_EQ(found.eventWrite, &StandInWrite);
  EXPECT_EQ(found.eventUnregister, &StandInUnregister);

  // Stand-ins may also pretend that the system lacks a function.
  const EventTracingFunctions partial{&StandInRegister, nullptr, nullptr};
  SetEventTracingForTesting(&partial);
  found = FindEventTracingFunctions();
  EXPECT_EQ(found.eventRegister, &StandInRegister);
  EXPECT_EQ(found.eventWrite, nullptr);
  EXPECT_EQ(found.eventUnregister, nullptr);

  // Passing null brings back the system's set, which is compared with what was found before any
  // install.
  SetEventTracingForTesting(nullptr);
  found = FindEventTracingFunctions();
  EXPECT_EQ(found.eventRegister, system.eventRegister);
  EXPECT_EQ(found.eventWrite, system.eventWrite);
  EXPECT_EQ(found.eventUnregister, system.eventUnregister);
}

}  // namespace
}  // namespace Vexa::Platform
