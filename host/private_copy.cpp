#include "vexa/host/private_copy.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace Vexa::Host {
namespace {

namespace fs = std::filesystem;

// The process's folder of copies, made on first use and removed, with what is
// left in it, when the process ends.
class CopyFolder {
 public:
  ~CopyFolder() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // The folder (made now when it is not there yet) and the next copy's
  // number; an empty path, with the reason in *error, when it cannot be made.
  fs::path Next(std::uint64_t& number, std::string* error) {
    std::lock_guard lock(mutex_);
    if (folder_.empty() && !Create(error)) return {};
    number = ++copies_;
    return folder_;
  }

 private:
  bool Create(std::string* error) {
    std::error_code failure;
    const fs::path temporary = fs::temp_directory_path(failure);
    if (failure) {
      if (error != nullptr) *error = "no temporary folder: " + failure.message();
      return false;
    }
    // A name nobody holds yet: create_directory claims it, or says it is taken.
    std::random_device entropy;
    std::mt19937_64 names(entropy() ^
                          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = temporary / ("vexa-host-" + std::to_string(names() % 1000000000000ULL));
      if (!fs::create_directory(candidate, failure)) {
        if (failure) break;
        continue;
      }
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, failure);
      folder_ = candidate;
      return true;
    }
    if (error != nullptr)
      *error = "cannot make a folder in " + temporary.string() + (failure ? ": " + failure.message() : "");
    return false;
  }

  std::mutex mutex_;
  fs::path folder_;
  std::uint64_t copies_ = 0;
};

CopyFolder& Folder() {
  static CopyFolder folder;
  return folder;
}

}  // namespace

std::unique_ptr<PrivateCopy> PrivateCopy::Make(const std::string& source, std::string* error) {
  std::uint64_t number = 0;
  const fs::path folder = Folder().Next(number, error);
  if (folder.empty()) return nullptr;
  const fs::path copy = folder / (std::to_string(number) + "-" + fs::path(source).filename().string());
  std::error_code failure;
  if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, failure)) {
    if (error != nullptr) *error = "cannot copy " + source + ": " + failure.message();
    fs::remove(copy, failure);
    return nullptr;
  }
  return std::unique_ptr<PrivateCopy>(new PrivateCopy(copy.string()));
}

PrivateCopy::~PrivateCopy() {
  std::error_code ignored;
  fs::remove(path_, ignored);
}

}  // namespace Vexa::Host
