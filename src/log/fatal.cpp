#include "vexa/log/fatal.h"

#include <cstdlib>

#include "vexa/log/log.h"

namespace Vexa {
namespace {

bool Present(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

std::string AssertionReport(const char* expression, const char* description, const char* file, std::int32_t line,
                            const char* function) {
  std::string report = "Assertion failed!\n\n";
  if (Present(file)) report.append("File: ").append(file).append("\n");
  if (line != 0) report.append("Line: ").append(std::to_string(line)).append("\n\n");
  if (Present(function)) report.append("Function: ").append(function).append("\n\n");
  if (Present(expression)) report.append("Expression: ").append(expression);
  if (Present(description)) report.append("\n\nDescription: ").append(description);
  return report;
}

void FatalReport(const char* expression, const char* description, const char* file, std::int32_t line,
                 const char* function) {
  try {
    const std::string report = AssertionReport(expression, description, file, line, function);
    Log(kLogError, kCategoryDbg, "%s", report.c_str());
  } catch (...) {
    // No memory for the report: the expression alone still names the place.
    Log(kLogError, kCategoryDbg, "%s", Present(expression) ? expression : "Assertion failed!");
  }
}

void RaiseFatal(const char* code) {
  FatalReport(code, "", "", 0, "");
  std::abort();
}

void RaiseFatal(const char* code, const std::string& description) {
  FatalReport(code, description.c_str(), "", 0, "");
  std::abort();
}

}  // namespace Vexa
