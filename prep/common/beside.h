// Work done one job after the other on a thread of its own, beside the thread that hands the
// jobs on; without that thread (none wanted, or none to be had) each job is done as it is handed
// on. Either way the jobs are done in the order they came, so what comes of them is the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace prep {

class Beside {
 public:
  explicit Beside(bool threaded);
  // Waits for the jobs handed on; what they threw is lost.
  ~Beside();
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  // Waits while many jobs are still to do, so that they do not pile up.
  void post(std::function<void()> job);
  // Returns once every job handed on is done; what one threw is thrown here, and the jobs
  // behind it were dropped.
  void finish();

 private:
  static constexpr std::size_t kMostWaiting = 8;

  void work();

  std::mutex mutex_;
  std::condition_variable posted_, done_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false, stopping_ = false;
  std::exception_ptr failure_;
  std::jthread thread_;  // last, so that it is joined before the rest goes
};

}  // namespace prep
