#include "vexa/log/fatal.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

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

#if defined(__GLIBCXX__)
namespace {

// The facts libstdc++'s own handler gives, in the log: the type of the
// exception as the ABI spells it (not demangled) and its what().
[[noreturn]] void ReportTermination() noexcept {
  static std::atomic<bool> reporting{false};
  if (!reporting.exchange(true)) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
      Log(kLogError, kCategoryDbg, "terminate called without an active exception");
    } else {
      const char* name = type->name();
      if (name[0] == '*') ++name;  // the mark some targets put before local names
      const char* what = nullptr;
      try {
        throw;
      } catch (const std::exception& error) {
        what = error.what();
      } catch (...) {
      }
      if (what != nullptr) {
        Log(kLogError, kCategoryDbg, "terminate called after throwing an instance of '%s'\n  what():  %s", name, what);
      } else {
        Log(kLogError, kCategoryDbg, "terminate called after throwing an instance of '%s'", name);
      }
    }
  }
  // A second terminate while reporting (the log itself failing) ends at once.
  std::abort();
}

}  // namespace
#endif

}  // namespace Vexa

#if defined(__GLIBCXX__)
// An exception that leaves a thread or a noexcept function ends the process
// through std::terminate, which in libstdc++ calls this handler. The library's
// own one writes to standard error, which a desktop host does not show, and
// brings a whole C++ demangler (about 46 KB) into every binary that links
// libstdc++ statically, as the shipped DLL does. Defined here, in a file every
// plug-in links, it keeps the library's one out of the link and puts the
// report where the host reads the plug-in's log.
void __gnu_cxx::__verbose_terminate_handler() { Vexa::ReportTermination(); }
#endif
