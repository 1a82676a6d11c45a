// The test program doubles as the child process of the process tests: with a
// child argument it does that one thing and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child-exit-3") == 0) {
    std::fputs("child says goodbye\n", stderr);
    return 3;
  }
  if (argc == 2 && std::strcmp(argv[1], "--child-abort") == 0) {
    std::fputs("child aborts\n", stderr);
    std::abort();
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
