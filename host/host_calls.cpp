// How the stand-in host calls the plug-in's REST functions.
#include <utility>

#include "vexa/host/plugin_host.h"

namespace Vexa::Host {

// An unknown name never reaches the plug-in: the failed 404 answer is made here.
FunctionAnswer PluginHost::CallFunction(const std::string& name, const FunctionRequest& request) {
  const std::optional<FunctionTarget> target = loader_.FindFunction(name);
  if (!target) {
    FunctionAnswer answer;
    answer.failed = true;
    answer.error = "No such function";
    answer.status = 404;
    return answer;
  }
  return CallDispatchEntry(target->dispatch, target->context, request);
}

std::future<FunctionAnswer> PluginHost::CallFunctionAsync(const std::string& name, FunctionRequest request) {
  auto task = std::make_shared<std::packaged_task<FunctionAnswer()>>(
      [this, name, request = std::move(request)] { return CallFunction(name, request); });
  std::future<FunctionAnswer> answer = task->get_future();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([task, done] {
    (*task)();
    done->store(true);
  });
  std::lock_guard lock(threadsMutex_);
  // Threads that have finished are joined as new ones start.
  std::erase_if(requestThreads_, [](RequestThread& finished) {
    // done is set only after the task has run, so a thread found done is past its work when
    // joined.
    if (!finished.done->load()) return false;
    finished.thread.join();
    return true;
  });
  requestThreads_.push_back({std::move(thread), std::move(done)});
  return answer;
}

void PluginHost::JoinRequestThreads() {
  std::vector<RequestThread> threads;
  {
    std::lock_guard lock(threadsMutex_);
    // Swapped out under the lock and joined outside it, so CallFunctionAsync is not held up on
    // threadsMutex_ while joins wait.
    threads.swap(requestThreads_);
  }
  for (RequestThread& thread : threads) thread.thread.join();
}

}  // namespace Vexa::Host
