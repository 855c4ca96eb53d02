#include "prep/recording_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>

#include "prep/filters.h"

namespace prep {

namespace {

constexpr std::size_t kBlockFrames = 1 << 14;
// The leaders whose noise is measured, and how much of each.
constexpr std::size_t kSnrLeaders = 8;
constexpr double kSnrSeconds = 1.0;
// Leaders whose half cell lies further than this from the common interval are something
// else: a long run of equal bytes in the data at twice the length, say.
constexpr double kHalfCellTolerance = 0.15;

struct Power {
  double wave = 0.0, rest = 0.0;
  double first = 0.0, third = 0.0;  // of the leader's tone and its third harmonic
};

// The half cell of a leader, refined from an estimate: the phase of the leader's tone in
// the second half of the stretch against the first tells how far the estimate is off.
double refineHalfCell(std::span<const float> x, double halfCell) {
  const std::size_t n = x.size(), half = n / 2;
  if (half < 64 || halfCell <= 0.0) return halfCell;
  double w = 2.0 * std::numbers::pi * leaderFrequency(halfCell);
  for (int round = 0; round < 3; ++round) {
    std::complex<double> a, b;
    for (std::size_t i = 0; i < 2 * half; ++i) {
      (i < half ? a : b) += double{x[i]} * std::polar(1.0, -w * static_cast<double>(i));
    }
    if (std::abs(a) == 0.0 || std::abs(b) == 0.0) break;
    w += std::arg(b / a) / static_cast<double>(half);
  }
  return w > 0.0 ? std::numbers::pi / w : halfCell;
}

// The stretch over which the tone of a leader is taken as steady: wow and flutter change
// its pitch from one stretch to the next.
constexpr std::size_t kSteadyHalfCells = 32;

Power leaderPower(std::span<const float> x, double halfCell) {
  Power power;
  const std::size_t n = x.size();
  if (n < 8 || halfCell <= 0.0) return power;
  double mean = 0.0;
  for (const float v : x) mean += v;
  mean /= static_cast<double>(n);
  std::vector<double> residual(n);
  for (std::size_t i = 0; i < n; ++i) residual[i] = x[i] - mean;
  double total = 0.0;
  for (const double r : residual) total += r * r;
  // The harmonics are nearly orthogonal over the many cycles of a leader: each is taken
  // out in turn by its projection.
  for (int harmonic = 1; harmonic <= 7; harmonic += 2) {
    const double w = 2.0 * std::numbers::pi * harmonic * leaderFrequency(halfCell);
    if (w >= std::numbers::pi) break;
    double c = 0.0, s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      c += residual[i] * std::cos(w * static_cast<double>(i));
      s += residual[i] * std::sin(w * static_cast<double>(i));
    }
    c *= 2.0 / static_cast<double>(n);
    s *= 2.0 / static_cast<double>(n);
    if (harmonic == 1) power.first += c * c + s * s;
    if (harmonic == 3) power.third += c * c + s * s;
    for (std::size_t i = 0; i < n; ++i)
      residual[i] -=
          c * std::cos(w * static_cast<double>(i)) + s * std::sin(w * static_cast<double>(i));
  }
  for (const double r : residual) power.rest += r * r;
  power.wave = std::max(0.0, total - power.rest);
  return power;
}

double toDb(const Power& p) {
  if (p.wave <= 0.0) return 0.0;
  if (p.rest <= 0.0) return 120.0;
  return std::min(120.0, 10.0 * std::log10(p.wave / p.rest));
}

// Reads the frames of one leader, one channel or the mix.
std::vector<std::vector<float>> readLeader(AudioReader& reader, const Leader& leader) {
  const int channels = reader.channels();
  const auto first = static_cast<std::int64_t>(std::floor(leader.first));
  const auto wanted =
      static_cast<std::int64_t>(std::min(leader.last - leader.first, kSnrSeconds * reader.rate()));
  std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
  if (wanted <= 0 || !reader.seek(first)) return out;
  std::vector<float> frames(static_cast<std::size_t>(wanted * channels));
  const std::size_t got = reader.read(frames);
  for (int c = 0; c < channels; ++c) {
    out[static_cast<std::size_t>(c)].resize(got);
    for (std::size_t i = 0; i < got; ++i)
      out[static_cast<std::size_t>(c)][i] = frames[i * static_cast<std::size_t>(channels) + c];
  }
  return out;
}

}  // namespace

// The power of the wave and of the rest, stretch by stretch, each with its own pitch.
Power steadyPower(const std::vector<float>& x, double halfCell) {
  Power power;
  const auto stretch = static_cast<std::size_t>(kSteadyHalfCells * halfCell);
  for (std::size_t from = 0; stretch > 0 && from + stretch <= x.size(); from += stretch) {
    const std::span<const float> part(x.data() + from, stretch);
    const Power p = leaderPower(part, refineHalfCell(part, halfCell));
    power.wave += p.wave;
    power.rest += p.rest;
    power.first += p.first;
    power.third += p.third;
  }
  return power;
}

bool writtenInEdges(const RecordingAnalysis& analysis) {
  return analysis.thirdHarmonic > kEdgesThirdHarmonic;
}

double leaderSnrDb(const std::vector<float>& samples, double halfCell) {
  return toDb(steadyPower(samples, halfCell));
}

