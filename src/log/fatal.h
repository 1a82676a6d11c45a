// Assertion and fatal reports.
//
// A fatal code ("VIZ-" and eight upper-case hexadecimal digits) names exactly
// one place the plug-in cannot continue from. Raising it logs the report at
// level ERROR and ends the process with abort().
#pragma once

#include <cstdint>
#include <string>

namespace Vexa {

// The report text: "Assertion failed!\n\n", then the File, Line, Function,
// Expression and Description parts that are not empty.
std::string AssertionReport(const char* expression, const char* description, const char* file, std::int32_t line,
                            const char* function);

// Composes the report and logs it (level ERROR, category DBG, "%s").
void FatalReport(const char* expression, const char* description, const char* file, std::int32_t line,
                 const char* function);

// Logs the report for code and aborts the process.
[[noreturn]] void RaiseFatal(const char* code);
// The same with a description: what the code alone cannot say (which route,
// which name), so that the report is enough to mend the cause.
[[noreturn]] void RaiseFatal(const char* code, const std::string& description);

}  // namespace Vexa
