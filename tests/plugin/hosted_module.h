// The test module run in-process by the stand-in host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/host/testing.h"
#include "tests/plugin/test_module.h"

namespace Vexa::RuntimeTest {

// Host threads deliver in their own time: tests wait for them with the
// kit's WaitUntil.
using Host::WaitUntil;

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
