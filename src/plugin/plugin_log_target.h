// The log target of a started plug-in: hands each message to the host.
#pragma once

#include "vexa/abi/host_table.h"
#include "vexa/log/log_target.h"

namespace Vexa {

// Passes level and message text (not the formatted line) to host function
// table entry 9. A target bound to no table, or to a table without that
// entry, drops what it is given.
class PluginLogTarget final : public LogTarget {
 public:
  explicit PluginLogTarget(HostFunctionTable* host) : host_(host) {}
  // Once this returns, the host's entry is not called again from this target.
  ~PluginLogTarget() override;

  const char* Name() const override { return "PluginLogTarget"; }
  bool Write(const LogRecord& record) override;

 private:
  HostFunctionTable* const host_;
};

}  // namespace Vexa
