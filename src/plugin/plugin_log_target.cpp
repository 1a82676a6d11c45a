#include "vexa/plugin/plugin_log_target.h"

namespace Vexa {

PluginLogTarget::~PluginLogTarget() { Unregister(); }

bool PluginLogTarget::Write(const LogRecord& record) {
  // Called without the logger's lock, possibly on several threads at once:
  // the host's entry is the host's to guard.
  if (host_ != nullptr && host_->writeLog != nullptr)
    host_->writeLog(host_, record.level, record.message != nullptr ? record.message : "");
  return true;
}

}  // namespace Vexa
