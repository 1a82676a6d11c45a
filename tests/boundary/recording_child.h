// A one-shot host for the recording tests: runs a session with VEXA_RECORD
// (and VEXA_RECORD_LIMIT) set, authenticating with a password and verifying
// with a token in clear, then exits 0 when the plug-in answered as usual.
//
//   <program> --recording-child FILE [LIMIT]
#pragma once

namespace Vexa::BoundaryTest {

inline constexpr const char* kRecordingChild = "--recording-child";
inline constexpr const char* kClearPassword = "Clear-Pass-4711";
inline constexpr const char* kClearToken = "913524";

int RunRecordingChild(int argc, char** argv);

}  // namespace Vexa::BoundaryTest
