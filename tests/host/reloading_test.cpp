// Loading a library again after a rebuild: each load opens a private copy of
// the file, so the build can overwrite the file while the plug-in runs (on
// Windows it could not) and the next load runs the new build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vexa/host/testing.h"

namespace Vexa::Host {
namespace {

namespace fs = std::filesystem;

HostOptions CopyingHost() {
  HostOptions options = ManualHost();
  options.loadPrivateCopies = true;
  return options;
}

class Reloading : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vexa-reloading-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder_);
    library_ = (folder_ / fs::path(VEXA_RELOAD_PROBE_ONE).filename()).string();
  }
  void TearDown() override {
    host_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The build's output written over the library file, as a rebuild does.
  void Build(const char* output) { fs::copy_file(output, library_, fs::copy_options::overwrite_existing); }

  // Loads the library file and calls its one route: the build's name, or
  // the error.
  std::string LoadAndAsk() {
    std::string error;
    if (!host_->Load(library_, &error)) return error;
    if (!host_->Handshake({18, 0, 0}) || !host_->Start()) return "no start";
    const std::string function = host_->bindingTable().functions.at(0).name;
    const FunctionAnswer answer = host_->CallFunction(function, FunctionRequest::Get("/reload-probe/v1/build"));
    host_->Stop();
    return answer.value.kind() == FlatValue::Kind::Text ? answer.value.text() : "no answer";
  }

  fs::path folder_;
  std::string library_;
  std::unique_ptr<PluginHost> host_ = std::make_unique<PluginHost>(CopyingHost());
};

TEST_F(Reloading, TheFileRebuiltWhileLoadedLoadsAsTheNewBuild) {
  Build(VEXA_RELOAD_PROBE_ONE);
  std::string error;
  ASSERT_TRUE(host_->Load(library_, &error)) << error;
  ASSERT_TRUE(host_->Handshake({18, 0, 0}));
  // Loaded and started, the file is rebuilt under it.
  ASSERT_TRUE(host_->Start());
  Build(VEXA_RELOAD_PROBE_TWO);
  host_->Stop();
  EXPECT_EQ(LoadAndAsk(), "two");
  Build(VEXA_RELOAD_PROBE_ONE);
  EXPECT_EQ(LoadAndAsk(), "one");
}

TEST_F(Reloading, AFileThatIsNoLibraryIsReportedByItsOwnName) {
  std::ofstream(library_) << "not a library\n";
  std::string error;
  EXPECT_FALSE(host_->Load(library_, &error));
  EXPECT_EQ(error.rfind("cannot load " + library_ + ": ", 0), 0u) << error;
  EXPECT_EQ(error.find("vexa-host-"), std::string::npos) << error;
  EXPECT_FALSE(host_->loaded());
  // The next good build loads.
  Build(VEXA_RELOAD_PROBE_TWO);
  EXPECT_EQ(LoadAndAsk(), "two");
}

TEST(PrivateCopy, IsRemovedWithItsOwnerAndLeavesTheOriginal) {
  std::string error;
  std::unique_ptr<PrivateCopy> copy = PrivateCopy::Make(VEXA_RELOAD_PROBE_ONE, &error);
  ASSERT_TRUE(copy) << error;
  const fs::path path = copy->path();
  EXPECT_NE(path, fs::path(VEXA_RELOAD_PROBE_ONE));
  EXPECT_EQ(fs::file_size(path), fs::file_size(VEXA_RELOAD_PROBE_ONE));
  // Each copy has a name of its own.
  EXPECT_NE(PrivateCopy::Make(VEXA_RELOAD_PROBE_ONE)->path(), copy->path());
  copy.reset();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(VEXA_RELOAD_PROBE_ONE));

  EXPECT_FALSE(PrivateCopy::Make("/no/such/tmk-be-missing.so", &error));
  EXPECT_EQ(error.rfind("cannot copy /no/such/tmk-be-missing.so: ", 0), 0u) << error;
}

}  // namespace
}  // namespace Vexa::Host
