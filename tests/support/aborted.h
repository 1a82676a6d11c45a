// Whether a child process ended as abort() ends one, on either system.
#pragma once

#include <csignal>

#include <gtest/gtest.h>

#include "vexa/platform/process.h"

namespace Vexa::Testing {

// abort() ends a Windows process with exit code 3 and a POSIX one with SIGABRT.
inline void ExpectAborted(const Platform::ProcessResult& result) {
#if defined(_WIN32)
  EXPECT_EQ(result.exitCode, 3);
#else
  EXPECT_TRUE(result.abnormal);
  EXPECT_EQ(result.exitCode, SIGABRT);
#endif
}

}  // namespace Vexa::Testing
