// Telemetry events: one POST per event, answered through a ready future.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/started_module.h"

namespace Vexa {
namespace {

using Answer = Testing::FakeHostTable::Answer;
using Fields = std::vector<std::pair<std::string, BindingProperty>>;

class Telemetry : public Testing::StartedModule<> {};

TEST_F(Telemetry, AnEventIsOnePostWithItsFieldsAsOneStructure) {
  BindingProperty three;
  three.SetSigned(3);
  std::future<MaybeType<Failure, void>> sent = module_->SendTelemetry("loginStep", Fields{{"step", three}});
  // Ready at once: awaiting it hands nothing back to the host.
  ASSERT_TRUE(module_->Await(std::move(sent)).HasValue());
  EXPECT_TRUE(host_.waits.empty());

  ASSERT_EQ(host_.requests.size(), 1u);
  const auto& request = host_.requests[0];
  EXPECT_EQ(request.method, 6);
  EXPECT_EQ(request.url, "/telemetry/v1/events/loginStep");
  ASSERT_EQ(request.arguments.size(), 1u);
  const BindingProperty& fields = request.arguments[0];
  EXPECT_EQ(fields.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(fields.Size(), 1u);
  EXPECT_EQ(fields.FindField("step").GetSigned(), 3);
  EXPECT_EQ(host_.releases, 1);
}

TEST_F(Telemetry, NoFieldsSendAnEmptyStructureAndTheNameIsNotEscaped) {
  ASSERT_TRUE(module_->SendTelemetry("a b/c?", {}).get().HasValue());
  ASSERT_EQ(host_.requests.size(), 1u);
  EXPECT_EQ(host_.requests[0].url, "/telemetry/v1/events/a b/c?");
  ASSERT_EQ(host_.requests[0].arguments.size(), 1u);
  EXPECT_EQ(host_.requests[0].arguments[0].Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(host_.requests[0].arguments[0].Size(), 0u);
}

TEST_F(Telemetry, AHostErrorIsInTheFuture) {
  host_.answers["/telemetry/v1/events/loginStep"] = Answer::Error("Forbidden", 403);
  MaybeType<Failure, void> sent = module_->SendTelemetry("loginStep", {}).get();
  ASSERT_TRUE(sent.HasFailure());
  EXPECT_EQ(sent.GetFailure().Code(), 403);
  EXPECT_EQ(sent.GetFailure().Message(), "Error response for POST /telemetry/v1/events/loginStep: Forbidden");
}

}  // namespace
}  // namespace Vexa
