/*
 * Starts the session recording when the environment names a file, and keeps the single Recorder in
 * a file-scope owner that publishes it through Detail::active. StartFromEnvironment opens a
 * size-limited LineSink, builds the Recorder with the mask names and writes the header before
 * storing the pointer, so Active() never yields a recorder without its header. ~Owner clears the
 * published pointer before the recorder member is destroyed.
 */
#include "vexa/plugin/recording/recording_switch.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "vexa/log/log.h"
#include "vexa/platform/environment.h"

namespace Vexa::Recording {

std::atomic<Recorder*> Detail::active{nullptr};

namespace {

// Owns the recording until the library is unloaded, which flushes it.
struct Owner {
  std::mutex mutex;
  std::unique_ptr<Recorder> recorder;
  ~Owner() {
    Detail::active.store(nullptr);
  }
};
Owner owner;

// The limit must be a whole decimal number above zero with nothing after it: "1000" gives 1000,
// while "", "0" or "10k" give kDefaultSizeLimit.
std::uint64_t LimitFrom(const std::optional<std::string>& text) {
  if (!text || text->empty()) return kDefaultSizeLimit;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
  return end != nullptr && *end == '\0' && value > 0 ? value : kDefaultSizeLimit;
}

}  // namespace

void StartFromEnvironment(const HeaderFacts& facts) noexcept {
  try {
    const std::optional<std::string> path = Platform::EnvironmentValue(kRecordVariable);
    if (!path || path->empty()) return;
    std::lock_guard lock(owner.mutex);
    // A second handshake keeps the first recording; the mutex makes this check and the start one
    // step.
    if (owner.recorder) return;
    std::unique_ptr<LineSink> sink =
        LineSink::Open(path->c_str(), LimitFrom(Platform::EnvironmentValue(kLimitVariable)));
    if (!sink) {
      Log(kLogWarn, kCategoryDbg, "Cannot record the session: the file \"%s\" cannot be created", path->c_str());
      return;
    }
    owner.recorder = std::make_unique<Recorder>(
        std::move(sink), SecretMask(SecretMask::NamesFrom(Platform::EnvironmentValue(kMaskVariable))));
    owner.recorder->WriteHeader(facts);
    Detail::active.store(owner.recorder.get());
  } catch (...) {
    // Recording is a help, never a reason for the plug-in not to load.
  }
}

}  // namespace Vexa::Recording
