// The test program doubles as the child process of the fatal-report tests.
#include <cstring>
#include <exception>
#include <stdexcept>

#include <gtest/gtest.h>

#include "vexa/log/fatal.h"

namespace {

void Throw(const char* what) { throw std::runtime_error(what); }

// An exception leaving a noexcept function: std::terminate with it current.
void ThrowThrough(const char* what) noexcept { Throw(what); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--raise-fatal") == 0) Vexa::RaiseFatal(argv[2]);
#if defined(__GLIBCXX__)
  // The handler a statically linked libstdc++ calls by itself; a test build
  // that uses the shared one names it so that the child runs ours.
  if (argc == 3 && std::strcmp(argv[1], "--terminate") == 0) {
    std::set_terminate(__gnu_cxx::__verbose_terminate_handler);
    ThrowThrough(argv[2]);
  }
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
