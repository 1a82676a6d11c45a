// Fuzzes the reading of session recordings (tools/replay) and the masking of
// secrets in texts (plugin/recording): any bytes are read as a recording; what
// reads must hold whole calls, and masking any text twice gives what masking
// it once gave.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "vexa/plugin/recording/secret_mask.h"
#include "round_trip.h"
#include "tools/replay/recording_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Vexa::Replay::RecordingReadResult read = Vexa::Replay::ReadRecording(text);
  if (read.error.empty()) {
    if (read.header.plugin.empty()) Vexa::Fuzz::Fail("a recording without a plug-in", std::string(text));
    std::unordered_set<std::uint64_t> open;
    for (const Vexa::Replay::Record& record : read.records) {
      if (record.line < 2 || record.call.empty() || record.count == 0)
        Vexa::Fuzz::Fail("a record out of shape", record.text);
      if (record.kind == Vexa::Replay::RecordKind::In) open.insert(record.number);
      if (record.kind == Vexa::Replay::RecordKind::Ret && !read.stopped && open.erase(record.owner) == 0)
        Vexa::Fuzz::Fail("a return without its call", record.text);
    }
    if (!read.stopped && !open.empty()) Vexa::Fuzz::Fail("a call that never returned", std::string(text));
  }

  const Vexa::Recording::SecretMask mask(Vexa::Recording::SecretMask::NamesFrom(std::string("pin, secret")));
  std::string once(text);
  mask.MaskText(once);
  std::string twice = once;
  mask.MaskText(twice);
  if (twice != once) Vexa::Fuzz::Fail("masking again changed the text", once + "\n" + twice);
  return 0;
}
