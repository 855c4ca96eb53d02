#include "tools/recording.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "tools/tape_wave.h"

namespace tapegen {

namespace {

// What one channel of the sound card receives.
struct ChannelPlan {
  bool tape;    // the tape, or else only the card's hiss and hum
  bool silent;  // nothing at all
  double gain = 1;
  std::size_t delay = 0;
  bool leftHiss = false;  // the left channel's hiss, at this channel's gain, instead of its own
};

std::vector<ChannelPlan> plansOf(const Channels& channels) {
  const ChannelPlan tape{true, false};
  const ChannelPlan other{false, channels.other == OtherChannel::Silent};
  switch (channels.layout) {
    case Layout::Mono:
      return {tape};
    case Layout::Left:
      return {tape, other};
    case Layout::Right:
      return {other, tape};
    case Layout::Both:
      break;
  }
  const double gain = std::pow(10.0, channels.rightGain / 20);
  return {tape,
          {true, false, channels.rightInverted ? -gain : gain,
           static_cast<std::size_t>(std::max(channels.rightDelay, 0)), channels.sharedHiss}};
}

TapeLayout layoutOf(const Recording& recording, const Play& play) {
  const double rate = recording.rate;
  return {play.leadIn * rate, recording.gap * rate, recording.leadOut * rate};
}

}  // namespace

// From the computer's wave to the sound card's channels, each stage keeping its state from
// one block to the next.
struct Recorder::Chain {
  Chain(const std::vector<std::vector<std::uint8_t>>& files, const Recording& r)
      : recording(r),
        plans(plansOf(r.channels)),
        play(playOf(r.tape.seed, r.leadIn, r.take)),
        wave(files, r.tape, layoutOf(r, play)),
        speed(r.wow, r.flutter, r.rate, play.seed, play.pace),
        deck(r.response, r.rate),
        gain(r.gainControl, r.rate),
        hum(r.hum, r.rate, play.seed),
        bitSamples(files.size()) {
    for (std::size_t file = 0; file < files.size(); ++file)
      for (const double time : wave.bitTimes()[file])
        bitSamples[file].push_back(
            static_cast<std::int32_t>(std::lround(speed.recordingTime(time))));
    if (r.printThrough.present()) echoes.emplace(wave, r.printThrough, r.rate);
    // A tape without speed or a recording without rate has no sound.
    if (r.tape.halfCell > 0 && r.rate > 0)
      frames = static_cast<std::size_t>(std::max(
          std::floor(speed.recordingTime(wave.end() + (echoes ? echoes->reach() : 0.0))), 0.0));
    const auto length = static_cast<double>(frames);
    dropouts = tapeDropouts(r.dropouts, length, r.rate, r.tape.seed, r.wow, r.flutter, r.leadIn,
                            play, speed);
    contacts = contactDropouts(r.contactDropouts, length, r.rate, play);
    const Hiss hiss{r.tape.noise, r.pinkNoise, r.brownNoise};
    for (std::size_t c = 0; c < plans.size(); ++c) {
      channelHiss.emplace_back(hiss, r.rate, play.seed,
                               plans[c].leftHiss ? 0 : static_cast<int>(c));
      longestDelay = std::max(longestDelay, plans[c].delay);
    }
    head.assign(longestDelay, 0.0);  // the tape before the recording began: silence
    tapeBefore = speed.tapeTime(-0.5);
  }

  // The tape as the head reads it for the next `count` frames, from -1 to +1 on a healthy
  // tape, behind the last `longestDelay` of the frames before.
  void readHead(std::size_t count) {
    head.erase(head.begin(), head.end() - static_cast<std::ptrdiff_t>(longestDelay));
    const Tape& tape = recording.tape;
    for (std::size_t i = 0; i < count; ++i) {
      const auto n = static_cast<double>(position + i);
      if (!tape.square()) {
        const double t = speed.tapeTime(n);
        head.push_back(wave.smooth(t) + (echoes ? echoes->smooth(t) : 0.0));
      } else {
        // A square wave sampled as the mean over each sample's span, so that an edge
        // between two samples is kept where it lies.
        const double tapeAfter = speed.tapeTime(n + 0.5);
        head.push_back(wave.edges(tapeBefore, tapeAfter) +
                       (echoes ? echoes->edges(tapeBefore, tapeAfter) : 0.0));
        tapeBefore = tapeAfter;
      }
    }
    double* fresh = head.data() + longestDelay;
    applyDropouts(fresh, count, position, dropouts, recording.dropouts, recording.rate);
    applyDropouts(fresh, count, position, contacts, recording.contactDropouts, recording.rate);
    for (std::size_t i = 0; i < count; ++i) {
      fresh[i] = deck(fresh[i]);
      if (gain.present()) fresh[i] = gain(fresh[i]);
    }
  }

