#include "tools/tape_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/random.h"

namespace tapegen {

namespace {

struct PlannedTurn {
  double time;
  double level;  // +1 for a maximum, -1 for a minimum
  bool carriesBit;
};

// The turning points of one file's wave, one half-cell apart (before jitter): the bit of
// every cell at its middle, one more turn at the boundary of two cells of equal bits, and
// a turn of the other kind before the first bit and after the last.
std::vector<PlannedTurn> turningPoints(const std::vector<std::uint8_t>& bits, const Tape& tape,
                                       Random& timing) {
  // Beyond half a half-cell of jitter two turns could swap places.
  const double jitter = std::clamp(tape.jitter, 0.0, 0.45 * tape.halfCell);
  std::vector<PlannedTurn> turns;
  // The two outer turns only shape the wave's ends and keep their places.
  auto add = [&](int halfCells, double level, bool carriesBit, bool outer = false) {
    const double offset = outer ? 0.0 : jitter * timing.symmetric();
    turns.push_back({halfCells * tape.halfCell + offset, level, carriesBit});
  };
  auto levelOf = [](std::uint8_t bit) { return bit != 0 ? 1.0 : -1.0; };

  add(0, -levelOf(bits.front()), false, true);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const int at = 1 + 2 * static_cast<int>(i);
    if (i > 0 && bits[i] == bits[i - 1]) add(at - 1, -levelOf(bits[i]), false);
    add(at, levelOf(bits[i]), true);
  }
  const int last = 2 * static_cast<int>(bits.size()) - 1;
  add(last + 1, -levelOf(bits.back()), false);
  add(last + 2, levelOf(bits.back()), false, true);
  return turns;
}

}  // namespace

TapeWave::TapeWave(const std::vector<std::vector<std::uint8_t>>& files, const Tape& tape,
                   const TapeLayout& layout)
    : bitTimes_(files.size()) {
  Random timing = randomFor(tape.seed, Stream::Timing);
  const double halfCell = tape.halfCell;
  const auto lastFile = std::find_if(files.rbegin(), files.rend(), [](const auto& bits) {
                          return !bits.empty();
                        }).base();
  double at = layout.leadIn;  // where the next file's wave begins
  for (auto file = files.begin(); file != lastFile; ++file) {
    if (file->empty()) continue;
    // The wave begins at the middle level, halfway between its first two turns.
    const double offset = at - halfCell / 2;
    Block block;
    std::vector<double>& bitTimes = bitTimes_[static_cast<std::size_t>(file - files.begin())];
    for (const PlannedTurn& turn : turningPoints(*file, tape, timing)) {
      block.turns.push_back({offset + turn.time, turn.level});
      if (turn.carriesBit) bitTimes.push_back(offset + turn.time);
    }
    const Turn& closing = block.turns[block.turns.size() - 2];
    const Turn& outer = block.turns.back();
    block.start = at;
    // A recording that ends with the tape's sound ends on the slope to the turn that would
    // follow; before a silence the wave comes back to the middle level, halfway there.
    block.stop =
        file + 1 == lastFile && layout.leadOut <= 0 ? outer.time : (closing.time + outer.time) / 2;
    at = block.stop + layout.gap;
    blocks_.push_back(std::move(block));
  }
  end_ = (blocks_.empty() ? layout.leadIn : blocks_.back().stop) + std::max(layout.leadOut, 0.0);

  // The square wave takes each turn's level at the turn itself or halfway since the turn
  // before; silence outside the blocks.
  if (!tape.square()) return;
  auto addStep = [&](double time, double level) {
    const double integral =
        steps_.empty() ? 0.0
                       : steps_.back().integral + steps_.back().level * (time - steps_.back().time);
    steps_.push_back({time, level, integral});
  };
  for (const Block& block : blocks_) {
    const std::vector<Turn>& turns = block.turns;
    const std::size_t first = tape.edgesAtTurns ? 0 : 1;  // the turn whose level opens the block
    addStep(block.start, turns[first].level);
    for (std::size_t k = first + 1; k < turns.size(); ++k) {
      const double edge =
          tape.edgesAtTurns ? turns[k].time : (turns[k - 1].time + turns[k].time) / 2;
      if (edge >= block.stop) break;
      addStep(edge, turns[k].level);
    }
    addStep(block.stop, 0.0);
  }
}

double TapeWave::smooth(double t) {
  while (block_ < blocks_.size() && t >= blocks_[block_].stop) {
    ++block_;
    turn_ = 0;
  }
  if (block_ == blocks_.size() || t < blocks_[block_].start) return 0.0;
  const std::vector<Turn>& turns = blocks_[block_].turns;
  while (turn_ + 2 < turns.size() && turns[turn_ + 1].time <= t) ++turn_;
  const Turn& from = turns[turn_];
  const Turn& to = turns[turn_ + 1];
  return from.level * std::cos(std::numbers::pi * (t - from.time) / (to.time - from.time));
}

double TapeWave::integralTo(double t) {
  if (steps_.empty() || t < steps_.front().time) return 0.0;
  while (step_ + 1 < steps_.size() && steps_[step_ + 1].time <= t) ++step_;
  const Step& step = steps_[step_];
  return step.integral + step.level * (t - step.time);
}

double TapeWave::edges(double from, double to) {
  const double before = integralTo(from);
  return (integralTo(to) - before) / (to - from);
}

}  // namespace tapegen
