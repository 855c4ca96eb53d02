#include "prep/recording/recording_analysis.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "prep/common/failure.h"
#include "prep/common/in_order.h"
#include "prep/recording/leader_tone.h"

namespace prep {

namespace {

// The pieces of the pass, and the stretch that leads up to each (long enough to hold what a
// leader needs to be seen), in the means that a channel's analyser looks at.
constexpr std::int64_t kPieceMeans = 1 << 17, kLeadUpMeans = 1 << 12;
// Below this a recording holds nothing but digital silence (a step of 16 bits).
constexpr float kSilence = 1.0f / 32768.0f;
// The leaders whose tone is measured, how much of each, and how much of the data behind it.
constexpr std::size_t kMeasuredLeaders = 8;
constexpr double kLeaderSeconds = 0.75, kDataSeconds = 0.25;
constexpr double kUnsteadyHalfCells = 4.0;
// However many channels there are, no more samples of them are held at once.
constexpr double kMostExcerptSamples = 4 << 20;
// Leaders this close in their half cells are of one speed.
constexpr double kSameSpeed = 0.15;
// Within this factor of that speed a leader may be that of a file recorded on another deck.
// Beyond it, it is something else: alternating bits in the data, or the hum in a pause.
constexpr double kOtherDeck = 1.6;
// No tape has a half cell of more frames than this.
constexpr double kLongestHalfCell = 4096.0;

struct Survey {
  std::vector<ChannelAnalysis> channels;
  bool sound = false;
};

Survey surveyOf(const Recording& recording, FrameStretch own, std::int64_t leadUp) {
  const auto count = static_cast<std::size_t>(recording.channels());
  const std::size_t step = ChannelAnalyser::framesPerMean(recording.rate());
  const std::int64_t start = std::max<std::int64_t>(own.from - leadUp, 0);
  std::vector<ChannelAnalyser> analysers(count, ChannelAnalyser(recording.rate(), start));
  const auto follow = [&](std::span<const float> block, bool isOwn) {
    for (std::size_t c = 0; c < count; ++c) analysers[c].take(block, c, count, isOwn);
  };
  recording.read(
      {start, own.from}, [&](std::span<const float> block) { follow(block, false); }, step);

  Survey survey;
  std::vector<long> clipped(count);
  const float fullScale = recording.fullScale();
  const auto take = [&](std::span<const float> block) {
    follow(block, true);
    int audible = 0, full = 0;
    for (const float x : block) {
      audible |= std::fabs(x) >= kSilence;
      full |= std::fabs(x) >= fullScale;
    }
    survey.sound |= audible != 0;
    for (std::size_t c = 0; full != 0 && c < count; ++c)
      for (std::size_t i = c; i < block.size(); i += count)
        clipped[c] += block[i] >= fullScale || block[i] <= -1.0f;
  };
  recording.read(own, take, step);
  for (std::size_t c = 0; c < count; ++c)
    survey.channels.emplace_back(analysers[c].finish()).clipped = clipped[c];
  return survey;
}

// The pieces of a pass over the whole recording.
struct Pieces {
  explicit Pieces(const Recording& recording)
      : step(static_cast<std::int64_t>(ChannelAnalyser::framesPerMean(recording.rate()))),
        length(kPieceMeans * step),
        count(static_cast<std::size_t>((recording.frames() + length - 1) / length)) {}
  FrameStretch operator[](std::size_t index) const {
    const std::int64_t from = static_cast<std::int64_t>(index) * length;
    return {from, from + length};
  }
  std::int64_t leadUp() const { return kLeadUpMeans * step; }