  // The sound card's sample of channel `c` at frame `position + i`.
  double cardSample(std::size_t c, std::size_t i) {
    const ChannelPlan& plan = plans[c];
    if (plan.silent) return 0;
    const Tape& tape = recording.tape;
    const std::size_t n = position + i;
    double value = 0;
    if (plan.tape) value = tape.amplitude * plan.gain * head[longestDelay + i - plan.delay];
    value += hum.at(static_cast<double>(n));
    value += channelHiss[c].next() * (plan.leftHiss ? plan.gain : 1.0);
    if (recording.inverted) value = -value;
    value += recording.dcOffset;
    if (tape.drift != 0.0 && tape.driftPeriod > 0.0) {
      const double t = static_cast<double>(n) + tape.halfCell / 2;
      value += tape.drift * std::sin(2.0 * std::numbers::pi * t / tape.driftPeriod);
    }
    if (tape.clip > 0.0) value = std::clamp(value, -tape.clip, tape.clip);
    return value;
  }

  // The next `count` frames as the card makes them, appended to `samples`.
  void make(std::size_t count, std::vector<double>& samples) {
    readHead(count);
    // Channel by channel, so that each channel's hiss is drawn in the order of its frames.
    const std::size_t channels = plans.size(), first = samples.size();
    samples.resize(first + count * channels);
    for (std::size_t c = 0; c < channels; ++c)
      for (std::size_t i = 0; i < count; ++i) samples[first + i * channels + c] = cardSample(c, i);
    position += count;
  }

  const Recording recording;
  const std::vector<ChannelPlan> plans;
  const Play play;
  TapeWave wave;
  std::optional<PrintThroughEchoes> echoes;
  const TapeSpeed speed;
  DeckFilter deck;
  AutomaticGain gain;
  const HumSource hum;
  std::vector<HissSource> channelHiss;
  std::vector<std::vector<std::int32_t>> bitSamples;
  std::vector<Dropout> dropouts, contacts;
  std::vector<Dropout> all;  // both, in order, where the recording has them
  std::size_t frames = 0, position = 0, longestDelay = 0;
  std::vector<double> head;
  double tapeBefore = 0;  // the tape time half a sample before the next frame
};

struct Recorder::Spliced {
  Spliced(Chain& chain, const Splices& splices, double rate)
      : frames(splicePlan(splices, chain.frames, rate), chain.plans.size(),
               [&chain](std::size_t count, std::vector<double>& samples) {
                 chain.make(count, samples);
               }) {
    for (std::vector<std::int32_t>& bits : chain.bitSamples)
      for (std::int32_t& at : bits)
        at = static_cast<std::int32_t>(frames.placeOf(static_cast<std::size_t>(std::max(at, 0))));
    chain.all = chain.dropouts;
    chain.all.insert(chain.all.end(), chain.contacts.begin(), chain.contacts.end());
    std::stable_sort(chain.all.begin(), chain.all.end(),
                     [](const Dropout& a, const Dropout& b) { return a.start < b.start; });
    for (Dropout& dropout : chain.all) {
      const double whole = std::floor(std::max(dropout.start, 0.0));
      dropout.start = static_cast<double>(frames.placeOf(static_cast<std::size_t>(whole))) +
                      (dropout.start - whole);
    }
  }
  SplicedFrames frames;
};

Recorder::Recorder(const std::vector<std::vector<std::uint8_t>>& files, const Recording& recording)
    : chain_(std::make_unique<Chain>(files, recording)),
      spliced_(std::make_unique<Spliced>(*chain_, recording.splices, recording.rate)) {}

Recorder::~Recorder() = default;

int Recorder::channels() const { return static_cast<int>(chain_->plans.size()); }
std::size_t Recorder::frames() const { return spliced_->frames.frames(); }
const std::vector<std::vector<std::int32_t>>& Recorder::bitSamples() const {
  return chain_->bitSamples;
}
const std::vector<Dropout>& Recorder::dropouts() const { return chain_->all; }

std::size_t Recorder::next(std::size_t count, std::vector<double>& samples) {
  return spliced_->frames.next(count, samples);
}

Sound record(const std::vector<std::vector<std::uint8_t>>& files, const Recording& recording) {
  Sound sound;
  sound.rate = recording.rate;
  sound.channels = static_cast<int>(plansOf(recording.channels).size());
  Recorder recorder(files, recording);
  sound.samples.reserve(recorder.frames() * static_cast<std::size_t>(sound.channels));
  while (recorder.next(1 << 16, sound.samples) > 0) {
  }
  sound.bitSamples = recorder.bitSamples();
  sound.dropouts = recorder.dropouts();
  return sound;
}

}  // namespace tapegen
