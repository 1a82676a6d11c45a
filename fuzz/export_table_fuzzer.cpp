// Fuzzes the export table reader: any bytes, taken as a library file, give
// names or an error with a message, and never a read outside the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/host/export_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::string error;
  if (!Vexa::Host::ReadExportedNames(bytes, names, &error) && (error.empty() || !names.empty())) {
    std::fprintf(stderr, "a failure without a message, or with names left (%zu bytes)\n", size);
    std::abort();
  }
  return 0;
}
