// MessagePack reading against msgpack-cxx's unpack and nlohmann::json's
// from_msgpack, over the three standard documents converted from JSON to
// MessagePack at start-up, in bytes of MessagePack per second:
//   MsgpackParse/<vexa|msgpack_cxx|nlohmann>/<document>
// nlohmann builds an owning tree with unique keys, as we do; msgpack-cxx
// builds a view into one zone and keeps repeated keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include "vexa/codecs/msgpack.h"
#include "bench_documents.h"
#include "support/live_tree.h"

namespace {

using Vexa::Bench::kDocuments;
using Vexa::Bench::Stem;

// The document's MessagePack form, made once from its JSON text.
const std::string& Document(const std::string& name) {
  return Vexa::Bench::Document(name, [](const std::string& json) {
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_msgpack(nlohmann::json::parse(json));
    return std::string(bytes.begin(), bytes.end());
  });
}

void ParseVexa(benchmark::State& state, const std::string& bytes) {
  Vexa::Bench::KeepPagePoolWarm();  // as in the running plug-in
  for (auto _ : state) {
    Vexa::BindingResult result = Vexa::FromMsgpack(bytes);
    benchmark::DoNotOptimize(result);
  }
}

void ParseMsgpackCxx(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(handle.get());
  }
}

void ParseNlohmann(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::from_msgpack(bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(document);
  }
}

void Register(const char* implementation, Vexa::Bench::DocumentBody body) {
  Vexa::Bench::RegisterPerDocument("MsgpackParse", implementation, &Document, body);
}

}  // namespace

int main(int argc, char** argv) {
  Register("vexa", ParseVexa);
  Register("msgpack_cxx", ParseMsgpackCxx);
  Register("nlohmann", ParseNlohmann);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
