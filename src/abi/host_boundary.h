// The boundary between the host and the plug-in, as one set of records.
//
// Nothing but plain C function pointers and packed records crosses it, laid
// out for the host's 32-bit interface; each header pins its records' sizes
// and offsets for 32-bit targets (on 64-bit builds the pointers widen and the
// offsets after them move, in the same order). The headers, by concern:
//
//   abi/calling_convention.h  VEXA_CDECL and the export mark of the entry point
//   abi/handshake.h           PluginHandshake, PluginInterface, MemoryStats
//   abi/host_table.h          HostFunctionTable, HostServices, HostEvent
//   abi/host_value_record.h   HostValue, the flat value, and HostStructureEntry
//   abi/rest_records.h        REST request, response, argument and header records
//   abi/http_method.h         the HTTP method codes those records carry
//   abi/export_records.h      the type registry's records (types, fields,
//                             enumerators, events, functions, arguments)
//   abi/binding_table.h       the binding table: summary and function entries
//   abi/boundary_guard.h      keeping exceptions on their own side
//
// The host side includes these and nothing else of the plug-in; the plug-in's
// layers include them wherever they read or fill a record. Who owns a record
// is said where it is defined: the host owns what it passes in, the plug-in
// what it hands out, and a record handed out with a release function is freed
// through it.
#pragma once

#include "vexa/abi/binding_table.h"
#include "vexa/abi/calling_convention.h"
#include "vexa/abi/boundary_guard.h"
#include "vexa/abi/export_records.h"
#include "vexa/abi/handshake.h"
#include "vexa/abi/host_table.h"
#include "vexa/abi/host_value_record.h"
#include "vexa/abi/http_method.h"
#include "vexa/abi/rest_records.h"
