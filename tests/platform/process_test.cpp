/*
 * Runs this test program again as a child in one of the modes main.cpp handles, and checks what
 * RunProcess reports: the exit code and standard error, an abort, and a program that cannot start.
 */
#include "vexa/platform/process.h"

#include <gtest/gtest.h>

#include "vexa/platform/platform.h"
#include "tests/support/aborted.h"

namespace Vexa::Platform {
namespace {

TEST(RunProcessTest, ReportsExitCodeAndStandardError) {
  const ProcessResult result = RunProcess({ExecutableFileName(), "--child-exit-3"});
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.abnormal);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.errorText, "child says goodbye\n");
}

TEST(RunProcessTest, ReportsAnAbort) {
  const ProcessResult result = RunProcess({ExecutableFileName(), "--child-abort"});
  ASSERT_TRUE(result.started);
  ::Vexa::Testing::ExpectAborted(result);
  EXPECT_NE(result.errorText.find("child aborts\n"), std::string::npos) << result.errorText;
}

TEST(RunProcessTest, AMissingProgramIsNotStarted) {
  EXPECT_FALSE(RunProcess({"/vexa/no/such/program"}).started);
  // An empty argument list has no program to run, so nothing is started.
  EXPECT_FALSE(RunProcess({}).started);
}

}  // namespace
}  // namespace Vexa::Platform
