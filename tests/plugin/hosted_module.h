// The test module run in-process by the stand-in host.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "vexa/host/plugin_host.h"
#include "tests/plugin/test_module.h"

namespace Vexa::RuntimeTest {

// True as soon as condition holds; false when it still does not after a few
// seconds (host threads deliver in their own time).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RuntimeTest : public ::testing::Test {
 protected:
  explicit RuntimeTest(Host::HostOptions options = {}) : host_(options) {}

  void SetUp() override {
    host_.Attach(&TestModuleEntry);
    ASSERT_TRUE(host_.Handshake({18, 0, 0}));
  }

  // Starts the module; resources set before are there for its watcher's GET.
  void StartModule() {
    ASSERT_TRUE(host_.Start());
    module_ = &TestModule::Of(host_);
  }

  // Log lines of the test module that contain text.
  std::vector<Host::LogLine> LinesWith(const std::string& text) const {
    std::vector<Host::LogLine> found;
    for (const Host::LogLine& line : host_.LogLines())
      if (line.message.find(text) != std::string::npos) found.push_back(line);
    return found;
  }

  Host::PluginHost host_;
  TestModule* module_ = nullptr;  // valid until the host stops it
};

}  // namespace Vexa::RuntimeTest
