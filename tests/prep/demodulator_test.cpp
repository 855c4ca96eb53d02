// The demodulator's rules one by one, on a signal in which every bit has the size and the place
// that the test gives it; and the demodulator as tapeprep runs it, on a tape that tapegen records.
#include "prep/demodulator/demodulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>

#include "prep/demodulator/bit_clock.h"
#include "prep/demodulator/splice_watch.h"
#include "prep/findings/advice.h"
#include "prep/recording/recording_analysis.h"
#include "prep/tapeprep_test.h"
#include "prep/wave/pipeline.h"
#include "prep/wave/setting.h"

namespace {

using namespace prep;
using std::numbers::pi;

// The hiss in the leaders and pauses, and what the equaliser leaves of it; the data has none.
constexpr double kHiss = 0.02, kNoise = 0.0135;

struct Signal {
  Signal& bit(bool one, double size = 1.0) {
    samples.resize(static_cast<std::size_t>(at) + 48);
    for (int i = -23; i <= 24; ++i) {
      const double x = i - part;
      if (std::fabs(x) < 24)
        samples[static_cast<std::size_t>(at + i)] += static_cast<float>(
            (one ? size : -size) * std::cos(pi * x / 48) * std::cos(pi * x / 16 + turn));
    }
    part += cell;
    at += static_cast<long>(std::floor(part));
    part -= std::floor(part);
    return *this;
  }
  Signal& byte(int value, double size = 1.0, int bits = 8) {
    for (int i = 0; i < bits; ++i) bit((value >> (7 - i) & 1) != 0, size);
    return *this;
  }
  Signal& zeros(int bytes) {
    while (bytes-- > 0) byte(0);
    return *this;
  }
  Signal& data(int bytes) {
    while (bytes-- > 0) byte(static_cast<int>(random() % 256));
    return *this;
  }
  Signal& sizes(std::vector<double> each) {
    for (const double size : each) bit(random() % 2 != 0, size);
    return *this;
  }
  // The bits from here on come so many cells later: samples lost or played twice.
  Signal& skip(double cells) {
    part += cells * cell;
    at += static_cast<long>(std::floor(part));
    part -= std::floor(part);
    return *this;
  }
  Signal& hiss(long from) {
    for (long i = from; i < at - 24; ++i)
      samples[i] += static_cast<float>(kHiss * std::sqrt(12.0) * (random() / 4294967296.0 - 0.5));
    return *this;
  }
  Signal& pause(long bits) {
    const long from = at;
    samples.resize(static_cast<std::size_t>(at += 24 * bits));
    return hiss(from);
  }
  Signal& leader(long bits = 256) {
    const long from = at;
    for (long i = 0; i < bits; ++i) bit(false);
    leaders.push_back({1.0 * from, at - 24.0, 2 * bits - 2, 1.0, 12.0});
    return hiss(from);
  }
  Signal& file() { return leader().byte(kind.sync); }
  // A tone over the samples from `from` on.
  Signal& tone(long from, long count, double period, double size) {
    for (long i = 0; i < count; ++i)
      samples[from + i] += static_cast<float>(size * std::cos(2 * pi * i / period));
    return *this;
  }

  SignalWindow window(bool silenceBehind = true) {
    if (silenceBehind) pause(1000);
    return SignalWindow([this, given = false](std::vector<float>& to) mutable {
      if (!given) to.insert(to.end(), samples.begin(), samples.end());
      return !std::exchange(given, true);
    });
  }
  // Each file: its size and its doubts; a "?" for each stretch in no file. The watch for
  // splices follows the demodulator on a thread of its own with more than one.
  std::string read(int threads = 1) {
    SignalWindow signal = window();
    const Demodulation found = demodulate(signal, std::ssize(samples), leaders, kind, {}, threads);
    std::string text;
    for (const Reading& file : found.files) {
      text.append(text.empty() ? "" : " | ").append(std::to_string(file.size()));
      for (const Flaw& flaw : file.flaws)
        text.append(" ")
            .append(textOf(flaw.doubt).key)
            .append("@")
            .append(std::to_string(flaw.first));
    }
    return text + std::string(found.unread.size(), '?');
  }

  // How each file ended.
  std::string endings(bool silenceBehind = true) {
    SignalWindow signal = window(silenceBehind);
    const Demodulation found = demodulate(signal, std::ssize(samples), leaders, kind);
    static constexpr const char* kEndings[] = {"plain", "fade", "gap", "next leader",
                                               "recording ends"};
    std::string text;
    for (const Reading& file : found.files)
      text.append(text.empty() ? "" : " | ").append(kEndings[static_cast<int>(file.ending)]);
    return text;
  }

