// The names a shared library exports, read from the bytes of its file without
// loading it: the dynamic symbols of an ELF file (.so) and the export
// directory of a PE file (.dll), 32 or 64 bits, either byte order for ELF.
//
//   std::vector<std::string> names;
//   if (!ReadExportedNames(bytes, names, &error)) ...;   // "truncated: the section headers end past the file"
//   std::string entry;
//   FindEntryPoint("build/tmk-be-greeting.so", entry, &error);   // "load_greeting"
//
// A host that is handed any library finds the plug-in's entry point so: the
// one exported name that begins with "load_". The file is untrusted input:
// every offset, count and name is checked against the bytes there are, so a
// truncated or hostile file is an error, never a read outside the buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Vexa::Host {

// The prefix every plug-in entry point's name begins with.
inline constexpr std::string_view kEntryPointPrefix = "load_";

// The defined, visible, global or weak symbols of an ELF file's .dynsym, or
// the named exports of a PE file, in the file's order. False, with *error
// set, when the bytes are neither or do not hold together.
bool ReadExportedNames(std::string_view bytes, std::vector<std::string>& names, std::string* error);

// The exported names beginning with kEntryPointPrefix.
std::vector<std::string> EntryPointNames(const std::vector<std::string>& names);

// Reads the library at path and names its one entry point in `entry`. False,
// with *error naming the file, when it cannot be read, exports none ("tmk-be-x.so
// exports no load_* function"), or several ("tmk-be-x.so exports several entry
// points: load_a, load_b").
bool FindEntryPoint(const std::string& path, std::string& entry, std::string* error);

}  // namespace Vexa::Host
