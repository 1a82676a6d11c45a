#include "plugin/plugin_log_target.h"

namespace Vexa {

bool PluginLogTarget::Write(const LogRecord& record) {
  if (host_ != nullptr && host_->writeLog != nullptr)
    host_->writeLog(host_, record.level, record.message != nullptr ? record.message : "");
  return true;
}

}  // namespace Vexa
