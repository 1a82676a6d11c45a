/*
 * Checks the line formatter and its text helpers. FormatLine expands each '#' code of a format (#D
 * time, #L level, #G categories, #M message, #E executable, #T thread, #H elapsed) from a
 * LogRecord into a caller's buffer, cuts to the space left and ends the line with a line break.
 * Render wraps every call: it pre-fills the buffer with a non-zero byte, then checks that the
 * returned length is below the size, that a terminator sits exactly there, and that no earlier
 * zero byte hides. Most tests are case tables run in a loop under SCOPED_TRACE.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vexa/log/internal/logger_lock.h"
#include "vexa/log/log.h"
#include "vexa/platform/platform.h"

namespace Vexa {
namespace {

// The time fields are fixed so that every expected timestamp is a constant, for example
// "2024-05-01T13:04:05.007"; the field order follows LogRecord's aggregate layout.
LogRecord SampleRecord(const char* message, std::int32_t level = kLogWarn, std::uint64_t categories = kCategoryDbg) {
  return LogRecord{2024, 5, 1, 13, 4, 5, 7, level, categories, message};
}

std::string Render(const char* format, const LogRecord& record, std::size_t n = kLogBufferSize) {
  // Filling with 0x7f means any byte FormatLine leaves unwritten is non-zero, so a missing
  // terminator makes strlen run past the returned length.
  std::string buffer(n, '\x7f');
  const std::size_t length = FormatLine(buffer.data(), n, format, record);
  EXPECT_LT(length, n);
  EXPECT_EQ(buffer[length], '\0');
  EXPECT_EQ(std::strlen(buffer.c_str()), length);
  return buffer.substr(0, length);
}

// Eight upper-case hex digits of the current thread's id, the text #T is expected to give.
std::string ThreadIdText() {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Platform::CurrentThreadId()));
  return text;
}

TEST(FormatLineTest, Codes) {
  struct Case {
    const char* format;
    const char* message;
    std::int32_t level;
    std::uint64_t categories;
    std::string expected;
  };
  // The level text is padded to six characters, categories are joined with ';' in bit order
  // (XTR;PRF;TST whatever the order of the or), '#' before any other character yields that
  // character, a trailing '#' yields nothing, a null format or message acts as empty, and one line
  // break is added only when the text does not already end with one.
  const Case cases[] = {
      {"#D", "x", kLogWarn, kCategoryDbg, "2024-05-01T13:04:05.007\n"},
      {"#L|", "x", kLogOkay, 0, "  OKAY|\n"},
      {"#L|", "x", kLogWarn, 0, "  WARN|\n"},
      {"#L|", "x", kLogError, 0, " ERROR|\n"},
      {"#L|", "x", kLogAlways, 0, "ALWAYS|\n"},
      {"#G", "x", kLogWarn, kCategoryDbg | kCategoryGen, "DBG;GEN\n"},
      {"[#G]", "x", kLogWarn, 0, "[]\n"},
      {"#G", "x", kLogWarn, kCategoryXtr | kCategoryTst | kCategoryPrf, "XTR;PRF;TST\n"},
      {"#M", "hello", kLogWarn, 0, "hello\n"},
      {"<#M>", "", kLogWarn, 0, "<>\n"},
      {"<#M>", nullptr, kLogWarn, 0, "<>\n"},
      {"##M", "hello", kLogWarn, 0, "#M\n"},
      {"a#Qb#|c", "x", kLogWarn, 0, "aQb|c\n"},
      {"ends here#", "x", kLogWarn, 0, "ends here\n"},
      {"#M#", "text", kLogWarn, 0, "text\n"},
      {"", "x", kLogWarn, 0, "\n"},
      {nullptr, "x", kLogWarn, 0, "\n"},
      // A line that already ends with a line break gets no second one.
      {"#M", "done\n", kLogWarn, 0, "done\n"},
      {"#M\n", "done", kLogWarn, 0, "done\n"},
      {"#M", "two\n\n", kLogWarn, 0, "two\n\n"},
      // The default format of a new target.
      {"#D| #L| #G| #M", "text", kLogWarn, kCategoryDbg, "2024-05-01T13:04:05.007|   WARN| DBG| text\n"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE needs a string, so a null format is shown by name.
    SCOPED_TRACE(c.format != nullptr ? c.format : "(null format)");
    EXPECT_EQ(Render(c.format, SampleRecord(c.message, c.level, c.categories)), c.expected);
  }
}

TEST(FormatLineTest, ProcessCodes) {
  const LogRecord record = SampleRecord("boom", kLogError);
  // The standard-error target's line: "<exe>(<thread>):  ERROR| boom".
  EXPECT_EQ(Render("#E(#T): #L| #M", record), Logger::ExecutableName() + "(" + ThreadIdText() + "):  ERROR| boom\n");
  EXPECT_NE(Logger::ExecutableName(), "<unknown>");
  // "%06d.%03d" seconds since the clock's first use: small, so six digits.
  const std::string elapsed = Render("#H", record);
  // Six digits, a dot, three digits and the line break make 11 characters.
  ASSERT_EQ(elapsed.size(), 11u) << elapsed;
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_TRUE(elapsed[i] >= '0' && elapsed[i] <= '9') << elapsed;
  // The tail from position 6 must be a dot, the three digits and the line break, so the dot sits
  // right after the sixth digit.
  EXPECT_EQ(elapsed.substr(6), std::string(".") + elapsed.substr(7, 3) + "\n");
}

TEST(FormatLineTest, ExecutableBaseName) {
  struct Case {
    const char* fileName;
    const char* base;
  };
  // On Windows only the last backslash splits ("C:\\Games/host.exe" keeps "Games/host.exe");
  // elsewhere a backslash splits too, since the first case runs on every platform. A trailing
  // separator leaves an empty name.
  const Case cases[] = {
    {"C:\\Games\\Client\\host.exe", "host.exe"},
    {"host.exe", "host.exe"},
    {"C:\\Games\\", ""},
    {"", ""},
#if defined(_WIN32)
    {"C:/Games\\host.exe", "host.exe"},
    {"C:\\Games/host.exe", "Games/host.exe"},
#else
    {"/usr/bin/host", "host"},
    {"/opt/a\\b/host", "host"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_STREQ(Internal::BaseNameOf(c.fileName), c.base);
  }
  EXPECT_STREQ(Internal::BaseNameOf(nullptr), "");
}

TEST(FormatLineTest, CutsEveryExpansionToTheSpaceLeft) {
  const LogRecord record = SampleRecord("abcdefghij");
  struct Case {
    std::size_t n;
    const char* format;
    std::string expected;
  };
  // Of n bytes one is the terminator and one the line break, so text keeps n-2 characters: with n
  // = 8, "abcdefghij" becomes "abcdef\n"; with n = 2 only "\n" fits. The second #L of "#L#L" finds
  // no room left.
  const Case cases[] = {
      {8, "#M", "abcdef\n"},         {8, "xy#M", "xyabcd\n"}, {8, "#D", "2024-0\n"}, {8, "#L#L", "  WARN\n"},
      {8, "1234567890", "123456\n"}, {3, "#M", "a\n"},        {2, "#M", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + c.format);
    EXPECT_EQ(Render(c.format, record, c.n), c.expected);
  }
}

TEST(FormatLineTest, TinyBuffersStayTerminatedOrUntouched) {
  const LogRecord record = SampleRecord("abc");
  char one[1] = {'x'};
  // With a size of 1 only the terminator fits; a size of 0 or a null buffer writes nothing and
  // returns 0.
  EXPECT_EQ(FormatLine(one, 1, "#M", record), 0u);
  EXPECT_EQ(one[0], '\0');
  char untouched[1] = {'x'};
  EXPECT_EQ(FormatLine(untouched, 0, "#M", record), 0u);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(FormatLine(nullptr, 16, "#M", record), 0u);
}

TEST(FormatLineTest, AnOverlongLineStillEndsWithALineBreak) {
  const std::string message(kLogBufferSize - 1, 'm');
  const std::string line = Render("#D| #L| #G| #M", SampleRecord(message.c_str()));
  // The message alone fills the buffer, so the line is cut at kLogBufferSize - 1 characters and
  // its last character, the final 'm' position, gives way to the line break.
  ASSERT_EQ(line.size(), kLogBufferSize - 1);
  EXPECT_EQ(line.back(), '\n');
  // The 23-character timestamp, "|", and the first five characters of "   WARN" make the 28
  // compared.
  EXPECT_EQ(line.compare(0, 28, "2024-05-01T13:04:05.007|   W"), 0);
  EXPECT_EQ(line[line.size() - 2], 'm');
}

TEST(TimestampTest, BothRenderings) {
  const LogRecord record = SampleRecord("x");
  EXPECT_EQ(TimestampText(record), "2024-05-01T13:04:05.007");
  EXPECT_EQ(FileTimestampText(record), "2024-05-01T13-04-05");
  LogRecord wide = record;
  // The extremes of a 32-bit int are printed in full: no field width limits the year or the
  // millisecond.
  wide.year = -2147483647 - 1;
  wide.millisecond = 2147483647;
  EXPECT_EQ(TimestampText(wide), "-2147483648-05-01T13:04:05.2147483647");
}

TEST(LevelTextTest, TextsAreSixCharacters) {
  EXPECT_STREQ(LevelText(kLogOkay), "  OKAY");
  EXPECT_STREQ(LevelText(kLogWarn), "  WARN");
  EXPECT_STREQ(LevelText(kLogError), " ERROR");
  EXPECT_STREQ(LevelText(kLogAlways), "ALWAYS");
  // Levels outside the named ones still get a six-character text.
  EXPECT_EQ(std::strlen(LevelText(-1)), 6u);
  EXPECT_EQ(std::strlen(LevelText(4)), 6u);
}

}  // namespace
}  // namespace Vexa
