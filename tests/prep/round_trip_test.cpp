// The whole chain, as a user meets it: a tape recorded as a sound card records it, with the
// effects of real recordings, prepared by tapeprep, decoded by tarn, byte for byte.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/program_test.h"
#include "tools/recording.h"
#include "tools/sample_format.h"
#include "tools/sound_file.h"
#include "tools/tape_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tapegen::Encoding;
using tapegen::Recording;

Bytes payload(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

class RoundTrip : public ProgramTest {
 protected:
  // Records the files on one tape into `name`.
  void record(const std::vector<Bytes>& files, const Recording& recording, Encoding encoding,
              const std::string& name = "tape.wav") {
    std::vector<std::vector<std::uint8_t>> bits;
    for (const Bytes& file : files) bits.push_back(tapegen::frameBits(tapegen::makeFrame(file, 4)));
    writeFile(name, tapegen::soundFile(tapegen::record(bits, recording), encoding));
  }

  BatchResult tapeprep(std::vector<std::string> words) {
    return runBatchOf(TAPEPREP_BINARY, words, dir, std::chrono::seconds(60));
  }

  // What tarn decodes from the recording, in binary mode, from BEG (its own start when 0).
  Bytes decode(const std::string& name, std::int32_t begin = 0) {
    std::vector<std::string> words{"IN=" + path(name), "OUT=" + path("out.bin"),
                                   "BINARY=1",         "NOMUSIC=1",
                                   "NOSOUND=1",        "PRINT=0"};
    if (begin > 0) words.push_back("BEG=" + std::to_string(begin));
    run(words);
    return readFile("out.bin");
  }
};

Recording at(double rate) {
  Recording recording;
  recording.rate = rate;
  recording.tape.halfCell = tapegen::tapeHalfCell(rate);
  return recording;
}

struct Condition {
  std::string name;
  double rate;
  std::function<void(Recording&)> knobs;
  Encoding encoding;
  std::vector<std::string> words;  // tapeprep's options
  bool reads;                      // tarn reads the file byte for byte after them
  unsigned seed = 1;
};

void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }

auto none = [](Recording&) {};

