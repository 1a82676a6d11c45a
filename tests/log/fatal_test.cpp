/*
 * Tests the assertion report text, its logging as an error, and two ways the process ends: a
 * raised fatal and, with libstdc++, an escaped exception. Each report part appears only when
 * given; a null part counts as empty, and each layout depends on which parts follow. The process
 * tests rerun this executable with a flag and check its standard error and that it aborted.
 */
#include "vexa/log/fatal.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "vexa/log/log.h"
#include "vexa/platform/platform.h"
#include "vexa/platform/process.h"
#include "tests/log/recording_target.h"
#include "tests/support/aborted.h"

namespace Vexa {
namespace {

TEST(AssertionReportTest, Parts) {
  struct Case {
    const char* expression;
    const char* description;
    const char* file;
    std::int32_t line;
    const char* function;
    const char* expected;
  };
  const Case cases[] = {
      {"", "", "", 0, "", "Assertion failed!\n\n"},
      {nullptr, nullptr, nullptr, 0, nullptr, "Assertion failed!\n\n"},
      {"WXL-2G270T99", "", "", 0, "", "Assertion failed!\n\nExpression: WXL-2G270T99"},
      {"", "", "", -12, "", "Assertion failed!\n\nLine: -12\n\n"},
      {"", "no expression", "", 0, "", "Assertion failed!\n\n\n\nDescription: no expression"},
      {"x > 0", "x must be positive", "a.cpp", 42, "Run",
       "Assertion failed!\n\nFile: a.cpp\nLine: 42\n\nFunction: Run\n\nExpression: x > 0\n\n"
       "Description: x must be positive"},
      {"", "", "b.cpp", 0, "", "Assertion failed!\n\nFile: b.cpp\n"},
      {"", "", "", 0, "Main", "Assertion failed!\n\nFunction: Main\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(AssertionReport(c.expression, c.description, c.file, c.line, c.function), c.expected);
  }
}

TEST(FatalReportTest, LogsTheReportAsAnError) {
  Logger::AddRef();
  // Removing the standard-error target leaves the recorder as the only output, so one report gives
  // one line.
  Logger::UnregisterTarget(Logger::StdErrTarget());
  Testing::RecordingTarget recorder;
  // With "#L| #G| #M" each line is level, category and message, as in " ERROR| DBG| ...".
  recorder.Configure(kLogOkay, 0, 0, "#L| #G| #M");
  // "%s" keeps a report with "%" in it as it is.
  FatalReport("100% broken", "", "", 0, "");
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].level, kLogError);
  EXPECT_EQ(recorder.lines[0].categories, kCategoryDbg);
  // The logged line ends with a newline that the bare report lacks.
  EXPECT_EQ(recorder.lines[0].line, " ERROR| DBG| Assertion failed!\n\nExpression: 100% broken\n");
  // Release pairs with the AddRef above.
  Logger::Release();
}

TEST(RaiseFatalTest, ReportsOnStandardErrorAndAborts) {
  const Platform::ProcessResult result =
      Platform::RunProcess({Platform::ExecutableFileName(), "--raise-fatal", "VIZ-EECF0606"});
  ASSERT_TRUE(result.started);
  Testing::ExpectAborted(result);
  // The child's standard-error line: "<exe>(<thread id>):  ERROR| <report>".
  const std::string report = "):  ERROR| Assertion failed!\n\nExpression: VIZ-EECF0606\n";
  const std::string prefix = Logger::ExecutableName() + "(";
  EXPECT_EQ(result.errorText.compare(0, prefix.size(), prefix), 0) << result.errorText;
  EXPECT_NE(result.errorText.find(report), std::string::npos) << result.errorText;
  EXPECT_EQ(result.errorText.find(report), prefix.size() + 8) << result.errorText;
}

#if defined(__GLIBCXX__)
// Only under libstdc++, whose terminate message this test matches.
TEST(TerminateTest, AnEscapedExceptionIsLoggedAsAnErrorAndAborts) {
  const Platform::ProcessResult result =
      Platform::RunProcess({Platform::ExecutableFileName(), "--terminate", "no way out"});
  ASSERT_TRUE(result.started);
  Testing::ExpectAborted(result);
  const std::string report =
      "):  ERROR| terminate called after throwing an instance of 'St13runtime_error'\n  what():  no way out\n";
  EXPECT_NE(result.errorText.find(report), std::string::npos) << result.errorText;
}
#endif

}  // namespace
}  // namespace Vexa
