// How the host's records print in a test's failure messages: short, readable
// and one line each, never the bytes of the record.
#include <ostream>

#include "vexa/host/call_recorder.h"
#include "vexa/host/flat_value.h"
#include "vexa/host/function_calls.h"

namespace Vexa::Host {

std::ostream& operator<<(std::ostream& out, const FlatValue& value) { return out << value.Describe(); }

std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << line.level << " \"" << line.message << '"';
}

std::ostream& operator<<(std::ostream& out, const SentEvent& sent) {
  out << sent.name << ' ' << sent.value;
  if (!sent.valueProblem.empty()) out << " (" << sent.valueProblem << ')';
  return out;
}

std::ostream& operator<<(std::ostream& out, const FunctionAnswer& answer) {
  out << "status " << answer.status;
  if (answer.failed) return out << " failed \"" << answer.error << '"';
  if (answer.streamed) return out << " stream \"" << answer.streamBody << '"' << (answer.streamFailed ? " (failed)" : "");
  out << ' ' << answer.value;
  if (!answer.valueProblem.empty()) out << " (" << answer.valueProblem << ')';
  return out;
}

}  // namespace Vexa::Host
