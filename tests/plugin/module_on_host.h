// A module after the handshake and StartPlugin, handed the stand-in host's
// services; the fixture stops it at the end unless the test already did (and
// cleared module_). The host runs nothing on its own: timers wait for
// RunScheduledCallbacks, a yield only lends the thread, and what a test wants
// done at a yield it arranges (OnNextYield, PostOnYield).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/value/property.h"
#include "vexa/host/testing.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/plugin_entry.h"

namespace Vexa::Testing {

// A host value as the module's own value type, to compare with what it sent.
inline BindingProperty PropertyOf(const Host::FlatValue& value) {
  Host::FlatValueStore store;
  BindingResult read = FromHostValue(store.Write(value), "value");
  return read.Failed() ? BindingProperty() : read.Value();
}

// A value of the module's own type as the host would hand it over.
inline Host::FlatValue FlatOf(const BindingProperty& value) {
  HostValue flat = ToHostValue(value);
  Host::FlatValue read = Host::ReadFlatValue(flat).value;
  DestroyHostValue(flat);
  return read;
}

template <class Module = AppModule>
class ModuleOnHost : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kModuleHandle = 0x77;

  void SetUp() override {
    module_ = CreateModule<Module>();
    PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
    RunHandshake(*module_, record, "qel-account-verification");
    ASSERT_EQ(StartPlugin(module_, &host_.services()), 1);
    // What starting asked of the host is not the test's business.
    host_.events().Clear();
    host_.recorder().Clear();
  }
  void TearDown() override {
    if (module_ != nullptr) StopPlugin(module_);
  }

  // Release calls the module made on the host's answers recorded so far.
  std::uint32_t Releases() const {
    std::uint32_t releases = 0;
    for (const Host::RestCall& call : host_.RestCalls()) releases += call.releases;
    return releases;
  }

  Host::PluginHost host_{Host::ManualHost(), kModuleHandle};
  Module* module_ = nullptr;
};

}  // namespace Vexa::Testing
