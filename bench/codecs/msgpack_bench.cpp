// MessagePack reading against msgpack-cxx's unpack, over the three standard
// documents converted from JSON to MessagePack at start-up, in bytes of
// MessagePack per second:
//   MsgpackParse/<vexa|msgpack_cxx>/<document>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include "codecs/msgpack.h"

namespace {

const char* const kDocuments[] = {"twitter.json", "citm_catalog.json", "canada.json"};

// The document's MessagePack form, made once from its JSON text.
const std::string& Document(const std::string& name)
{
    static std::map<std::string, std::string> documents;
    auto [it, inserted] = documents.try_emplace(name);
    if (inserted) {
        std::ifstream in(std::string(VEXA_BENCH_DATA_DIR) + "/" + name, std::ios::binary);
        const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (json.empty()) {
            std::fprintf(stderr, "cannot read %s from %s\n", name.c_str(), VEXA_BENCH_DATA_DIR);
            std::exit(1);
        }
        const std::vector<std::uint8_t> bytes = nlohmann::json::to_msgpack(nlohmann::json::parse(json));
        it->second.assign(bytes.begin(), bytes.end());
    }
    return it->second;
}

std::string Stem(const std::string& name)
{
    return name.substr(0, name.find('.'));
}

void ParseVexa(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        Vexa::BindingResult result = Vexa::FromMsgpack(bytes);
        benchmark::DoNotOptimize(result);
    }
}

void ParseMsgpackCxx(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(handle.get());
    }
}

using Body = void (*)(benchmark::State&, const std::string&);

void Register(const char* implementation, Body body)
{
    for (const char* name : kDocuments) {
        const std::string label = std::string("MsgpackParse/") + implementation + "/" + Stem(name);
        benchmark::RegisterBenchmark(label.c_str(), [body, name](benchmark::State& state) {
            const std::string& bytes = Document(name);
            body(state, bytes);
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Register("vexa", ParseVexa);
    Register("msgpack_cxx", ParseMsgpackCxx);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
