// The testing kit: a plug-in run by a stand-in for the client, in one include.
//
//   PluginHost host(ManualHost());                 // timers and yields run only when the test says
//   std::string error;
//   if (!host.Load("tmk-be-my-plugin.so", &error)) return Fail(error);   // or host.Attach(&load_my_plugin)
//   host.Handshake({18, 0, 0});
//   host.SetResource("/qel-login/v1/session", FlatValue::Map({{"username", FlatValue::Text("ann")}}));
//   host.Start();
//   FunctionAnswer answer = host.CallFunction("GetMyV1ItemsById", FunctionRequest::Get("/my/v1/items/7"));
//   host.AdvanceTime(std::chrono::seconds(30));  // the timers due by then run, on this thread
//   host.Stop();
//   Check(answer.status == 200, host.SentEvents(), host.LogLines(), host.ReadMemoryStats());
//
// Two levels. PluginHost::services() is the host function table a plug-in is
// handed: every call through it is recorded (RestCalls, SubscribeCalls,
// ScheduledCallbacks, WaitCalls, LogLines, SentEvents) and answered as the
// test scripted it (SetRestAnswer, SetResource, the service proxy's plans,
// manual timers, OnNextYield). Above it, PluginHost runs the client's flow:
// load and handshake, start, call routes, deliver resource events, answer
// service calls now, later, from another thread, before their uuid returns or
// inside a yield, run timers, stop while a route waits.
//
// Nothing here needs a test framework. Records are plain values; FlatValue
// compares with ==, and values, log lines, sent events and answers print with
// operator<< in a failure message; no call throws on the test's thread, and failures come back as values
// (false, an error text, a failed FunctionAnswer). docs/testing-a-plugin.md
// walks through the common cases.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "vexa/host/plugin_host.h"

namespace Vexa::Host {

// A host that does nothing on its own time: scheduled callbacks wait for
// RunScheduledCallbacks or AdvanceTime, a yield without queued work returns at
// once, and one thread delivers what is posted. The usual start of a test.
inline HostOptions ManualHost() {
  HostOptions options;
  options.eventThreads = 1;
  options.automaticTimers = false;
  options.yieldPause = std::chrono::microseconds(0);
  return options;
}

// True as soon as condition holds; false when it still does not after limit.
// For what the host's threads do in their own time.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace Vexa::Host
