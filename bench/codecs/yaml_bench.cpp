// YAML reading against the bare libyaml event loop and yaml-cpp, over the
// three standard documents converted to block-style YAML at start-up, in bytes
// of YAML text per second:
//   YamlParse/<vexa|libyaml_events|yaml_cpp>/<document>
// libyaml_events runs libyaml's parser over the text and drops every event:
// the floor under any reader built on it.
#include <benchmark/benchmark.h>

#include <yaml.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "vexa/codecs/yaml.h"
#include "bench_documents.h"
#include "support/live_tree.h"

namespace {

using Vexa::Bench::kDocuments;
using Vexa::Bench::Stem;

void Emit(YAML::Emitter& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [key, member] : value.items()) {
        out << YAML::Key << key << YAML::Value;
        Emit(out, member);
      }
      out << YAML::EndMap;
      break;
    case nlohmann::json::value_t::array:
      out << YAML::BeginSeq;
      for (const auto& element : value) {
        Emit(out, element);
      }
      out << YAML::EndSeq;
      break;
    case nlohmann::json::value_t::string:
      out << value.get<std::string>();
      break;
    case nlohmann::json::value_t::boolean:
      out << value.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      out << value.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      out << value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      out << value.get<double>();
      break;
    default:
      out << YAML::Null;
      break;
  }
}

// The document as block-style YAML, made once.
const std::string& Document(const std::string& name) {
  return Vexa::Bench::Document(name, [&name](const std::string& json) {
    YAML::Emitter out;
    out.SetDoublePrecision(17);
    Emit(out, nlohmann::json::parse(json));
    std::string text = out.c_str();
    // The converted text must read as it should, or the timings say nothing.
    const Vexa::BindingResult check = Vexa::FromYaml(text);
    if (check.Failed()) {
      std::fprintf(stderr, "%s as YAML does not read: %s\n", name.c_str(), check.ErrorMessage().c_str());
      std::exit(1);
    }
    return text;
  });
}

void ParseVexa(benchmark::State& state, const std::string& text) {
  Vexa::Bench::KeepPagePoolWarm();  // as in the running plug-in
  for (auto _ : state) {
    Vexa::BindingResult result = Vexa::FromYaml(text);
    benchmark::DoNotOptimize(result);
  }
}

void ParseLibyamlEvents(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_event_t event;
    yaml_parser_initialize(&parser);
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::size_t events = 0;
    while (yaml_parser_parse(&parser, &event) != 0) {
      const bool end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++events;
      if (end) {
        break;
      }
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
}

void ParseYamlCpp(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    YAML::Node document = YAML::Load(text);
    benchmark::DoNotOptimize(document);
  }
}

void Register(const char* implementation, Vexa::Bench::DocumentBody body) {
  Vexa::Bench::RegisterPerDocument("YamlParse", implementation, &Document, body);
}

}  // namespace

int main(int argc, char** argv) {
  Register("vexa", ParseVexa);
  Register("libyaml_events", ParseLibyamlEvents);
  Register("yaml_cpp", ParseYamlCpp);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
