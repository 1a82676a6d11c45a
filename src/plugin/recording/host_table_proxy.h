// The host's function table as the plug-in sees it while recording: each
// entry records the call (its arguments before, the host's answer after) and
// forwards it to the host's own entry. StartPlugin hands the module these
// services instead of the host's, so every host call of the plug-in passes
// one place, and none when not recording.
#pragma once

#include "vexa/abi/host_table.h"

namespace Vexa::Recording {

class Recorder;

// Services whose table records into `recorder` and forwards to `host`'s.
// Kept by the recorder for as long as it records.
HostServices* RecordingServices(Recorder& recorder, HostServices& host);

}  // namespace Vexa::Recording
