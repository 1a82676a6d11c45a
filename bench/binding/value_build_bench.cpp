// Builds and destroys the same value trees with BindingProperty, RapidJSON's
// Document (with its memory-pool allocator) and nlohmann::json, reporting
// items (values, containers included) per second:
//   ValueBuild/<vexa|rapidjson|nlohmann>/<struct50|ints100k|reply>
//
//   struct50   a structure of 50 fields holding short strings
//   ints100k   a collection of 100,000 integers
//   reply      the parsed shape of a typical REST reply: a status, paging
//              and a page of 25 account records with nested tags and region
//
// The vexa rows run with the page pool as the running plug-in has it (a
// region already in use, see support/live_tree.h); the vexa_cold rows run
// with nothing else alive, so that every tree takes a region of its own from
// the pool's reserve of empty regions and gives it back when it dies.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "vexa/binding/value/property.h"
#include "support/live_tree.h"

namespace {

// ---- Shapes -----------------------------------------------------------------

struct Struct50 {
  std::vector<std::string> names;
  std::vector<std::string> values;
  Struct50() {
    for (int i = 0; i < 50; ++i) {
      names.push_back("field_" + std::to_string(i * 37 % 50));  // not in name order
      values.push_back("value " + std::to_string(i));
    }
  }
  static constexpr std::int64_t kItems = 51;
};

constexpr int kInts = 100000;

struct Record {
  std::int64_t id;
  std::uint64_t accountId;
  std::string name;
  std::string email;
  bool verified;
  double score;
};

struct Reply {
  std::vector<Record> records;
  Reply() {
    for (int i = 0; i < 25; ++i) {
      records.push_back({i, 4000000000ull + static_cast<std::uint64_t>(i), "Player" + std::to_string(i),
                         "player" + std::to_string(i) + "@example.org", i % 2 == 0, 0.5 * i});
    }
  }
  // root, status, requestId, paging + 3, data, 25 x (record + 6 scalars +
  // tags + 3 + region + 2)
  static constexpr std::int64_t kItems = 1 + 2 + 4 + 1 + 25 * 14;
};

const Struct50& TheStruct50() {
  static const Struct50 shape;
  return shape;
}

const Reply& TheReply() {
  static const Reply shape;
  return shape;
}

constexpr const char* kTags[] = {"alpha", "beta", "gamma"};
constexpr const char* kRequestId = "8f14e45f-ceea-467f-a5f3-a2b1c6d7e8f9";

// ---- BindingProperty ----------------------------------------------------------

void VexaStruct50(benchmark::State& state) {
  const Struct50& shape = TheStruct50();
  for (auto _ : state) {
    Vexa::BindingProperty root;
    for (std::size_t i = 0; i < shape.names.size(); ++i) {
      root.GetField(shape.names[i]).SetString(shape.values[i]);
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * Struct50::kItems);
}

void VexaInts(benchmark::State& state) {
  for (auto _ : state) {
    Vexa::BindingProperty root;
    root.MakeCollection();
    for (int i = 0; i < kInts; ++i) {
      root.AppendElement().SetSigned(i);
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * (kInts + 1));
}

void VexaReply(benchmark::State& state) {
  const Reply& shape = TheReply();
  for (auto _ : state) {
    Vexa::BindingProperty root;
    root.GetField("status").SetString("ok");
    root.GetField("requestId").SetString(kRequestId);
    Vexa::BindingProperty& paging = root.GetField("paging");
    paging.GetField("page").SetSigned(1);
    paging.GetField("pageSize").SetSigned(25);
    paging.GetField("total").SetSigned(1234);
    Vexa::BindingProperty& data = root.GetField("data");
    data.MakeCollection();
    for (const Record& record : shape.records) {
      Vexa::BindingProperty& item = data.AppendElement();
      item.GetField("id").SetSigned(record.id);
      item.GetField("accountId").SetUnsigned(record.accountId);
      item.GetField("name").SetString(record.name);
      item.GetField("email").SetString(record.email);
      item.GetField("verified").SetBool(record.verified);
      item.GetField("score").SetFloat(record.score);
      Vexa::BindingProperty& tags = item.GetField("tags");
      tags.MakeCollection();
      for (const char* tag : kTags) {
        tags.AppendElement().SetString(tag);
      }
      Vexa::BindingProperty& region = item.GetField("region");
      region.GetField("code").SetString("EUW");
      region.GetField("locale").SetString("en_GB");
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * Reply::kItems);
}

// ---- RapidJSON ----------------------------------------------------------------

using RapidValue = rapidjson::Value;

void RapidStruct50(benchmark::State& state) {
  const Struct50& shape = TheStruct50();
  for (auto _ : state) {
    rapidjson::Document document;
    auto& allocator = document.GetAllocator();
    document.SetObject();
    for (std::size_t i = 0; i < shape.names.size(); ++i) {
      document.AddMember(RapidValue(shape.names[i].c_str(), allocator), RapidValue(shape.values[i].c_str(), allocator),
                         allocator);
    }
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * Struct50::kItems);
}

void RapidInts(benchmark::State& state) {
  for (auto _ : state) {
    rapidjson::Document document;
    auto& allocator = document.GetAllocator();
    document.SetArray();
    for (int i = 0; i < kInts; ++i) {
      document.PushBack(RapidValue(i), allocator);
    }
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * (kInts + 1));
}

void RapidReply(benchmark::State& state) {
  const Reply& shape = TheReply();
  for (auto _ : state) {
    rapidjson::Document document;
    auto& a = document.GetAllocator();
    document.SetObject();
    document.AddMember(RapidValue("status", a), RapidValue("ok", a), a);
    document.AddMember(RapidValue("requestId", a), RapidValue(kRequestId, a), a);
    RapidValue paging(rapidjson::kObjectType);
    paging.AddMember(RapidValue("page", a), RapidValue(1), a);
    paging.AddMember(RapidValue("pageSize", a), RapidValue(25), a);
    paging.AddMember(RapidValue("total", a), RapidValue(1234), a);
    document.AddMember(RapidValue("paging", a), paging, a);
    RapidValue data(rapidjson::kArrayType);
    for (const Record& record : shape.records) {
      RapidValue item(rapidjson::kObjectType);
      item.AddMember(RapidValue("id", a), RapidValue(record.id), a);
      item.AddMember(RapidValue("accountId", a), RapidValue(record.accountId), a);
      item.AddMember(RapidValue("name", a), RapidValue(record.name.c_str(), a), a);
      item.AddMember(RapidValue("email", a), RapidValue(record.email.c_str(), a), a);
      item.AddMember(RapidValue("verified", a), RapidValue(record.verified), a);
      item.AddMember(RapidValue("score", a), RapidValue(record.score), a);
      RapidValue tags(rapidjson::kArrayType);
      for (const char* tag : kTags) {
        tags.PushBack(RapidValue(tag, a), a);
      }
      item.AddMember(RapidValue("tags", a), tags, a);
      RapidValue region(rapidjson::kObjectType);
      region.AddMember(RapidValue("code", a), RapidValue("EUW", a), a);
      region.AddMember(RapidValue("locale", a), RapidValue("en_GB", a), a);
      item.AddMember(RapidValue("region", a), region, a);
      data.PushBack(item, a);
    }
    document.AddMember(RapidValue("data", a), data, a);
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * Reply::kItems);
}

// ---- nlohmann::json -------------------------------------------------------------

void NlohmannStruct50(benchmark::State& state) {
  const Struct50& shape = TheStruct50();
  for (auto _ : state) {
    nlohmann::json root = nlohmann::json::object();
    for (std::size_t i = 0; i < shape.names.size(); ++i) {
      root[shape.names[i]] = shape.values[i];
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * Struct50::kItems);
}

void NlohmannInts(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::json root = nlohmann::json::array();
    for (int i = 0; i < kInts; ++i) {
      root.push_back(i);
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * (kInts + 1));
}

void NlohmannReply(benchmark::State& state) {
  const Reply& shape = TheReply();
  for (auto _ : state) {
    nlohmann::json root = nlohmann::json::object();
    root["status"] = "ok";
    root["requestId"] = kRequestId;
    nlohmann::json& paging = root["paging"];
    paging["page"] = 1;
    paging["pageSize"] = 25;
    paging["total"] = 1234;
    nlohmann::json& data = root["data"];
    data = nlohmann::json::array();
    for (const Record& record : shape.records) {
      nlohmann::json& item = data.emplace_back(nlohmann::json::object());
      item["id"] = record.id;
      item["accountId"] = record.accountId;
      item["name"] = record.name;
      item["email"] = record.email;
      item["verified"] = record.verified;
      item["score"] = record.score;
      nlohmann::json& tags = item["tags"];
      tags = nlohmann::json::array();
      for (const char* tag : kTags) {
        tags.push_back(tag);
      }
      nlohmann::json& region = item["region"];
      region["code"] = "EUW";
      region["locale"] = "en_GB";
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * Reply::kItems);
}

void RegisterAll() {
  struct Entry {
    const char* name;
    void (*run)(benchmark::State&);
    bool warm;
  };
  const Entry entries[] = {
      {"ValueBuild/vexa/struct50", VexaStruct50, true},
      {"ValueBuild/vexa_cold/struct50", VexaStruct50, false},
      {"ValueBuild/rapidjson/struct50", RapidStruct50, true},
      {"ValueBuild/nlohmann/struct50", NlohmannStruct50, true},
      {"ValueBuild/vexa/ints100k", VexaInts, true},
      {"ValueBuild/vexa_cold/ints100k", VexaInts, false},
      {"ValueBuild/rapidjson/ints100k", RapidInts, true},
      {"ValueBuild/nlohmann/ints100k", NlohmannInts, true},
      {"ValueBuild/vexa/reply", VexaReply, true},
      {"ValueBuild/vexa_cold/reply", VexaReply, false},
      {"ValueBuild/rapidjson/reply", RapidReply, true},
      {"ValueBuild/nlohmann/reply", NlohmannReply, true},
  };
  for (const Entry& entry : entries) {
    benchmark::RegisterBenchmark(entry.name, [entry](benchmark::State& state) {
      if (entry.warm) {
        Vexa::Bench::KeepPagePoolWarm();
      } else {
        Vexa::Bench::LetPagePoolGoCold();
      }
      entry.run(state);
    });
  }
}

const bool registered = (RegisterAll(), true);

}  // namespace

BENCHMARK_MAIN();
