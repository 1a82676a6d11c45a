// A module after the handshake and StartPlugin, talking to a fake host; the
// fixture stops it at the end unless the test already did (and cleared
// module_).
#pragma once

#include <gtest/gtest.h>

#include "plugin/app_module.h"
#include "plugin/plugin_entry.h"
#include "tests/plugin/fake_host_table.h"

namespace Vexa::Testing {

template <class Module = AppModule>
class StartedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = CreateModule<Module>();
    PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
    RunHandshake(*module_, record, "qel-account-verification");
    ASSERT_EQ(StartPlugin(module_, &host_.services), 1);
    host_.subscribed.clear();
    host_.lines.clear();
  }
  void TearDown() override {
    if (module_ != nullptr) StopPlugin(module_);
  }

  FakeHostTable host_;
  Module* module_ = nullptr;
};

}  // namespace Vexa::Testing