RecordingAnalysis analyseRecording(AudioReader& reader, int forcedChannel,
                                   const std::function<void(long)>& progress) {
  RecordingAnalysis result;
  const int channels = reader.channels();
  const auto count = static_cast<std::size_t>(channels);
  std::vector<ChannelAnalyser> analysers;
  for (int c = 0; c < channels; ++c) analysers.emplace_back(reader.rate(), reader.fullScale());
  // Sums of products, for how the channels agree.
  std::vector<double> sums(count, 0.0), products(count * count, 0.0);
  std::vector<float> block(kBlockFrames * count);
  long frames = 0;
  bool anySound = false;
  for (;;) {
    const std::size_t got = reader.read(block);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const float* frame = &block[i * count];
      for (std::size_t c = 0; c < count; ++c) {
        analysers[c].push(frame[c]);
        anySound |= frame[c] != 0.0f;
        sums[c] += frame[c];
        for (std::size_t d = c; d < count; ++d)
          products[c * count + d] += double{frame[c]} * frame[d];
      }
    }
    frames += static_cast<long>(got);
    progress(static_cast<long>(got));
  }
  for (auto& analyser : analysers) result.channels.push_back(analyser.finish());
  result.silent = !anySound;
  if (frames == 0 || !anySound) return result;

  // The strongest channel by its leaders; the noise of every channel in the leaders of each.
  result.facts.resize(count);
  std::size_t strongest = 0;
  for (std::size_t c = 0; c < count; ++c) {
    result.facts[c].leaderIntervals = result.channels[c].leaderIntervals();
    if (result.facts[c].leaderIntervals > result.facts[strongest].leaderIntervals) strongest = c;
  }
  const auto covariance = [&](std::size_t a, std::size_t b) {
    const double n = static_cast<double>(frames);
    return products[std::min(a, b) * count + std::max(a, b)] / n - sums[a] / n * sums[b] / n;
  };
  for (std::size_t c = 0; c < count; ++c) {
    const double scale = std::sqrt(covariance(c, c) * covariance(strongest, strongest));
    result.facts[c].correlation = scale > 0.0 ? covariance(c, strongest) / scale : 0.0;
  }
  const ChannelAnalysis& reference = result.channels[strongest];
  std::vector<Power> powers(count);
  for (std::size_t k = 0; k < std::min(kSnrLeaders, reference.leaders.size()); ++k) {
    const Leader& leader = reference.leaders[k];
    const auto samples = readLeader(reader, leader);
    const double halfCell = refineHalfCell(samples[strongest], leader.halfCell());
    for (std::size_t c = 0; c < count; ++c) {
      const Power p = steadyPower(samples[c], halfCell);
      powers[c].wave += p.wave;
      powers[c].rest += p.rest;
    }
  }
  for (std::size_t c = 0; c < count; ++c) result.facts[c].snrDb = toDb(powers[c]);
  result.choice = chooseChannels(result.facts, forcedChannel);

  // The leaders of the chosen reference whose intervals agree with the most common one.
  const ChannelAnalysis& chosen =
      result.channels[static_cast<std::size_t>(result.choice.reference)];
  const double common = chosen.commonInterval();
  for (const Leader& leader : chosen.leaders)
    if (std::fabs(leader.halfCell() - common) <= kHalfCellTolerance * common)
      result.leaders.push_back(leader);

  // The chosen signal's figures, from those of its channels.
  double level = 0.0, clipped = 0.0;
  for (std::size_t c = 0; c < count; ++c) {
    const double w = result.choice.weights[c];
    if (w == 0.0) continue;
    double leaderLevel = 0.0, n = 0.0;
    for (const Leader& leader : result.channels[c].leaders) {
      leaderLevel += leader.level * static_cast<double>(leader.intervals);
      n += static_cast<double>(leader.intervals);
    }
    level += std::fabs(w) * (n > 0 ? leaderLevel / n : 0.0);
    result.mean += w * result.channels[c].mean;
    result.wander += std::fabs(w) * result.channels[c].wander;
    clipped += static_cast<double>(result.channels[c].clipped);
  }
  result.level = level;
  result.clipped = clipped / static_cast<double>(frames);

  // The half cell, each leader weighed by its length; the first ones measured again in the
  // chosen signal itself, by the phase of their tone, and their noise with it.
  double halfCells = 0.0, intervals = 0.0;
  Power power;
  for (std::size_t k = 0; k < result.leaders.size(); ++k) {
    const Leader& leader = result.leaders[k];
    double halfCell = leader.halfCell();
    if (k < kSnrLeaders) {
      const auto samples = readLeader(reader, leader);
      std::vector<float> mixed(samples[0].size());
      for (std::size_t i = 0; i < mixed.size(); ++i)
        for (std::size_t c = 0; c < count; ++c)
          mixed[i] += result.choice.weights[c] * samples[c][i];
      halfCell = refineHalfCell(mixed, halfCell);
      const Power p = steadyPower(mixed, halfCell);
      power.wave += p.wave;
      power.rest += p.rest;
      power.first += p.first;
      power.third += p.third;
    }
    halfCells += halfCell * static_cast<double>(leader.intervals);
    intervals += static_cast<double>(leader.intervals);
  }
  if (intervals > 0.0) result.halfCell = halfCells / intervals;
  result.snrDb = toDb(power);
  result.thirdHarmonic = power.first > 0.0 ? std::sqrt(power.third / power.first) : 0.0;
  return result;
}

}  // namespace prep
