// Threads of the host that run posted work: event deliveries, answers and
// anything else the host does on its own threads rather than the caller's.
//
//   WorkerPool pool(3);
//   pool.Post([&] { DeliverSomething(); });
//   pool.Drain();   // every task posted so far has run
//
// Tasks run in the order posted, but with several threads they may finish in
// any order; that is the point of having several.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Vexa::Host {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Runs what is queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> task);
  // Returns once every task posted before the call (and any they posted) has
  // run. Must not be called from a task.
  void Drain();
  std::size_t threadCount() const { return threads_.size(); }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace Vexa::Host
