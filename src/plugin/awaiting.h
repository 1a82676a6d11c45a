// Awaiting a result without blocking the host: AwaitOnHost and YieldToHost,
// which AppModule's Await<T> and Yield forward to (described in
// plugin/app_module.h).
//
//   MaybeType<Failure, Api::DeviceResponse> reply = module.Await(std::move(future));
//
// The plug-in has no thread of its own: a route handler that needs an answer
// hands its thread back to the host, one Yield at a time, until another host
// call (an event delivery) has fulfilled the future. The host is told what the
// thread waits for, so it can tell a slow answer from a stuck one.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/plugin/host_calls.h"

namespace Vexa {
namespace AwaitingDetail {

// The wait label of a future of `typeName`.
std::string FutureLabel(const char* typeName);
// A future without state or with a broken promise: a fatal report.
[[noreturn]] void RaiseBrokenFuture();

}  // namespace AwaitingDetail

// The future's value. While it is not ready the thread is handed back to the
// host: one BeginWait labelled "Wait: future<...>", a Yield per turn, one
// EndWait.
template <class T>
MaybeType<Failure, T> AwaitOnHost(WaitHost& host, std::future<MaybeType<Failure, T>> future) {
  if (!future.valid()) AwaitingDetail::RaiseBrokenFuture();
  // The host may keep the label's pointer until EndWait (to name a stuck
  // wait), so the text lives as long as the wait does.
  std::string label;
  bool waiting = false;
  // A deferred future is as good as ready: taking its value runs it here.
  while (future.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
    if (!waiting) {
      label = AwaitingDetail::FutureLabel(StaticType::Name<MaybeType<Failure, T>>());
      host.BeginWait(label);
      waiting = true;
    }
    host.Yield();
  }
  if (waiting) host.EndWait();
  try {
    return future.get();
  } catch (const std::future_error&) {
    AwaitingDetail::RaiseBrokenFuture();
  }
}

// One turn of the host: BeginWait("Wait: yield"), Yield, EndWait.
void YieldToHost(WaitHost& host);

}  // namespace Vexa
