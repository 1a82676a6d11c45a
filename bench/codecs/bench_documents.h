// The three standard documents the codec benchmarks read, from bench/data
// (VEXA_BENCH_DATA_DIR).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace Vexa::Bench {

inline const char* const kDocuments[] = {"twitter.json", "citm_catalog.json", "canada.json"};

// The JSON text of the document `name`; ends the program when it cannot be
// read, as the timings would say nothing.
inline std::string ReadDocument(const std::string& name) {
  std::ifstream in(std::string(VEXA_BENCH_DATA_DIR) + "/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    std::fprintf(stderr, "cannot read %s from %s\n", name.c_str(), VEXA_BENCH_DATA_DIR);
    std::exit(1);
  }
  return text;
}

// The document `name` in the form `convert` makes of its JSON text, made once
// and kept for the rest of the run.
template <class Convert>
const std::string& Document(const std::string& name, Convert convert) {
  static std::map<std::string, std::string> documents;
  auto [it, inserted] = documents.try_emplace(name);
  if (inserted) {
    it->second = convert(ReadDocument(name));
  }
  return it->second;
}

// The document's name without its extension, for benchmark labels.
inline std::string Stem(const std::string& name) { return name.substr(0, name.find('.')); }

// Registers "<operation>/<implementation>/<document>" for each document: body
// reads the document that `document` returns, and the rate is its bytes.
using DocumentSource = const std::string& (*)(const std::string& name);
using DocumentBody = void (*)(benchmark::State&, const std::string&);

inline void RegisterPerDocument(const char* operation, const char* implementation, DocumentSource document,
                                DocumentBody body) {
  for (const char* name : kDocuments) {
    const std::string label = std::string(operation) + "/" + implementation + "/" + Stem(name);
    benchmark::RegisterBenchmark(label.c_str(), [document, body, name](benchmark::State& state) {
      const std::string& bytes = document(name);
      body(state, bytes);
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace Vexa::Bench
