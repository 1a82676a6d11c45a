#include "vexa/plugin/awaiting.h"

#include "vexa/log/fatal.h"
#include "vexa/plugin/runtime_messages.h"
#include "vexa/util/format.h"

namespace Vexa {
namespace AwaitingDetail {

std::string FutureLabel(const char* typeName) { return FormatMessage(RuntimeMessages::kFutureLabel, typeName); }

void RaiseBrokenFuture() { RaiseFatal(RuntimeMessages::kBrokenFutureFatal); }

}  // namespace AwaitingDetail

void YieldToHost(WaitHost& host) {
  // Static: the host may read the label again at EndWait.
  static const std::string label(RuntimeMessages::kYieldLabel);
  host.BeginWait(label);
  host.Yield();
  host.EndWait();
}

}  // namespace Vexa
