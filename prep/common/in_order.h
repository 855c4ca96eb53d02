// Work in pieces on several cores. The pieces are made at once, each by itself, and taken one
// after the other in their order, so what comes of them does not depend on the number of
// cores; only a few are made ahead, so neither does the memory grow with the work.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "prep/common/temporary_names.h"

namespace prep {

// The cores this process may use.
int usableCores();

// Room in memory, held for work to come: what is held cannot be taken by anything else, and it is
// handed back just before the work that needs it. The libraries a piece is made with do not all
// check what they allocate; a piece begun in room that is there gets what it asks for.
class MemoryReserve {
 public:
  explicit MemoryReserve(std::size_t bytes) : bytes_(bytes) {}
  MemoryReserve(MemoryReserve&& other) noexcept
      : bytes_(other.bytes_), at_(std::exchange(other.at_, nullptr)) {}
  MemoryReserve& operator=(MemoryReserve&&) = delete;
  ~MemoryReserve() { release(); }

  // Whether the room is held now.
  bool take();
  void release();
  bool held() const { return at_ != nullptr; }

 private:
  std::size_t bytes_;
  void* at_ = nullptr;
};

template <typename Piece>
class InOrder {
 public:
  // `make` gives piece 0 to count - 1, on any thread; one piece takes `pieceBytes` of memory.
  // One thread makes them in their order; with none, next() makes each. Each thread starts
  // with the room it needs held for it, and there are no more than the memory has room for.
  InOrder(std::size_t count, int threads, std::size_t pieceBytes,
          std::function<Piece(std::size_t)> make)
      : count_(count),
        roomToMake_(kRoomPerPiece * pieceBytes + kRoomBeside),
        make_(std::move(make)) {
    const std::size_t ahead = std::clamp<std::size_t>(kMemory / (pieceBytes + 1), 1, kMostAhead);
    const std::size_t workers =
        std::min({static_cast<std::size_t>(threads), kMostThreads, ahead, count});
    if (workers == 0) return;
    slots_.resize(std::min(ahead, 2 * workers + 2));
    const SignalsHeld held;  // the workers leave every signal to the thread that owns the files
    // Out of threads or of memory: those there are do the work, or next() itself.
    try {
      workers_.reserve(workers);
      // Beside the workers' own, room for the pieces made ahead and for one worker more, which
      // whatever runs beside these workers may need.
      MemoryReserve besides(slots_.size() * pieceBytes + roomToMake_);
      if (!besides.take()) return;
      while (workers_.size() < workers) {
        MemoryReserve room(roomToMake_);
        if (!room.take()) break;
        begin(+1);
        try {
          workers_.emplace_back([this, room = std::move(room)]() mutable { work(room); });
        } catch (...) {
          begin(-1);
          throw;
        }
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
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
    if (workers_.empty()) {
      if (!MemoryReserve(roomToMake_).take()) throw std::bad_alloc();
      return make_(taken_++);
    }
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
  // The room a piece is made in: its own memory twice over, for what the stages hold between
  // them, and beside it the resampler's tables and the blocks of the recording as they are read.
  static constexpr std::size_t kRoomPerPiece = 2, kRoomBeside = 1 << 20;

  struct Slot {
    std::optional<Piece> piece;
    std::exception_ptr failure;
  };

  void begin(int workers) {
    const std::lock_guard lock(mutex_);
    working_ += workers;
  }

  void work(MemoryReserve& room) {
    // The thread's own memory pool is set up now, while the room for the pieces is held.
    void* volatile first = std::malloc(1);
    std::free(first);
    std::unique_lock lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] { return begun_ == count_ || begun_ < taken_ + slots_.size(); });
      if (begun_ == count_) return;
      // Where the room went to something else meanwhile, the others go on without this one;
      // the last one fails the piece instead of making it without.
      if (!room.held() && !room.take() && working_ > 1) {
        --working_;
        return;
      }
      const std::size_t index = begun_++;
      lock.unlock();
      Slot slot;
      try {
        if (!room.held()) throw std::bad_alloc();
        room.release();
        slot.piece = make_(index);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      room.take();
      lock.lock();
      slots_[index % slots_.size()] = std::move(slot);
      if (index == taken_) made_.notify_one();
    }
  }

  const std::size_t count_, roomToMake_;
  const std::function<Piece(std::size_t)> make_;
  std::mutex mutex_;
  std::condition_variable made_, room_;
  std::vector<Slot> slots_;
  std::size_t begun_ = 0, taken_ = 0;
  int working_ = 0;                    // the workers that go on
  std::vector<std::jthread> workers_;  // last, so that they are joined before the rest goes
};

}  // namespace prep