std::vector<Condition> conditions() {
  const auto goodDeck = [](Recording& r) {
    r.channels.layout = tapegen::Layout::Both;
    r.response = {50, 12000};
    r.tape.noise = 0.3;
  };
  const auto cassette = [](Recording& r) {
    r.response = {200, 5000};
    r.pinkNoise = 1;
  };
  const auto dropouts = [](Recording& r) { r.dropouts = {4, 10, 20}; };
  return {
      // A deck in working order, and the recordings users make of it.
      {"GoodDeck44kStereo16", 44100, goodDeck, Encoding::Signed16, {}, true},
      {"CassetteInverted",
       44100,
       [&](Recording& r) { cassette(r), r.inverted = true; },
       Encoding::Signed16,
       {},
       true},
      {"StereoOneChannelInverted",
       44100,
       [](Recording& r) {
         r.channels.layout = tapegen::Layout::Both;
         r.channels.rightInverted = true;
       },
       Encoding::Signed16,
       {},
       true},
      {"TapeOnTheRightHissOnTheLeft",
       44100,
       [](Recording& r) {
         r.channels = {tapegen::Layout::Right, tapegen::OtherChannel::Noise};
         r.tape.noise = 0.5;
       },
       Encoding::Signed16,
       {},
       true},
      {"Rate48k16", 48000, none, Encoding::Signed16, {}, true},
      {"Rate48k24Left",
       48000,
       [](Recording& r) { r.channels.layout = tapegen::Layout::Left; },
       Encoding::Signed24,
       {},
       true},
      {"FloatStereo",
       44100,
       [](Recording& r) { r.channels.layout = tapegen::Layout::Both; },
       Encoding::Float32,
       {},
       true},
      {"Inverted", 44100, [](Recording& r) { r.inverted = true; }, Encoding::Signed16, {}, true},
      {"DcOffsetThatClips",
       44100,
       [](Recording& r) { r.dcOffset = 60; },
       Encoding::Signed16,
       {},
       true},
      {"PinkNoise", 44100, [](Recording& r) { r.pinkNoise = 3; }, Encoding::Signed16, {}, true},
      {"Quiet8Bit",
       22050,
       [](Recording& r) { r.tape.amplitude = 3; },
       Encoding::Unsigned8,
       {},
       true},
      {"Dropouts", 44100, dropouts, Encoding::Signed16, {}, true},
      {"WowAndFlutter",
       44100,
       [](Recording& r) {
         r.wow = {0.5, 1};
         r.flutter = {0.1, 20};
       },
       Encoding::Signed16,
       {},
       true},
      {"GainControlPumpingAfterDropouts",
       44100,
       [&](Recording& r) { dropouts(r), r.gainControl.release = 300; },
       Encoding::Signed16,
       {},
       true},
      {"EdgesThroughTheDecksHighPass",
       44100,
       [](Recording& r) {
         r.tape.edges = true;
         r.response.highPass = 150;
       },
       Encoding::Signed16,
       {},
       true},
      {"GoodDeckCassetteInvertedAt48k",
       48000,
       [&](Recording& r) { goodDeck(r), cassette(r), r.inverted = true, dropouts(r); },
       Encoding::Signed24,
       {},
       true},

      // Each step of the preparation, left out where it is needed.
      {"WithoutResampling", 44100, none, Encoding::Signed16, {"--no-resample"}, false},
      {"WithoutThePolarity",
       44100,
       [](Recording& r) { r.inverted = true; },
       Encoding::Signed16,
       {"--no-polarity"},
       false},
      // Followed envelope or not, the DC step matters where one gain serves the whole tape.
      {"DcAndHumWithOneGain",
       44100,
       [](Recording& r) { r.dcOffset = 40, r.hum.level = 10; },
       Encoding::Signed16,
       {"--no-envelope"},
       true},
      {"DcAndHumWithOneGainNotRemoved",
       44100,
       [](Recording& r) { r.dcOffset = 40, r.hum.level = 10; },
       Encoding::Signed16,
       {"--no-envelope", "--no-dc"},
       false},
      {"Hiss", 44100, [](Recording& r) { r.pinkNoise = 12; }, Encoding::Signed16, {}, true},
      {"HissWithoutTheBandLimit",
       44100,
       [](Recording& r) { r.pinkNoise = 12; },
       Encoding::Signed16,
       {"--no-band-limit"},
       false},
      {"DeepDropoutsOnAQuiet8BitTape",
       22050,
       [&](Recording& r) { dropouts(r), r.tape.amplitude = 12; },
       Encoding::Unsigned8,
       {},
       true,
       2},
      {"DeepDropoutsOnAQuiet8BitTapeWithOneGain",
       22050,
       [&](Recording& r) { dropouts(r), r.tape.amplitude = 12; },
       Encoding::Unsigned8,
       {"--no-envelope"},
       false,
       2},
      {"DecksHighPass",
       44100,
       [](Recording& r) {
         r.response = {300, 6000};
       },
       Encoding::Signed16,
       {},
       true},
      {"DecksHighPassNotUndone",
       44100,
       [](Recording& r) {
         r.response = {300, 6000};
       },
       Encoding::Signed16,
       {"--no-undo"},
       false},
      {"HissBeforeTheLeader",
       44100,
       [](Recording& r) { r.leadIn = 1, r.tape.noise = 2; },
       Encoding::Signed16,
       {},
       true},
      {"HissBeforeTheLeaderNotMuted",
       44100,
       [](Recording& r) { r.leadIn = 1, r.tape.noise = 2; },
       Encoding::Signed16,
       {"--no-mute"},
       false},
  };
}

class RoundTripTable : public RoundTrip, public ::testing::WithParamInterface<Condition> {};

TEST_P(RoundTripTable, TarnReadsThePreparedRecording) {
  const Condition& c = GetParam();
  Recording recording = at(c.rate);
  recording.tape.seed = c.seed;
  c.knobs(recording);
  const Bytes file = payload(300, c.seed);
  record({file}, recording, c.encoding);
  std::vector<std::string> words = c.words;
  words.insert(words.end(), {"--quiet", "tape.wav", "prepared.wav"});
  const BatchResult prepared = tapeprep(words);
  if (c.reads) {
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    EXPECT_EQ(prepared.err, "");
    EXPECT_EQ(decode("prepared.wav"), file);
  } else {
    // Without the step no file may be found at all; where one is, it reads wrong.
    ASSERT_TRUE(prepared.status == 0 || prepared.status == 1) << prepared.err;
    ASSERT_TRUE(exists("prepared.wav"));
    EXPECT_NE(decode("prepared.wav"), file);
  }
}

