// Awaiting a result without blocking the host: Await<T> (declared and
// described in plugin/app_module.h), with Yield and ScheduleCallback beside it.
//
//   MaybeType<Failure, Api::DeviceResponse> reply = module.Await(std::move(future));
//
// The plug-in has no thread of its own: a route handler that needs an answer
// hands its thread back to the host, one HostYield at a time, until another
// host call (an event delivery) has fulfilled the future. The host is told
// what the thread waits for, so it can tell a slow answer from a stuck one.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "binding/types/type_identifier.h"
#include "plugin/app_module.h"

namespace Vexa {

template <class T>
MaybeType<Failure, T> AppModule::Await(std::future<MaybeType<Failure, T>> future) {
  if (!future.valid()) RaiseBrokenFuture();
  // The host may keep the label's pointer until HostEndWait (to name a stuck
  // wait), so the text lives as long as the wait does.
  std::string label;
  bool waiting = false;
  // A deferred future is as good as ready: taking its value runs it here.
  while (future.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
    if (!waiting) {
      label = FutureLabel(StaticType::Name<MaybeType<Failure, T>>());
      HostBeginWait(label, 0);
      waiting = true;
    }
    HostYield();
  }
  if (waiting) HostEndWait();
  try {
    return future.get();
  } catch (const std::future_error&) {
    RaiseBrokenFuture();
  }
}

}  // namespace Vexa
