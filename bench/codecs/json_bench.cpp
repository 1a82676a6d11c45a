// JSON reading and writing against RapidJSON and nlohmann::json, over the
// three standard documents, in bytes of JSON text per second:
//   JsonParse/<vexa|rapidjson_dom|rapidjson_sax_null|model_floor|nlohmann>/<document>
//   JsonWrite/<vexa|rapidjson_dom|nlohmann>/<document>
//   JsonKeys/<colliding|ordinary|table_colliding|table_ordinary>
// JsonKeys parses one object of 65,536 keys of 64 characters: keys that all
// share one FNV-1a hash (what any sender can make), and keys of the same
// shape with ordinary hashes; then keys of 128 characters that share one
// string-table hash (what only one who knew the process's key could make),
// against ordinary keys as long. Each colliding row costs at most a few times
// its ordinary one.
// rapidjson_sax_null is RapidJSON's reader feeding a handler that does
// nothing: the floor under any reader built on it. model_floor is that reader
// with what our value model cannot skip: every string and key hashed with
// the string table's own hash and interned once in a table of the document. Writers start from a tree
// parsed before the timing.
//
// Built with VEXA_JSON_BENCH_MEMORY, the program instead counts every byte
// the heap hands out and reports, per implementation, the bytes held by a
// parsed tree and the peak during parsing:
//   JsonMemory/<vexa|rapidjson_dom>/<document>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "vexa/binding/value/page_pool.h"
#include "vexa/binding/value/text_hash.h"
#include "vexa/codecs/json.h"
#include "vexa/platform/platform.h"
#include "bench_documents.h"
#include "support/live_tree.h"
#include "tests/support/colliding_texts.h"

namespace {

using Vexa::Bench::kDocuments;
using Vexa::Bench::Stem;

// The document's JSON text as it stands.
const std::string& Document(const std::string& name) {
  return Vexa::Bench::Document(name, [](std::string text) { return text; });
}

#ifndef VEXA_JSON_BENCH_MEMORY

// ---- Parsing ----------------------------------------------------------------

void ParseVexa(benchmark::State& state, const std::string& text) {
  Vexa::Bench::KeepPagePoolWarm();  // as in the running plug-in
  for (auto _ : state) {
    Vexa::BindingResult result = Vexa::FromJson(text);
    benchmark::DoNotOptimize(result);
  }
}

void ParseRapidJsonDom(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    benchmark::DoNotOptimize(document);
  }
}

void ParseRapidJsonSaxNull(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    benchmark::DoNotOptimize(reader.Parse(stream, handler));
  }
}

// Interns every string and key: a minimal table of the document, open
// addressing with the hash beside each text, owning one copy of each text.
class InterningHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, InterningHandler> {
 public:
  bool String(const char* text, rapidjson::SizeType length, bool) { return Intern(text, length); }
  bool Key(const char* text, rapidjson::SizeType length, bool) { return Intern(text, length); }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t count = 0;
    const std::string* text = nullptr;
  };

  bool Intern(const char* text, std::size_t length) {
    if (2 * (count_ + 1) > slots_.size()) {
      Grow();
    }
    const std::uint32_t hash = Vexa::TextHash(key_, {text, length});
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.text == nullptr) {
        slot = {hash, 1, &texts_.emplace_back(text, length)};
        ++count_;
        return true;
      }
      if (slot.hash == hash && slot.text->size() == length && std::memcmp(slot.text->data(), text, length) == 0) {
        ++slot.count;
        return true;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.text != nullptr) {
        std::size_t i = slot.hash & (slots_.size() - 1);
        while (slots_[i].text != nullptr) {
          i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = slot;
      }
    }
  }

  const Vexa::TextHashKey key_ = Vexa::ProcessTextHashKey();
  std::vector<Slot> slots_ = std::vector<Slot>(16);
  std::size_t count_ = 0;
  std::deque<std::string> texts_;
};

void ParseModelFloor(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    InterningHandler handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    benchmark::DoNotOptimize(reader.Parse(stream, handler));
  }
}

void ParseNlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
}

// ---- Writing ------------------------------------------------------------------

void WriteVexa(benchmark::State& state, const std::string& text) {
  const Vexa::BindingResult parsed = Vexa::FromJson(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = Vexa::ToJson(parsed.Value());
    bytes += json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void WriteRapidJsonDom(benchmark::State& state, const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  std::size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    bytes += buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void WriteNlohmann(benchmark::State& state, const std::string& text) {
  const nlohmann::json document = nlohmann::json::parse(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = document.dump();
    bytes += json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

using Body = void (*)(benchmark::State&, const std::string&);

void Register(const char* operation, const char* implementation, Body body, bool bytesOfInput) {
  for (const char* name : kDocuments) {
    const std::string label = std::string(operation) + "/" + implementation + "/" + Stem(name);
    benchmark::RegisterBenchmark(label.c_str(), [body, name, bytesOfInput](benchmark::State& state) {
      const std::string& text = Document(name);
      body(state, text);
      if (bytesOfInput) {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
      }
    })->Unit(benchmark::kMillisecond);
  }
}

// ---- Keys of one hash ----------------------------------------------------------

std::string ObjectOfKeys(const std::vector<std::string>& keys) {
  std::string text = "{";
  for (const std::string& key : keys) {
    text += text.size() == 1 ? "\"" : ",\"";
    text += key;
    text += "\":0";
  }
  return text + "}";
}

void RegisterKeys() {
  constexpr std::size_t kKeyBits = 16;
  // Keys of one table hash are 8-byte pieces, twice as long as FNV-1a's.
  constexpr std::size_t kTableKeyLength = kKeyBits * Vexa::Testing::kTablePieceLength;
  const struct {
    const char* label;
    std::vector<std::string> (*keys)();
  } kinds[] = {
      {"JsonKeys/colliding", [] { return Vexa::Testing::CollidingTexts(kKeyBits); }},
      {"JsonKeys/ordinary", [] { return Vexa::Testing::OrdinaryTexts(kKeyBits); }},
      {"JsonKeys/table_colliding", [] { return Vexa::Testing::TableCollidingTexts(kKeyBits); }},
      {"JsonKeys/table_ordinary", [] { return Vexa::Testing::OrdinaryTexts(kKeyBits, kTableKeyLength); }},
  };
  for (const auto& kind : kinds) {
    benchmark::RegisterBenchmark(kind.label, [keys = kind.keys](benchmark::State& state) {
      const std::string text = ObjectOfKeys(keys());
      Vexa::Bench::KeepPagePoolWarm();
      for (auto _ : state) {
        Vexa::BindingResult result = Vexa::FromJson(text);
        benchmark::DoNotOptimize(result);
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    })->Unit(benchmark::kMillisecond);
  }
}

void RegisterAll() {
  RegisterKeys();
  Register("JsonParse", "vexa", ParseVexa, true);
  Register("JsonParse", "rapidjson_dom", ParseRapidJsonDom, true);
  Register("JsonParse", "rapidjson_sax_null", ParseRapidJsonSaxNull, true);
  Register("JsonParse", "model_floor", ParseModelFloor, true);
  Register("JsonParse", "nlohmann", ParseNlohmann, true);
  Register("JsonWrite", "vexa", WriteVexa, false);
  Register("JsonWrite", "rapidjson_dom", WriteRapidJsonDom, false);
  Register("JsonWrite", "nlohmann", WriteNlohmann, false);
}

#else  // VEXA_JSON_BENCH_MEMORY

// ---- Memory -------------------------------------------------------------------

// g++ sees the replaced operator new and delete inlined into the library's
// containers and takes the counted free() for a mismatched one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Heap bytes in use and their high-water mark, counted by the replaced
// operator new and by the allocator given to RapidJSON.
std::size_t g_current = 0;
std::size_t g_peak = 0;

// Every block carries its size in front, so that frees can be counted.
constexpr std::size_t kHeader = 16;

void* CountedAllocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) {
    return nullptr;
  }
  *reinterpret_cast<std::size_t*>(block) = size;
  g_current += size;
  g_peak = std::max(g_peak, g_current);
  return block + kHeader;
}

void CountedFree(void* pointer) {
  if (pointer != nullptr) {
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_current -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
  }
}

// The value model's large element arrays come from the system heap, past
// operator new; the platform layer reports them here.
void CountHeapBlock(std::uint64_t bytes) noexcept {
  g_current += static_cast<std::size_t>(bytes);
  g_peak = std::max(g_peak, g_current);
}
void UncountHeapBlock(std::uint64_t bytes) noexcept { g_current -= static_cast<std::size_t>(bytes); }
constexpr Vexa::Platform::HeapAccounting kHeapAccounting{&CountHeapBlock, &UncountHeapBlock};

struct CountingAllocator {
  [[maybe_unused]] static const bool kNeedFree = true;
  void* Malloc(std::size_t size) { return size != 0 ? CountedAllocate(size) : nullptr; }
  void* Realloc(void* old, std::size_t oldSize, std::size_t newSize) {
    void* grown = Malloc(newSize);
    if (old != nullptr && grown != nullptr) {
      std::memcpy(grown, old, std::min(oldSize, newSize));
    }
    CountedFree(old);
    return grown;
  }
  static void Free(void* pointer) { CountedFree(pointer); }
};

using CountedDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<CountingAllocator>, CountingAllocator>;

// Regions the pool holds for trees, not those kept empty for the next one: a
// parse that takes regions from the reserve costs them as much as new ones.
std::size_t PoolBytes() {
  const Vexa::PagePool::Statistics statistics = Vexa::PagePool::GetStatistics();
  return (statistics.regions - statistics.emptyRegions) * Vexa::PagePool::kPagesPerRegion * Vexa::PagePool::kPageSize;
}

void Report(benchmark::State& state, std::size_t held, std::size_t peak) {
  state.counters["held_bytes"] = static_cast<double>(held);
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

void MemoryVexa(benchmark::State& state, const std::string& text) {
  std::size_t held = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t heapBefore = g_current;
    const std::size_t poolBefore = PoolBytes();
    g_peak = g_current;
    {
      Vexa::BindingResult result = Vexa::FromJson(text);
      // The page pool only grows while a tree is built.
      held = g_current - heapBefore + PoolBytes() - poolBefore;
      peak = g_peak - heapBefore + PoolBytes() - poolBefore;
      benchmark::DoNotOptimize(result);
    }
  }
  Report(state, held, peak);
}

void MemoryRapidJsonDom(benchmark::State& state, const std::string& text) {
  std::size_t held = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t heapBefore = g_current;
    g_peak = g_current;
    {
      CountedDocument document;
      document.Parse(text.c_str());
      held = g_current - heapBefore;
      peak = g_peak - heapBefore;
      benchmark::DoNotOptimize(document);
    }
  }
  Report(state, held, peak);
}

void RegisterAll() {
  for (const char* name : kDocuments) {
    const std::string stem = Stem(name);
    benchmark::RegisterBenchmark(("JsonMemory/vexa/" + stem).c_str(), [name](benchmark::State& state) {
      MemoryVexa(state, Document(name));
    })->Iterations(1);
    benchmark::RegisterBenchmark(("JsonMemory/rapidjson_dom/" + stem).c_str(), [name](benchmark::State& state) {
      MemoryRapidJsonDom(state, Document(name));
    })->Iterations(1);
  }
}

#endif  // VEXA_JSON_BENCH_MEMORY

}  // namespace

#ifdef VEXA_JSON_BENCH_MEMORY
void* operator new(std::size_t size) {
  if (void* block = CountedAllocate(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountedFree(pointer); }
#endif

int main(int argc, char** argv) {
#ifdef VEXA_JSON_BENCH_MEMORY
  Vexa::Platform::SetHeapAccounting(&kHeapAccounting);
#endif
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
