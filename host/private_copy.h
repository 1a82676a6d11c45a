// A private copy of a library file, for loading it while the build may write
// the original again.
//
// A loaded library is mapped from its file: a linker that writes the file in
// place changes the running code under the host, on Windows the file cannot
// be replaced at all while it is loaded, and a loader that meets the same
// path again may hand back the image it already has. Loading a copy under a
// name used once avoids all three.
//
//   std::string error;
//   std::unique_ptr<PrivateCopy> copy = PrivateCopy::Make("build/tmk-be-my-plugin.so", &error);
//   void* library = Platform::OpenLibrary(copy->path());
//   ...
//   Platform::CloseLibrary(library);
//   copy.reset();   // the copy is removed
//
// Copies live in one folder per process under the system's temporary folder,
// readable by the user alone, removed with what is left in it when the
// process ends normally.
#pragma once

#include <memory>
#include <string>

namespace Vexa::Host {

class PrivateCopy {
 public:
  // Copies the file at source to a new name ("<folder>/<n>-<file name>") in
  // the process's folder. None, with the reason in *error, when the file
  // cannot be read or the copy cannot be written.
  static std::unique_ptr<PrivateCopy> Make(const std::string& source, std::string* error = nullptr);
  // Removes the copy; a copy still in use (a library not yet unloaded on
  // Windows) is left for the folder's removal at exit.
  ~PrivateCopy();
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit PrivateCopy(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace Vexa::Host
