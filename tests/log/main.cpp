// The test program doubles as the child process of the fatal-report tests.
#include <cstring>

#include <gtest/gtest.h>

#include "vexa/log/fatal.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--raise-fatal") == 0) Vexa::RaiseFatal(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
