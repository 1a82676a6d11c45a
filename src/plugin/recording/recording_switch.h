// Whether the plug-in records its session at the host boundary, and where.
//
// Off unless the environment variable VEXA_RECORD names a file when the host
// loads the plug-in (the handshake): a support engineer can ask a user to set
// it, no special build needed. A host that records on its own switch (the
// development host's --record FILE) sets VEXA_RECORD for its process before it
// loads the library. VEXA_RECORD_LIMIT overrides the size limit (bytes, 64 MiB
// by default); VEXA_RECORD_MASK adds comma-separated field names to mask.
//
// Off, every boundary hook costs the one load and branch of Active(); the
// recording itself is out of line (plugin/recording/entry_hooks.h).
#pragma once

#include <atomic>

#include "vexa/plugin/recording/recorder.h"

namespace Vexa::Recording {

inline constexpr const char* kRecordVariable = "VEXA_RECORD";
inline constexpr const char* kLimitVariable = "VEXA_RECORD_LIMIT";
inline constexpr const char* kMaskVariable = "VEXA_RECORD_MASK";

namespace Detail {
extern std::atomic<Recorder*> active;
}  // namespace Detail

// The recording in progress, or null (almost always).
inline Recorder* Active() noexcept { return Detail::active.load(std::memory_order_relaxed); }

// At the handshake: starts recording into VEXA_RECORD's file unless already
// recording. A file that cannot be created logs one warning and leaves it off.
void StartFromEnvironment(const HeaderFacts& facts) noexcept;

}  // namespace Vexa::Recording
