/*
 * Runs posted jobs in order, on a worker thread or, without one, inside post(). With a worker,
 * post() queues a job, work() runs it unlocked, and finish() waits for an empty queue and an idle
 * worker. The first failure is kept, and later jobs are skipped until finish() throws it.
 */
#include "prep/common/beside.h"

#include <system_error>
#include <utility>

#include "prep/common/temporary_names.h"

namespace prep {

Beside::Beside(bool threaded) {
  if (!threaded) return;
  const SignalsHeld held;  // the thread leaves every signal to the one that owns the files
  try {
    thread_ = std::jthread([this] { work(); });
  } catch (const std::system_error&) {
  }
}

Beside::~Beside() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_one();
}

void Beside::post(std::function<void()> job) {
  if (!thread_.joinable()) {
    if (failure_) return;
    try {
      job();
    } catch (...) {
      failure_ = std::current_exception();
    }
    return;
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return jobs_.size() < kMostWaiting; });
  jobs_.push_back(std::move(job));
  lock.unlock();
  posted_.notify_one();
}

void Beside::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Beside::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    // Reached only when stopping, after the queue has drained.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    const bool failed = failure_ != nullptr;
    lock.unlock();
    std::exception_ptr failure;
    if (!failed) {
      try {
        job();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Destroys what the job captured while busy_ is still set, so that it is gone before finish()
    // returns.
    job = nullptr;
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    busy_ = false;
    // Both post() and finish() may wait on done_.
    done_.notify_all();
  }
}

}  // namespace prep
