// The test program doubles as the child process of the tests that watch a
// fatal report end the process: an await without a value, a route that
// cannot be built.
#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include "vexa/abi/handshake.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/plugin_entry.h"
#include "vexa/rest/route_registration.h"

namespace {

// A plug-in whose second route has a parameter without a name.
class UnbuildableRouteModule : public Vexa::AppModule {
 public:
  void RegisterApi() override {
    Vexa::RegisterRoute(typeRegistry(), Vexa::HttpMethod::Get, "/shop/v1/items",
                        [] { return Vexa::RemotingTypedResult<std::string>(std::string("all")); });
    Vexa::RegisterRoute(typeRegistry(), Vexa::HttpMethod::Get, "/shop/v1/items/{}",
                        [] { return Vexa::RemotingTypedResult<std::string>(std::string("one")); });
  }
};

}  // namespace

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
  if (argc == 2 && std::strcmp(argv[1], "--load-unbuildable-route") == 0) {
    Vexa::PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
    Vexa::LoadModule<UnbuildableRouteModule>(&record, "shop");
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
