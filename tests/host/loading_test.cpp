// Loading a plug-in library: the entry point is named after the file, as the
// client names it, and a library under another name is loaded with its entry
// point given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vexa/host/testing.h"

namespace Vexa::Host {
namespace {

void VEXA_CDECL NoPlugin(PluginHandshake*) {}

TEST(EntryPointName, ComesFromTheLibrarysFileName) {
  const struct {
    const char* path;
    const char* entry;
  } cases[] = {
      {"tmk-be-my-plugin.so", "load_my_plugin"},
      {"/a/b.c/tmk-be-my-plugin.so", "load_my_plugin"},
      {"C:\\plugins\\tmk-be-qel-account-verification.dll", "load_qel_account_verification"},
      {"build/tmk-be-notes", "load_notes"},
      // Without the back-end prefix the whole name is the plug-in's.
      {"greeting.so", "load_greeting"},
      // Nothing to name it after.
      {"/a/b/", ""},
      {"tmk-be-.so", ""},
      {".so", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryPointName(c.path), c.entry) << c.path;
}

class LoadingByName : public ::testing::Test {
 protected:
  // The plug-in library under another file name (its extension kept),
  // removed afterwards.
  std::string CopyAs(const std::string& stem) {
    copy_ = std::filesystem::temp_directory_path() /
            (stem + std::filesystem::path(VEXA_PLUGIN_LIBRARY).extension().string());
    std::filesystem::copy_file(VEXA_PLUGIN_LIBRARY, copy_, std::filesystem::copy_options::overwrite_existing);
    return copy_.string();
  }
  void TearDown() override {
    std::error_code ignored;
    if (!copy_.empty()) std::filesystem::remove(copy_, ignored);
  }

  std::filesystem::path copy_;
  PluginHost host_{ManualHost()};
};

TEST_F(LoadingByName, ALibraryUnderItsOwnNameLoadsAndShakesHands) {
  std::string error;
  ASSERT_TRUE(host_.Load(VEXA_PLUGIN_LIBRARY, &error)) << error;
  EXPECT_TRUE(host_.loaded());
  EXPECT_TRUE(host_.Handshake({18, 0, 0}));
}

TEST_F(LoadingByName, ARenamedLibraryNeedsItsEntryPointNamed) {
  const std::string path = CopyAs("vexa-kit-renamed");
  std::string error;
  EXPECT_FALSE(host_.Load(path, &error));
  EXPECT_EQ(error, path + " has no entry point load_vexa_kit_renamed");
  EXPECT_FALSE(host_.loaded());

  const std::string entry = EntryPointName(VEXA_PLUGIN_LIBRARY);
  ASSERT_TRUE(host_.Load(path, entry, &error)) << error;
  EXPECT_TRUE(host_.Handshake({18, 0, 0}));
}

TEST_F(LoadingByName, AFileNameWithoutAPluginNameIsRefusedBeforeOpening) {
  std::string error;
  EXPECT_FALSE(host_.Load("/no/such/folder/.so", &error));
  EXPECT_EQ(error, "cannot name the entry point of /no/such/folder/.so: the file name holds no plug-in name");
  EXPECT_FALSE(host_.loaded());
}

TEST_F(LoadingByName, AFailedLoadDropsTheEntryPointLoadedBefore) {
  host_.Attach(&NoPlugin);
  EXPECT_FALSE(host_.Load("/no/such/tmk-be-missing.so"));
  EXPECT_FALSE(host_.loaded());
}

}  // namespace
}  // namespace Vexa::Host
