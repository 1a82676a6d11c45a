// The test program doubles as the child process of the tests that watch an
// await end the process.
#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include "vexa/plugin/app_module.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--await-without-state") == 0) {
    Vexa::AppModule module;
    (void)module.Await(std::future<Vexa::MaybeType<Vexa::Failure, int>>());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--await-broken-promise") == 0) {
    Vexa::AppModule module;
    std::future<Vexa::MaybeType<Vexa::Failure, int>> future;
    {
      std::promise<Vexa::MaybeType<Vexa::Failure, int>> promise;
      future = promise.get_future();
    }
    (void)module.Await(std::move(future));
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
