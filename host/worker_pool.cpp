/*
 * Runs posted tasks on a fixed set of threads taking them from one first-in first-out deque. Post
 * appends and wakes one thread; Drain waits until the deque is empty and no task runs; the
 * destructor sets stopping_, and threads finish the queue before exiting.
 */
#include "vexa/host/worker_pool.h"

#include <utility>

namespace Vexa::Host {

WorkerPool::WorkerPool(std::size_t threads) {
  // Zero becomes one, so posted work has a thread.
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // whatever it captured goes before the pool counts it done
    lock.lock();
    --running_;
    // Drain is woken only when the pool is wholly idle.
    if (tasks_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace Vexa::Host