  std::int64_t step, length;
  std::size_t count;
};

Survey surveyOf(const Recording& recording, int threads, Progress& progress) {
  const Pieces parts(recording);
  InOrder<Survey> pieces(parts.count, threads, 1 << 20, [&](std::size_t index) {
    return surveyOf(recording, parts[index], parts.leadUp());
  });
  Survey whole{std::vector<ChannelAnalysis>(static_cast<std::size_t>(recording.channels()))};
  while (const std::optional<Survey> piece = pieces.next()) {
    whole.sound |= piece->sound;
    for (std::size_t c = 0; c < whole.channels.size(); ++c)
      whole.channels[c].append(piece->channels[c]);
    progress.advance();
  }
  return whole;
}

// The DC of the chosen signal, and the extremes of its slow middle level: the signal is a
// weighed sum of the channels, and so are its sum and its middle.
struct MixLevel {
  double sum = 0.0;
  float low = 0.0f, high = 0.0f;
};

MixLevel mixLevelOf(const std::vector<ChannelAnalysis>& channels, const ChannelChoice& choice) {
  MixLevel level;
  std::vector<std::size_t> weighed;
  std::size_t length = 0;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    if (static_cast<float>(choice.weights[c]) == 0.0f) continue;
    level.sum += static_cast<float>(choice.weights[c]) * channels[c].sum;
    length =
        weighed.empty() ? channels[c].middles.size() : std::min(length, channels[c].middles.size());
    weighed.push_back(c);
  }
  // The mixed middle a point at a time, the channels in their order.
  for (std::size_t n = 0; n < length; ++n) {
    float middle = 0.0f;
    for (const std::size_t c : weighed)
      middle += static_cast<float>(choice.weights[c]) * channels[c].middles[n];
    level.low = n == 0 ? middle : std::min(level.low, middle);
    level.high = n == 0 ? middle : std::max(level.high, middle);
  }
  return level;
}

bool sameSpeed(const Leader& leader, double halfCell) {
  return std::fabs(leader.halfCell() - halfCell) <= kSameSpeed * halfCell;
}

bool anyBeforeData(const std::vector<Leader>& leaders) {
  return std::any_of(leaders.begin(), leaders.end(), [](const Leader& l) { return l.beforeData; });
}

// The half cell that most of the leaders' intervals have; 0 without a leader.
double commonHalfCell(std::vector<Leader> leaders) {
  std::erase_if(leaders, [](const Leader& l) { return l.halfCell() > kLongestHalfCell; });
  // A test tone, or the hum in a pause, may last longer than all the leaders.
  if (anyBeforeData(leaders)) std::erase_if(leaders, [](const Leader& l) { return !l.beforeData; });
  std::sort(leaders.begin(), leaders.end(),
            [](const Leader& a, const Leader& b) { return a.halfCell() < b.halfCell(); });
  double common = 0.0;
  long most = 0, near = 0;
  auto from = leaders.begin(), to = from;
  for (const Leader& leader : leaders) {
    for (; to != leaders.end() && to->halfCell() <= (1.0 + kSameSpeed) * leader.halfCell(); ++to)
      near += to->intervals;
    for (; !sameSpeed(*from, leader.halfCell()); ++from) near -= from->intervals;
    if (near > most) most = near, common = leader.halfCell();
  }
  return common;
}

// The leaders that may be a file's.
std::vector<Leader> tapeLeaders(std::vector<Leader> leaders, double halfCell) {
  std::erase_if(leaders, [&](const Leader& l) {
    return l.halfCell() > kOtherDeck * halfCell || kOtherDeck * l.halfCell() < halfCell;
  });
  return leaders;
}

// Where the measured end of a leader begins: its first half cells stay out, since its first
// interval may have begun in the noise before it.
double measuredFrom(const Leader& leader, double second) {
  return std::max(leader.first + kUnsteadyHalfCells * leader.halfCell(),
                  leader.last - kLeaderSeconds * second);
}

// The end of a leader and the start of the data behind it, channel by channel.
struct Excerpt {
  Excerpt(const Recording& recording, const Leader& leader)
      : channels(static_cast<std::size_t>(recording.channels())) {
    const double second = std::min(recording.rate(), kMostExcerptSamples / recording.channels());
    const double first = measuredFrom(leader, second);
    const FrameStretch frames{static_cast<std::int64_t>(first),
                              static_cast<std::int64_t>(leader.last + kDataSeconds * second)};
    for (std::vector<float>& channel : channels)
      channel.reserve(static_cast<std::size_t>(frames.length()));
    recording.read(frames, [&](std::span<const float> block) {
      for (std::size_t i = 0; i < block.size();)
        for (std::vector<float>& channel : channels) channel.push_back(block[i++]);
    });
    inLeader = std::min(static_cast<std::size_t>(leader.last - first), channels[0].size());
  }
  std::span<const float> leader(std::size_t c) const { return {channels[c].data(), inLeader}; }

  std::vector<std::vector<float>> channels;
  std::size_t inLeader;
};

double covariance(const std::vector<float>& a, const std::vector<float>& b) {
  double sumA = 0.0, sumB = 0.0, products = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sumA += a[i];
    sumB += b[i];
    products += double{a[i]} * b[i];
  }
  return a.empty() ? 0.0 : products - sumA * sumB / static_cast<double>(a.size());
}

// Each channel against the one with the most leader, where that one has its first leaders.
std::vector<ChannelFacts> factsOf(const Recording& recording,
                                  const std::vector<ChannelAnalysis>& channels) {
  const std::size_t count = channels.size();
  std::vector<ChannelFacts> facts(count);
  std::size_t strongest = 0;
  const bool data = std::any_of(channels.begin(), channels.end(),
                                [](const ChannelAnalysis& c) { return anyBeforeData(c.leaders); });
  for (std::size_t c = 0; c < count; ++c) {
    for (const Leader& leader : channels[c].leaders)
      if (leader.beforeData || !data) facts[c].leaderIntervals += leader.intervals;
    if (facts[c].leaderIntervals > facts[strongest].leaderIntervals) strongest = c;
  }
  std::vector<Leader> leaders = channels[strongest].leaders;
  leaders = tapeLeaders(leaders, commonHalfCell(leaders));
  leaders.resize(count > 1 ? std::min(leaders.size(), kMeasuredLeaders) : 0);

  std::vector<TonePower> tones(count);
  std::vector<double> own(count), shared(count);
  for (const Leader& leader : leaders) {
    const Excerpt excerpt(recording, leader);
    for (std::size_t c = 0; c < count; ++c) {
      tones[c].add(excerpt.leader(c), leader.halfCell());
      own[c] += covariance(excerpt.channels[c], excerpt.channels[c]);
      shared[c] += covariance(excerpt.channels[c], excerpt.channels[strongest]);
    }
  }
  for (std::size_t c = 0; c < count; ++c) {
    facts[c].snrDb = tones[c].snrDb();
    const double scale = own[c] * own[strongest];
    facts[c].correlation = scale > 0.0 ? shared[c] / std::sqrt(scale) : 0.0;
  }
  return facts;
}

