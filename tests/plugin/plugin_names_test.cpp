/*
 * Checks how a plug-in's full name is made from its short name and kind. Each of the two known
 * kinds gets its own prefix and logs nothing. Any other kind gets the "tmk-xx-" prefix and exactly
 * one error line in the debug category, with the kind's name quoted in it as data. The fixture
 * lowers the logger's minimum level to kLogOkay so that any line would reach the recording target,
 * then restores the earlier level.
 */
#include "vexa/plugin/plugin_names.h"

#include <gtest/gtest.h>

#include "vexa/log/log.h"
#include "tests/plugin/recording_log_target.h"

namespace Vexa {
namespace {

class PluginNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so that later tests in the same program run at the level they expect.
    previousLevel_ = Logger::MinimumLevel();
    Logger::SetMinimumLevel(kLogOkay);
  }
  void TearDown() override { Logger::SetMinimumLevel(previousLevel_); }

  // The target records from the moment it is constructed, so every line logged during a test is in
  // log_.lines.
  Testing::RecordingLogTarget log_;
  std::int32_t previousLevel_ = kLogWarn;
};

TEST_F(PluginNamesTest, KnownKindsGetTheirPrefixSilently) {
  struct Case {
    PluginKind kind;
    const char* fullName;
  };
  const Case cases[] = {
      {kBackendPlugin, "tmk-be-qel-account-verification"},
      {kFrontendPlugin, "tmk-fe-qel-account-verification"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    const PluginNames names = GetFullNameFromShortNameAndType("qel-account-verification", c.kind);
    EXPECT_EQ(names.fullName, c.fullName);
    EXPECT_EQ(names.shortName, "qel-account-verification");
    EXPECT_EQ(names.kindName, c.kind.name);
    EXPECT_EQ(names.kindExtra, "");
  }
  // With the minimum level lowered, an empty record shows the function logged nothing, not that a
  // filter dropped it.
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(PluginNamesTest, UnknownKindGetsXxPrefixAndAnErrorLine) {
  struct Case {
    PluginKind kind;
    const char* line;
  };
  // No row's kind equals either known kind, so every row takes the unknown path; the quoted text
  // in each expected line is the kind's name exactly as given.
  const Case cases[] = {
      {{"Backend", ""},
       "            Plugin Manager| GetFullNameFromShortNameAndType(\"qel-account-verification\", \"Backend\") "
       "called with an unknown type"},
      {{"", "x"},
       "            Plugin Manager| GetFullNameFromShortNameAndType(\"qel-account-verification\", \"\") "
       "called with an unknown type"},
      // The names are data, not format text.
      {{"%s%n", ""},
       "            Plugin Manager| GetFullNameFromShortNameAndType(\"qel-account-verification\", \"%s%n\") "
       "called with an unknown type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // Cleared for each row, so the size check below counts only this call's line.
    log_.lines.clear();
    const PluginNames names = GetFullNameFromShortNameAndType("qel-account-verification", c.kind);
    EXPECT_EQ(names.fullName, "tmk-xx-qel-account-verification");
    EXPECT_EQ(names.kindName, c.kind.name);
    EXPECT_EQ(names.kindExtra, c.kind.extra);
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0].level, kLogError);
    EXPECT_EQ(log_.lines[0].categories, kCategoryDbg);
    EXPECT_EQ(log_.lines[0].message, c.line);
  }
}

}  // namespace
}  // namespace Vexa
