// Telemetry events: one POST per event, answered through a ready future.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Host::RestAnswer;
using Fields = std::vector<std::pair<std::string, BindingProperty>>;

class Telemetry : public Testing::ModuleOnHost<> {};

// Checks that a single event with a single field becomes exactly one REST call with one structured
// argument.
TEST_F(Telemetry, AnEventIsOnePostWithItsFieldsAsOneStructure) {
  BindingProperty three;
  three.SetSigned(3);
  std::future<MaybeType<Failure, void>> sent = module_->SendTelemetry("loginStep", Fields{{"step", three}});
  // Ready at once: awaiting it hands nothing back to the host.
  ASSERT_TRUE(module_->Await(std::move(sent)).HasValue());
  // No wait was recorded, because the future was already ready when Await was called.
  EXPECT_TRUE(host_.WaitCalls().empty());

  const std::vector<Host::RestCall> requests = host_.RestCalls();
  ASSERT_EQ(requests.size(), 1u);
  const Host::RestCall& request = requests[0];
  EXPECT_EQ(request.method, 6u);
  // The URL is the fixed events prefix followed by the event name.
  EXPECT_EQ(request.url, "/telemetry/v1/events/loginStep");
  ASSERT_EQ(request.arguments.size(), 1u);
  // All the fields travel together as the call's only argument.
  const BindingProperty fields = Testing::PropertyOf(request.arguments[0]);
  EXPECT_EQ(fields.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(fields.Size(), 1u);
  EXPECT_EQ(fields.FindField("step").GetSigned(), 3);
  EXPECT_EQ(Releases(), 1u);
}

TEST_F(Telemetry, NoFieldsSendAnEmptyStructureAndTheNameIsNotEscaped) {
  // Calling get() directly cannot block, because the future is already ready when SendTelemetry
  // returns.
  ASSERT_TRUE(module_->SendTelemetry("a b/c?", {}).get().HasValue());
  const std::vector<Host::RestCall> requests = host_.RestCalls();
  ASSERT_EQ(requests.size(), 1u);
  // The name is appended byte for byte; the space, slash and question mark stay as they are.
  EXPECT_EQ(requests[0].url, "/telemetry/v1/events/a b/c?");
  ASSERT_EQ(requests[0].arguments.size(), 1u);
  const BindingProperty fields = Testing::PropertyOf(requests[0].arguments[0]);
  EXPECT_EQ(fields.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(fields.Size(), 0u);
}

TEST_F(Telemetry, AHostErrorIsInTheFuture) {
  // Only this URL fails, with status 403.
  host_.SetRestAnswer("/telemetry/v1/events/loginStep", RestAnswer::Failure("Forbidden", 403));
  MaybeType<Failure, void> sent = module_->SendTelemetry("loginStep", {}).get();
  ASSERT_TRUE(sent.HasFailure());
  // The host's status code is kept, and the message adds the method and URL to the host's text.
  EXPECT_EQ(sent.GetFailure().Code(), 403);
  EXPECT_EQ(sent.GetFailure().Message(), "Error response for POST /telemetry/v1/events/loginStep: Forbidden");
}

}  // namespace
}  // namespace Vexa
