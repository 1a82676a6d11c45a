// The host's view of the REST call records the plug-in passes to host function
// table entry 0: the plug-in's own record layouts, so that both sides agree on
// every target (on 64-bit builds the flat value is wider than 12 bytes and the
// offsets after it move with it).
#pragma once

#include "rest/rest_records.h"

namespace Vexa::Host {

using RestRequestView = Vexa::RestRequestRecord;
using RestResponseView = Vexa::RestResponseRecord;
using StreamReadFunction = Vexa::RestStreamRead;
using StreamCloseFunction = Vexa::RestStreamClose;
using ResponseReleaseFunction = Vexa::RestResponseRelease;

}  // namespace Vexa::Host
