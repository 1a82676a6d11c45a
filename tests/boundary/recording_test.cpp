// The session recording of the real library: what reaches the file, and that
// the plug-in runs as usual whatever becomes of the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "vexa/platform/process.h"
#include "tests/boundary/boundary_test.h"
#include "tests/boundary/recording_child.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace Vexa::BoundaryTest {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Platform::ProcessResult RunSession(const std::string& file, const std::string& limit = {}) {
  std::vector<std::string> argv{ProgramPath(), kRecordingChild, file};
  if (!limit.empty()) argv.push_back(limit);
  return Platform::RunProcess(argv);
}

// A file of the test's own in the temporary folder: runs of the suite side by
// side do not share it, and nothing is left in the folder the test ran from.
std::string RecordingFile(const std::string& name) {
  return ::testing::TempDir() + name + "." + std::to_string(std::random_device{}()) + ".jsonl";
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end - (end > 0 ? 1 : 0));
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(SessionRecording, HoldsNoSecretInClearAndOnlyItsOwnerReadsIt) {
  const std::string file = RecordingFile("recording_secrets");
  const Platform::ProcessResult run = RunSession(file);
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.exitCode, 0) << run.errorText;
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("\"recording\":\"vexa-session\""), std::string::npos);
  // Both crossed the boundary: in the request bodies and in the payloads to the service.
  EXPECT_NE(text.find("authenticate"), std::string::npos);
  EXPECT_NE(text.find("verifyToken"), std::string::npos);
  EXPECT_EQ(text.find(kClearPassword), std::string::npos);
  EXPECT_EQ(text.find(kClearToken), std::string::npos);
  EXPECT_NE(text.find("<masked>"), std::string::npos);
#if !defined(_WIN32)
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
  std::remove(file.c_str());
}

TEST(SessionRecording, StopsAtItsSizeLimitWithALastLineAndThePluginGoesOn) {
  const std::string file = RecordingFile("recording_limit");
  const Platform::ProcessResult run = RunSession(file, "4096");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.errorText;
  const std::string text = ReadAll(file);
  EXPECT_LE(text.size(), 4096u);
  EXPECT_EQ(LastLine(text), R"({"stopped":"size limit","limit":4096})");
  std::remove(file.c_str());
}

TEST(SessionRecording, AFileThatCannotBeCreatedWarnsOnceAndThePluginGoesOn) {
  const Platform::ProcessResult run = RunSession("no-such-folder/deeper/recording.jsonl");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.errorText;
  const std::string warning = "Cannot record the session";
  const std::size_t first = run.errorText.find(warning);
  EXPECT_NE(first, std::string::npos) << run.errorText;
  EXPECT_EQ(run.errorText.find(warning, first + 1), std::string::npos) << run.errorText;
}

}  // namespace
}  // namespace Vexa::BoundaryTest