  std::vector<float> samples;
  std::vector<PreparedLeader> leaders;  // the signal is the prepared one
  TapeKind kind;
  long at = 2400;
  double cell = 24, part = 0;  // samples to the next bit's middle, which lies `part` behind `at`
  double turn = 0.0;
  // The fixed seed makes bits and hiss the same on every run. Both draw from this one generator,
  // so more hiss also changes the data behind it.
  std::mt19937 random{7};
};

TEST(Demodulator, DoubtsWhatItMustAndNothingElse) {
  // Into a dropout of this depth and out of it again, gently, in three bytes.
  const auto dip = [](double size) {
    std::vector<double> sizes{0.7, 0.4, 0.2, 0.12, 0.08, 0.06, 0.05, 0.05, 0.04, size, size, size};
    for (std::size_t i = sizes.size(); i-- > 0;) sizes.push_back(sizes[i]);
    return sizes;
  };
  const struct {
    const char* name;
    std::function<void(Signal&)> make;
    std::string read;
  } cases[] = {
      {"faint, but safe", [&](Signal& s) { s.file().data(20).sizes(dip(3 * kNoise)).data(20); },
       "43"},
      {"by narrow odds", [&](Signal& s) { s.file().data(20).sizes(dip(1.4 * kNoise)).data(20); },
       "43 weak@21"},
      {"a notch",
       [](Signal& s) {
         s.file().data(20).sizes({1, 1, 1, 0.25, 1, 1, 1, 1}).data(20);
       },
       "41 weak@20"},
      {"what a loud neighbour may have spilt",
       [](Signal& s) {
         s.file()
             .data(20)
             .sizes({1, 1, 1, 0.035, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2, 0.4, 0.7, 1, 1, 1})
             .data(20);
       },
       "42 weak@20"},
      {"a click that the equaliser is deaf to",
       [](Signal& s) {
         const long from = s.file().data(20).zeros(3).at - 24 * 14;
         for (long i = 0; i < 96; ++i)
           s.samples[from + i] +=
               static_cast<float>(1.1 * std::pow(std::sin(pi * i / 96), 2) * std::cos(pi * i / 3));
         s.data(20);
       },
       "43 weak@21"},
      {"a dropout under hum",
       [&](Signal& s) {
         s.file()
             .data(100)
             .sizes(std::vector(16, 0.12))
             .data(20)
             .pause(1000)
             .tone(0, s.at, 110, 0.3);
       },
       "122"},
      {"a faint tone in a dropout drags the clock a cell on",
       [](Signal& s) {
         const long from = s.file().data(20).at;
         s.sizes(std::vector(40, 0.0)).data(20).tone(from, 960, 24 * 40 / 41.0, 4.5 * kNoise);
       },
       "45 weak@19 weak@23"},
      {"the clock's phase steps at once, where samples were lost",
       [](Signal& s) { s.file().data(50).skip(0.2).data(20); }, "70 clock_lost@49 clock_lost@49"},
      {"and in a dip that the clock steers through",
       [](Signal& s) {
         s.file().data(50).sizes(std::vector(8, 0.3)).skip(0.2).sizes(std::vector(8, 0.3)).data(20);
       },
       "72 clock_lost@49"},
      {"single bytes among zeros do not jolt the clock",
       [](Signal& s) {
         s.file();
         for (int i = 0; i < 40; ++i) s.zeros(12).data(2);
       },
       "560"},

      // The start.
      {"the leader's speed is another than the analysis saw",
       [](Signal& s) { s.leader(66).byte(0xE6).data(20).leaders[0].lastHalfCell *= 0.9; }, "20"},
      {"too short a leader", [](Signal& s) { s.leader(52).byte(0xE6).data(20); }, "?"},
      {"a sync byte of few ones, and again in the data",
       [](Signal& s) { s.kind.sync = 0x81, s.file().zeros(20).byte(0x81).data(20); }, "41"},
      {"a tone, a moment of noise, another tone",
       [](Signal& s) {
         s.leader().pause(12);
         for (int i = 0; i < 20; ++i) s.byte(0x55);
       },
       ""},

      // The end.
      {"it fades to where more might not be heard",
       [](Signal& s) {
         s.file().data(20).sizes({0.7, 0.4, 0.2, 0.1, 0.06, 0.05, 0.05, 0.05});
       },
       "21 open_end@20"},
      {"a bit is missing", [](Signal& s) { s.file().data(20).byte(0xFF, 1.0, 7); },
       "21 miscounted@0 weak@20 open_end@20"},
      {"a bit too many, as loud as the tape",
       [](Signal& s) { s.file().data(20).byte(0x80, 1.0, 1); }, "20 miscounted@0 open_end@20"},
      {"data without a leader, much later",
       [](Signal& s) { s.file().data(20).pause(5000).data(20); }, "20 open_end@20?"},
      {"a short pause behind data", [](Signal& s) { s.file().data(20).pause(200).file().data(9); },
       "20 | 9"},
      {"a far louder file recorded over its end",
       [](Signal& s) {
         const long from = s.at;
         for (long i = 0; i < 256; ++i) s.bit(false, 0.05);
         s.leaders.push_back({1.0 * from, s.at - 24.0, 2 * 256 - 2, 0.05, 12.0});
         s.byte(0xE6, 0.05);
         for (int i = 0; i < 20; ++i) s.byte(static_cast<int>(s.random() % 256), 0.05);
         s.file().data(9);
       },
       "20 open_end@20 | 9"},
      {"the sync byte lost in a dropout, and zeros and a sync byte in the data",
       [](Signal& s) { s.leader().byte(0xE6, 0.0).zeros(30).byte(0xE6).data(165); },
       "165 weak_sync@0"},
      {"a short pause behind zeros",
       [](Signal& s) { s.file().data(20).zeros(10).pause(200).file().data(9); },
       "30 open_end@30 | 9 open_start@0"},
  };
  for (const auto& c : cases) {
    Signal signal;
    c.make(signal);
    EXPECT_EQ(signal.read(), c.read) << c.name;
    EXPECT_EQ(signal.read(2), c.read) << c.name << ", watched beside";
  }
}

// The clock came through a dip and read its cells again, the last one far from where it had
// read it: whether the cells across the dip add up is told by the cells as the clock read them.
TEST(SpliceWatch, JudgesABridgeByTheCellsAsTheClockReadThem) {
  constexpr double kPeriod = 24.0;
  const auto evenly = [](std::size_t bit) {
    WatchedCell cell;
    cell.time = kPeriod * static_cast<double>(bit);
    cell.middle = bit % 3 == 0 ? -1.0f : 1.0f;
    return cell;
  };
  constexpr std::size_t kRead = track::kAhead, kDipCells = 10;
  constexpr std::size_t kFirst = kRead + 1 - kDipCells - track::kEdge;
  constexpr std::size_t kEnd = kRead + 1 - track::kAnchor;
  for (const double off : {0.0, 7.0}) {
    SpliceWatch watch(0.01f);
    for (std::size_t bit = 0; bit < kRead; ++bit) watch.read(evenly(bit));
    SpliceWatch::Log log;
    for (std::size_t bit = kFirst; bit <= kRead; ++bit) log.cells.push_back(evenly(bit));
    log.cells.back().time += 7.0 * kPeriod;  // read again
    WatchedCell read = evenly(kRead);
    read.time += off * kPeriod;
    log.steps.push({log.cells.back(), kPeriod, 1.0f, false, false});
    log.bridges.push_back({0, kFirst, kEnd, kRead, read, double{kEnd - kFirst + track::kAnchor},
                           kPeriod, kDipCells, 0, true, 0});
    watch.take(log);
    EXPECT_EQ(watch.slips(),
              off == 0.0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{kFirst})
        << off;
  }
}

TEST(Demodulator, SaysHowEachFileEnded) {
  const struct {
    const char* name;
    std::function<void(Signal&)> make;
    bool silenceBehind;
    std::string endings;
  } cases[] = {
      {"its bits stop, the signal with them", [](Signal& s) { s.file().data(20); }, true, "plain"},
      {"it fades",
       [](Signal& s) {
         s.file().data(20).sizes({0.7, 0.4, 0.2, 0.1, 0.06, 0.05, 0.05, 0.05});
       },
       true, "fade"},
      {"a pause, and another file", [](Signal& s) { s.file().data(20).pause(200).file().data(9); },
       true, "gap | plain"},
      {"another leader at once", [](Signal& s) { s.file().data(20).pause(20).file().data(9); },
       true, "next leader | plain"},
      {"the recording stops", [](Signal& s) { s.file().data(20).data(1); }, false,
       "recording ends"},
  };
  for (const auto& c : cases) {
    Signal signal;
    c.make(signal);
    EXPECT_EQ(signal.endings(c.silenceBehind), c.endings) << c.name;
  }
}

// Flutter of 5 % hurries the tape for a moment, and a dropout comes. The clock coasts through it
// at the tape's steady speed, not at the moment's, and finds the bits behind it where they are.
TEST(BitClock, CoastsAtTheSteadySpeedAndNotAtAMomentsFlutter) {
  Signal s;
  s.file().data(100);
  for (int bit = 0; bit < 50; ++bit) {
    s.cell = 24 * (1 - 0.05 * std::sin(2 * pi * bit / 40));
    s.bit(s.random() % 2 != 0);
  }
  s.cell = 24;
  const long first = s.at;  // the middle of the first bit in the dropout
  const long cells = 90;
  s.sizes(std::vector(cells, 0.0));
  const long behind = s.at;  // the middle of the first bit behind it
  s.data(4);
  SignalWindow signal = s.window();
  BitClock clock = acquire(signal, s.leaders[0], s.kind).clock;
  while (clock.time() < first - 0.5 * s.cell) clock.next();
  for (long bit = 0; bit < cells; ++bit) clock.next();
  EXPECT_NEAR(clock.time(), behind, 0.2 * s.cell);
}

// A faint tone in a blind dropout drags the clock a cell on, or holds it a cell back: the tape's
// speed counts the cells across it, and the bytes behind it are the tape's.
TEST(Demodulator, RecountsTheCellsAcrossABlindDropout) {
  for (const double tone : {40 / 41.0, 40 / 39.0}) {
    Signal s;
    std::vector<std::uint8_t> behind(20);
    const long from = s.file().data(20).at;
    s.sizes(std::vector(40, 0.0)).tone(from, 960, 24 * tone, 4.5 * kNoise);
    for (std::uint8_t& byte : behind) s.byte(byte = static_cast<std::uint8_t>(s.random()));
    SignalWindow signal = s.window();
    const Demodulation found = demodulate(signal, std::ssize(s.samples), s.leaders, s.kind);
    ASSERT_EQ(found.files.size(), 1u) << tone;
    const std::vector<std::uint8_t>& bytes = found.files[0].bytes;
    ASSERT_EQ(bytes.size(), 45u) << tone;
    EXPECT_TRUE(std::equal(behind.begin(), behind.end(), bytes.end() - 20)) << tone;
  }
}

TEST(Demodulator, LearnsFromTheDataHoweverFarBehindTheLeaderItBegins) {
  // Turning the wave by pi changes the sign of every pulse, so a zero then looks exactly like an
  // unturned one.
  for (const double turn : {0.7, 0.7 + pi}) {
    Signal s;
    s.turn = turn;
    // The leader ends near sample 8544 and has its own hiss; starting at 9000 gives hiss to the
    // 3200 zero bits without doubling the leader's.
    SignalWindow signal = s.leader().zeros(400).hiss(9000).data(50).window();
    EXPECT_EQ(acquire(signal, s.leaders[0], {}).inverted, turn > pi);
  }
}

// The demodulator as tapeprep runs it, on a recording that tapegen makes.
class DemodulatorOnTape : public preptest::TapeprepTest {
 protected:
  Demodulation demodulated() {
    prep::Recording recording(path("tape.wav"));
    recording.load();
    Progress none;
    const RecordingAnalysis analysis = analyseRecording(recording, -1, 0, none);
    const Pipeline pipeline(recording, analysis, {});
    const std::vector<float> heard =
        pipeline.make({0, pipeline.length()}, {&kRegenerated, 1}).heard;
    SignalWindow signal([&, given = false](std::vector<float>& to) mutable {
      if (!given) to.insert(to.end(), heard.begin(), heard.end());
      return !std::exchange(given, true);
    });
    return demodulate(signal, pipeline.length(), pipeline.leaders(), {});
  }
};

TEST_F(DemodulatorOnTape, ReadsAShortFileWithAnotherCloseBehindItTheWayUpItIsRecorded) {
  // The filter's turn, and so the polarity, is learnt from the bits behind the leader: a file
  // this short has few, and the next one follows a gap of 0.4 s, through which the clock
  // coasts on nothing.
  const struct {
    unsigned seed;
    std::size_t bytes;
    bool inverted;
  } cases[] = {{10, 5, false}, {18, 19, false}, {3, 12, true}, {2, 19, true}};
  for (const auto& c : cases) {
    tapegen::Recording recording = preptest::at(22050);
    recording.gap = 0.4;
    recording.inverted = c.inverted;
    const std::vector<preptest::Bytes> files = {preptest::payload(c.bytes, c.seed),
                                                preptest::payload(37, c.seed + 100)};
    record(files, recording, tapegen::Encoding::Unsigned8);
    const Demodulation found = demodulated();
    ASSERT_EQ(found.files.size(), files.size()) << c.seed;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Reading& file = found.files[i];
      EXPECT_EQ(file.inverted, c.inverted) << c.seed << " file " << i;
      ASSERT_GE(file.bytes.size(), files[i].size()) << c.seed << " file " << i;
      EXPECT_EQ(preptest::Bytes(file.bytes.end() - std::ssize(files[i]), file.bytes.end()),
                files[i])
          << c.seed << " file " << i;
    }
  }
}

}  // namespace