// The chosen signal's level and clipping, from those of its channels; its DC, and its
// wander against its level.
void measureLevels(const std::vector<ChannelAnalysis>& channels, const MixLevel& mixed,
                   double frames, double halfCell, RecordingAnalysis& a) {
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const double weight = a.choice.weights[c];
    if (weight == 0.0) continue;
    double level = 0.0, intervals = 0.0;
    for (const Leader& leader : tapeLeaders(channels[c].leaders, halfCell)) {
      level += leader.level * static_cast<double>(leader.intervals);
      intervals += static_cast<double>(leader.intervals);
    }
    if (intervals > 0.0) a.level += std::fabs(weight) * level / intervals;
    a.clipped += std::fabs(weight) * static_cast<double>(channels[c].clipped) / frames;
  }
  a.mean = mixed.sum / frames;
  if (mixed.high > mixed.low && a.level > 0.0) a.wander = 0.5 * (mixed.high - mixed.low) / a.level;
}

// The end of a leader in the chosen signal.
std::vector<float> mixedLeader(const Recording& recording, const Leader& leader,
                               const ChannelChoice& choice) {
  const FrameStretch frames{static_cast<std::int64_t>(measuredFrom(leader, recording.rate())),
                            static_cast<std::int64_t>(leader.last)};
  std::vector<float> mixed;
  mixed.reserve(static_cast<std::size_t>(std::max<std::int64_t>(frames.length(), 0)));
  recording.read(frames, [&](std::span<const float> block) { mix(block, choice, 0.0f, mixed); });
  return mixed;
}

// The half cell, each leader of the common speed weighed by its length; the first ones
// measured again in the chosen signal itself, by the phase of their tone, and their noise.
void measureTone(const Recording& recording, double common, RecordingAnalysis& a) {
  double halfCells = 0.0, intervals = 0.0;
  TonePower tone;
  std::size_t measured = 0;
  for (const Leader& leader : a.leaders) {
    if (!sameSpeed(leader, common)) continue;
    double halfCell = leader.halfCell();
    if (measured++ < kMeasuredLeaders) {
      const std::vector<float> mixed = mixedLeader(recording, leader, a.choice);
      halfCell = refineHalfCell(mixed, halfCell);
      tone.add(mixed, halfCell);
    }
    halfCells += halfCell * static_cast<double>(leader.intervals);
    intervals += static_cast<double>(leader.intervals);
  }
  a.halfCell = halfCells / intervals;
  a.snrDb = tone.snrDb();
  a.fullBandSnrDb = tone.fullBandSnrDb();
  a.thirdHarmonic = tone.thirdHarmonic();
}

}  // namespace

RecordingAnalysis analyseRecording(const Recording& recording, int forcedChannel, int threads,
                                   Progress& progress) {
  if (forcedChannel >= recording.channels())
    throw Failure(recording.name(), "has no channel " + std::to_string(forcedChannel + 1) +
                                        " (it has " + std::to_string(recording.channels()) + ")");
  progress.startPass("analysing", Pieces(recording).count);
  const Survey survey = surveyOf(recording, threads, progress);
  if (!survey.sound) throw Failure(recording.name(), "the recording is silent");

  RecordingAnalysis a;
  a.facts = factsOf(recording, survey.channels);
  a.choice = chooseChannels(a.facts, forcedChannel);
  const auto& leaders = survey.channels[static_cast<std::size_t>(a.choice.reference)].leaders;
  const double common = commonHalfCell(leaders);
  a.leaders = tapeLeaders(leaders, common);
  if (a.leaders.empty())
    throw Failure(recording.name(),
                  "no leader found: nowhere does the tape repeat one bit long enough (" +
                      std::to_string(kLeaderBits) + " equal bits) to carry a file");
  for (int c = 0; c < recording.channels(); ++c)
    if (forcedChannel < 0 || c == forcedChannel)
      for (const Leader& leader : survey.channels[static_cast<std::size_t>(c)].leaders)
        if (leader.beforeData) a.dataStarts.push_back(leader.last);
  const MixLevel mixed = mixLevelOf(survey.channels, a.choice);
  measureLevels(survey.channels, mixed, static_cast<double>(recording.frames()), common, a);
  measureTone(recording, common, a);
  return a;
}

}  // namespace prep
