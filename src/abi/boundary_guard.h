// The guards of both sides of the boundary: nothing thrown on one side
// reaches the other.
//
// Every function the host calls in the plug-in, and every function of the
// host the plug-in calls, is a C function pointer; an exception that unwound
// through the other side's frames would end the process (or worse). Each such
// function runs its body inside one of the guards below, which catches
// everything, hands the entry's name and the exception's text to a reporter,
// and answers as the entry does on failure:
//
//   std::uint8_t VEXA_CDECL Start(...) {
//     return Abi::GuardResult<std::uint8_t>("Start", report, 0, [&] { return DoStart(); });
//   }
//   void VEXA_CDECL Deliver(HostEvent* event) {
//     Abi::GuardVoid("event delivery", report, [&] { Handle(*event); });
//   }
//
// The reporter is called as report(entry, text) with the exception alive; a
// reporter that throws in turn is ignored. Each side binds its own reporter:
// the plug-in logs (log/entry_guard.h), the stand-in host records.
#pragma once

#include <exception>
#include <utility>

namespace Vexa::Abi {

// What is reported for an exception that is not a std::exception.
inline constexpr const char* kUnknownException = "unknown exception";

namespace Internal {

// The text of the exception being handled. Call only inside a catch block.
inline const char* CaughtText() noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    const char* text = error.what();
    return text != nullptr ? text : kUnknownException;
  } catch (...) {
    return kUnknownException;
  }
}

template <class Report>
void Tell(Report& report, const char* entry, const char* text) noexcept {
  try {
    report(entry, text);
  } catch (...) {
    // Nothing is left to tell it to.
  }
}

}  // namespace Internal

// For entries that answer with a value: body()'s result, or `failure` when
// anything escaped from it.
template <class Result, class Report, class Body>
Result GuardResult(const char* entry, Report&& report, Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    Internal::Tell(report, entry, Internal::CaughtText());
    return failure;
  }
}

// For entries that answer nothing: what escaped is reported and dropped.
template <class Report, class Body>
void GuardVoid(const char* entry, Report&& report, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    Internal::Tell(report, entry, Internal::CaughtText());
  }
}

// For entries that answer through a record the caller passed in: when anything
// escaped, fail(text) writes the failure answer. fail should not throw; if it
// does, that is dropped as well, so it must leave the record safe to read at
// every step.
template <class Report, class Body, class Fail>
void GuardRecord(const char* entry, Report&& report, Body&& body, Fail&& fail) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    const char* text = Internal::CaughtText();
    Internal::Tell(report, entry, text);
    try {
      std::forward<Fail>(fail)(text);
    } catch (...) {
    }
  }
}

}  // namespace Vexa::Abi
