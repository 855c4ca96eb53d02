// Work in pieces on several cores. The pieces are made at once, each by itself, and taken one
// after the other in their order, so what comes of them does not depend on the number of
// cores; only a few are made ahead, so neither does the memory grow with the work.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "prep/temporary_names.h"

namespace prep {

// The cores this process may use.
int usableCores();

template <typename Piece>
class InOrder {
 public:
  // `make` gives piece 0 to count - 1, on any thread; one piece takes `pieceBytes` of memory.
  // One thread makes them in their order; with none, next() makes each.
  InOrder(std::size_t count, int threads, std::size_t pieceBytes,
          std::function<Piece(std::size_t)> make)
      : count_(count), make_(std::move(make)) {
    const std::size_t ahead = std::clamp<std::size_t>(kMemory / (pieceBytes + 1), 1, kMostAhead);
    const std::size_t workers =
        std::min({static_cast<std::size_t>(threads), kMostThreads, ahead, count});
    if (workers == 0) return;
    slots_.resize(std::min(ahead, 2 * workers + 2));
    const SignalsHeld held;  // the workers leave every signal to the thread that owns the files
    try {
      while (workers_.size() < workers) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Out of threads: those there are do the work, or next() itself.
    }
  }

  ~InOrder() {
    {
      const std::lock_guard lock(mutex_);
      begun_ = count_;
    }
    room_.notify_all();
  }

  // The next piece, or none after the last. What `make` threw for it is thrown here.
  std::optional<Piece> next() {
    if (taken_ == count_) return std::nullopt;
    if (workers_.empty()) return make_(taken_++);
    std::unique_lock lock(mutex_);
    Slot& waitedFor = slots_[taken_ % slots_.size()];
    made_.wait(lock, [&] { return waitedFor.piece || waitedFor.failure; });
    Slot slot = std::exchange(waitedFor, {});
    ++taken_;
    lock.unlock();
    room_.notify_one();
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(slot.piece);
  }

 private:
  // What the pieces made ahead may take together, and how many there may be. More threads than
  // these would only wait for the one that takes the pieces.
  static constexpr std::size_t kMemory = 32 << 20, kMostAhead = 32, kMostThreads = 16;

  struct Slot {
    std::optional<Piece> piece;
    std::exception_ptr failure;
  };

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] { return begun_ == count_ || begun_ < taken_ + slots_.size(); });
      if (begun_ == count_) return;
      const std::size_t index = begun_++;
      lock.unlock();
      Slot slot;
      try {
        slot.piece = make_(index);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      lock.lock();
      slots_[index % slots_.size()] = std::move(slot);
      if (index == taken_) made_.notify_one();
    }
  }

  const std::size_t count_;
  const std::function<Piece(std::size_t)> make_;
  std::mutex mutex_;
  std::condition_variable made_, room_;
  std::vector<Slot> slots_;
  std::size_t begun_ = 0, taken_ = 0;
  std::vector<std::jthread> workers_;  // last, so that they are joined before the rest goes
};

}  // namespace prep