INSTANTIATE_TEST_SUITE_P(Conditions, RoundTripTable, ::testing::ValuesIn(conditions()),
                         [](const auto& info) { return info.param.name; });

// The same recording in every container and sample format a user may bring, as libsndfile
// writes them.
TEST_F(RoundTrip, EveryFormatTheSoundFileLibraryReads) {
  const Bytes file = payload(300, 5);
  Recording recording = at(44100);
  recording.channels.layout = tapegen::Layout::Both;
  record({file}, recording, Encoding::Float32, "source.wav");
  SF_INFO in{};
  SNDFILE* source = sf_open(path("source.wav").c_str(), SFM_READ, &in);
  ASSERT_NE(source, nullptr);
  std::vector<float> frames(static_cast<std::size_t>(in.frames * in.channels));
  sf_readf_float(source, frames.data(), in.frames);
  sf_close(source);
  const struct {
    const char* name;
    int format;
  } formats[] = {
      {"tape.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
      {"tape.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
      {"tape.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
      {"tape.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"tape.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"tape.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"tape.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"tape.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = f.format;
    SNDFILE* tape = sf_open(path(f.name).c_str(), SFM_WRITE, &out);
    ASSERT_NE(tape, nullptr) << sf_strerror(nullptr);
    sf_writef_float(tape, frames.data(), in.frames);
    sf_close(tape);
    const BatchResult prepared = tapeprep({"--quiet", f.name, "prepared.wav"});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    EXPECT_EQ(decode("prepared.wav"), file);
  }
}

// A float recording can hold samples that are no numbers: each is a moment of silence, and
// the filters after it never see one.
TEST_F(RoundTrip, SamplesThatAreNoNumbersAreSilence) {
  const Bytes file = payload(300, 6);
  record({file}, at(44100), Encoding::Float32, "source.wav");
  SF_INFO info{};
  SNDFILE* source = sf_open(path("source.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(source, nullptr);
  std::vector<float> samples(static_cast<std::size_t>(info.frames));
  sf_readf_float(source, samples.data(), info.frames);
  sf_close(source);
  for (std::size_t i = 20000; i < samples.size(); i += 9973) samples[i] = std::nanf("");
  SF_INFO out = info;
  SNDFILE* tape = sf_open(path("tape.wav").c_str(), SFM_WRITE, &out);
  ASSERT_NE(tape, nullptr);
  sf_writef_float(tape, samples.data(), info.frames);
  sf_close(tape);
  const BatchResult prepared = tapeprep({"--quiet", "tape.wav", "prepared.wav"});
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  EXPECT_EQ(decode("prepared.wav"), file);
}

// A tape written with another sync byte: its leader is there, but no file behind the usual
// sync byte, until tapeprep is told which.
TEST_F(RoundTrip, AnotherSyncByte) {
  const Bytes file = payload(300, 7);
  tapegen::Frame frame = tapegen::makeFrame(file, 4);
  frame.sync = 0x5A;
  writeFile("tape.wav", tapegen::soundFile(tapegen::record({tapegen::frameBits(frame)}, at(44100)),
                                           Encoding::Signed16));
  const BatchResult usual = tapeprep({"--quiet", "tape.wav", "prepared.wav"});
  EXPECT_EQ(usual.status, 1);
  EXPECT_EQ(usual.err,
            "tapeprep: tape.wav: no file found: the decoder met no sync byte behind a leader of "
            "64 equal bits (the prepared recording is written all the same)\n");
  EXPECT_TRUE(exists("prepared.wav"));
  const BatchResult told = tapeprep({"--quiet", "--sync=90", "tape.wav", "prepared.wav"});
  ASSERT_EQ(told.status, 0) << told.err;
  run({"IN=" + path("prepared.wav"), "OUT=" + path("out.bin"), "BINARY=1", "NOMUSIC=1", "NOSOUND=1",
       "PRINT=0", "SYNXRO=90"});
  EXPECT_EQ(readFile("out.bin"), file);
}

// A file size limit above the prepared recording but below the copy of the resampled signal
// that the settings after the first read (four bytes a sample): the run only takes longer.
// A limit below the prepared recording fails the run, saying why, and leaves nothing behind.
TEST_F(RoundTrip, AFileSizeLimitCostsTimeOrFailsTheRunCleanly) {
  Recording recording = at(44100);
  recording.response = {300, 6000};  // a deck's high-pass: more than one setting is tried
  record({payload(300, 8)}, recording, Encoding::Signed16);
  const BatchResult free = tapeprep({"--json", "tape.wav", "prepared.wav"});
  ASSERT_EQ(free.status, 0) << free.err;
  std::size_t trials = 0;
  for (std::size_t at = free.out.find("{\"band_top\""); at != std::string::npos;
       at = free.out.find("{\"band_top\"", at + 1))
    ++trials;
  ASSERT_GT(trials, 2u) << free.out;
  const Bytes prepared = readFile("prepared.wav");
  std::filesystem::remove(dir / "prepared.wav");
  const auto names = [&] {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  const auto limited = [&](std::size_t bytes) {
    BatchJob job({"--json", "tape.wav", "prepared.wav"}, dir, {.fileSizeLimit = bytes},
                 TAPEPREP_BINARY);
    return job.finish(std::chrono::seconds(60));
  };

  const BatchResult slower = limited(2 * prepared.size());
  ASSERT_EQ(slower.status, 0) << slower.err;
  EXPECT_EQ(slower.out, free.out);
  EXPECT_EQ(readFile("prepared.wav"), prepared);
  std::filesystem::remove(dir / "prepared.wav");
  EXPECT_EQ(names(), before);

  const BatchResult failed = limited(prepared.size() / 2);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.rfind("tapeprep: cannot write '", 0), 0u) << failed.err;
  EXPECT_NE(failed.err.find("': File too large\n"), std::string::npos) << failed.err;
  EXPECT_EQ(names(), before);
}

TEST_F(RoundTrip, EachFileOfATapeFromItsBegOrItsOwnRecording) {
  const std::vector<Bytes> files = {payload(300, 11), payload(200, 12), payload(250, 13)};
  Recording recording = at(44100);
  recording.channels.layout = tapegen::Layout::Both;
  recording.tape.noise = 1;
  recording.leadIn = 0.5;
  record(files, recording, Encoding::Signed16);
  const BatchResult prepared =
      tapeprep({"--split", "--json", "--plot=why.svg", "tape.wav", "prepared.wav"});
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  // The picture: the histogram, and the wave around the first sync byte with its bits.
  const Bytes svg = readFile("why.svg");
  const std::string picture(svg.begin(), svg.end());
  EXPECT_EQ(picture.rfind("<svg ", 0), 0u);
  EXPECT_NE(picture.find("Intervals between extrema"), std::string::npos);
  EXPECT_NE(picture.find("end of the sync byte"), std::string::npos);
  EXPECT_GT(std::count(picture.begin(), picture.end(), '\n'), 100);
  // The BEG of each file, as the report gives it to a script.
  std::vector<std::int32_t> begins;
  for (std::size_t at = prepared.out.find("\"beg\": "); at != std::string::npos;
       at = prepared.out.find("\"beg\": ", at + 1))
    begins.push_back(std::stoi(prepared.out.substr(at + 7)));
  ASSERT_EQ(begins.size(), files.size()) << prepared.out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    // From its BEG tarn reads the file, and then on into the next.
    const Bytes fromBeg = decode("prepared.wav", begins[i]);
    ASSERT_GE(fromBeg.size(), files[i].size());
    EXPECT_EQ(Bytes(fromBeg.begin(), fromBeg.begin() + static_cast<long>(files[i].size())),
              files[i]);
    // Its own recording holds it alone.
    EXPECT_EQ(decode("prepared-" + std::to_string(i + 1) + ".wav"), files[i]);
  }
  EXPECT_FALSE(exists("prepared-4.wav"));
}

}  // namespace
