// The whole chain, as a user meets it: a tape recorded as a sound card records it, with the
// effects of real recordings, prepared by tapeprep, decoded by tarn, byte for byte.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "output/assembler_state.h"
#include "prep/tapeprep_test.h"

namespace {

using namespace preptest;
using tapegen::Encoding;
using tapegen::Recording;
using RoundTrip = TapeprepTest;

// One row of the table. The knobs change a Recording already made at `rate`, and the payload is
// drawn with `seed` too, so a row with seed 2 tries another file as well as another tape. Rows
// that stop after the encoding get no options and seed 1.
struct Condition {
  std::string name;
  double rate;
  std::function<void(Recording&)> knobs;
  Encoding encoding;
  Words words = {};  // tapeprep's options
  unsigned seed = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Condition. It names the row in messages, where the struct would otherwise be shown as raw bytes.
void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }

// A row without effects still needs something to call: the test runs the knobs unconditionally,
// and an empty std::function would throw std::bad_function_call.
auto none = [](Recording&) {};

std::vector<Condition> conditions() {
  const auto goodDeck = [](Recording& r) {
    r.channels.layout = tapegen::Layout::Both;
    r.response = {50, 12000};
    r.tape.noise = 0.3;
  };
  // Run after goodDeck, this replaces the response {50, 12000} with {200, 5000}, while the layout
  // and the noise of 0.3 stay, since it does not touch them.
  const auto cassette = [](Recording& r) {
    r.response = {200, 5000};
    r.pinkNoise = 1;
  };
  const auto dropouts = [](Recording& r) { r.dropouts = {4, 10, 20}; };
  return {
      // A deck in working order, and the recordings users make of it.
      {"GoodDeck44kStereo16", 44100, goodDeck, Encoding::Signed16},
      {"CassetteInverted", 44100, [&](Recording& r) { cassette(r), r.inverted = true; },
       Encoding::Signed16},
      {"StereoOneChannelInverted", 44100,
       [](Recording& r) {
         r.channels.layout = tapegen::Layout::Both;
         r.channels.rightInverted = true;
       },
       Encoding::Signed16},
      {"TapeOnTheRightHissOnTheLeft", 44100,
       [](Recording& r) {
         r.channels = {tapegen::Layout::Right, tapegen::OtherChannel::Noise};
         r.tape.noise = 0.5;
       },
       Encoding::Signed16},
      {"Rate48k16", 48000, none, Encoding::Signed16},
      {"Rate48k24Left", 48000, [](Recording& r) { r.channels.layout = tapegen::Layout::Left; },
       Encoding::Signed24},
      {"FloatStereo", 44100, [](Recording& r) { r.channels.layout = tapegen::Layout::Both; },
       Encoding::Float32},
      {"Inverted", 44100, [](Recording& r) { r.inverted = true; }, Encoding::Signed16},
      {"DcOffsetThatClips", 44100, [](Recording& r) { r.dcOffset = 60; }, Encoding::Signed16},
      {"PinkNoise", 44100, [](Recording& r) { r.pinkNoise = 3; }, Encoding::Signed16},
      {"Quiet8Bit", 22050, [](Recording& r) { r.tape.amplitude = 3; }, Encoding::Unsigned8},
      {"Dropouts", 44100, dropouts, Encoding::Signed16},
      {"WowAndFlutter", 44100,
       [](Recording& r) {
         r.wow = {0.5, 1};
         r.flutter = {0.1, 20};
       },
       Encoding::Signed16},
      {"GainControlPumpingAfterDropouts", 44100,
       [&](Recording& r) { dropouts(r), r.gainControl.release = 300; }, Encoding::Signed16},
      {"EdgesThroughTheDecksHighPass", 44100,
       [](Recording& r) {
         r.tape.edges = true;
         r.response.highPass = 150;
       },
       Encoding::Signed16},
      {"GoodDeckCassetteInvertedAt48k", 48000,
       [&](Recording& r) { goodDeck(r), cassette(r), r.inverted = true, dropouts(r); },
       Encoding::Signed24},

      {"DcAndHumWithOneGain",
       44100,
       [](Recording& r) { r.dcOffset = 40, r.hum.level = 10; },
       Encoding::Signed16,
       {"--no-envelope"}},
      {"Hiss", 44100, [](Recording& r) { r.pinkNoise = 12; }, Encoding::Signed16},
      {"DeepDropoutsOnAQuiet8BitTape",
       22050,
       [&](Recording& r) { dropouts(r), r.tape.amplitude = 12; },
       Encoding::Unsigned8,
       {},
       2},
      {"DecksHighPass", 44100,
       [](Recording& r) {
         r.response = {300, 6000};
       },
       Encoding::Signed16},
      {"HissBeforeTheLeader", 44100, [](Recording& r) { r.leadIn = 1, r.tape.noise = 2; },
       Encoding::Signed16},
  };
}

class RoundTripTable : public RoundTrip, public ::testing::WithParamInterface<Condition> {};

// One recording is made for each row and prepared twice, so both ways face the very same tape. The
// second run writes over the first's prepared.wav. The checks are EXPECTs, so a failure in one way
// does not hide the result of the other.
TEST_P(RoundTripTable, TarnReadsThePreparedRecording) {
  const Condition& c = GetParam();
  Recording recording = at(c.rate);
  // Set before the knobs run. They change single members of `tape`; one that assigned a whole new
  // `tape` would lose this seed.
  recording.tape.seed = c.seed;
  c.knobs(recording);
  const Bytes file = payload(300, c.seed);
  record({file}, recording, c.encoding);
  // As a user runs it, and with the filtered wave alone.
  for (Words words : {Words{}, Words{"--no-regenerate"}}) {
    // Taken before the row's options are added, so a failure shows 0 for the plain run and 1 for
    // the one with --no-regenerate.
    SCOPED_TRACE(words.size());
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.insert(words.end(), {"--json", "tape.wav", "prepared.wav"});
    const BatchResult prepared = tapeprep(words);
    EXPECT_EQ(prepared.status, 0) << prepared.out;
    EXPECT_EQ(prepared.err, "");
    EXPECT_EQ(decode("prepared.wav"), file);
  }
}

// The row's name becomes the end of the test's name, as in
// Conditions/RoundTripTable.TarnReadsThePreparedRecording/Hiss. GoogleTest accepts only letters,
// digits and underscores there, and no name twice.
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
  // libsndfile's readf and writef calls count frames, each with one sample a channel. The buffer
  // therefore needs frames times channels: 1000 stereo frames take 2000 floats.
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
    // Closing completes the header and writes out what is buffered, so it must come before
    // tapeprep opens the file.
    sf_close(tape);
    const BatchResult prepared = tapeprep({"--quiet", f.name, "prepared.wav"});
    // This has to stop the test: after a failed run, decode could read the prepared.wav left by
    // the format before and pass.
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    EXPECT_EQ(decode("prepared.wav"), file);
  }
  // An OGG file that is cut off does not know its length: it is read as far as it goes.
  Bytes cut = readFile("tape.ogg");
  cut.resize(cut.size() * 3 / 4);
  writeFile("cut.ogg", cut);
  const BatchResult prepared = tapeprep({"--quiet", "--extract=files", "cut.ogg"});
  ASSERT_TRUE(prepared.status == 0 || prepared.status == 3) << prepared.err;
  const Bytes start = readFile("files/01.bin");
  // Beyond asking for a useful amount, this stops the test before `start.end() - 1` is formed on
  // an empty vector. The last byte is then left out of the comparison, as the cut may fall inside
  // it.
  ASSERT_GT(start.size(), 100u);
  EXPECT_TRUE(std::equal(start.begin(), start.end() - 1, file.begin()));
}

// A float recording can hold samples that are no numbers: each is a moment of silence, and
// the filters after it never see one.
TEST_F(RoundTrip, SamplesThatAreNoNumbersAreSilence) {
  const Bytes file = payload(300, 6);
  record({file}, at(44100), Encoding::Float32, "source.wav");
  SF_INFO info{};
  SNDFILE* source = sf_open(path("source.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(source, nullptr);
  // One float a frame fits a source with one channel only. If the recording here is ever given
  // two, the size must be frames times channels, as in the test of the formats.
  std::vector<float> samples(static_cast<std::size_t>(info.frames));
  sf_readf_float(source, samples.data(), info.frames);
  sf_close(source);
  for (std::size_t i = 20000; i < samples.size(); i += 9973) samples[i] = std::nanf("");
  // Copying the source's description keeps the float format, which the test depends on: an integer
  // sample cannot hold a NaN.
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
  // Changed after the frame is built, which leaves the rest of it as usual. 0x5A is 5 * 16 + 10 =
  // 90, the decimal value given below to tapeprep and to tarn.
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
  // The prepared recording still carries the tape's own sync byte, so the decoder has to be told
  // it as well; preparing does not translate it.
  run({"IN=" + path("prepared.wav"), "OUT=" + path("out.bin"), "BINARY=1", "NOMUSIC=1", "NOSOUND=1",
       "PRINT=0", "SYNXRO=90"});
  EXPECT_EQ(readFile("out.bin"), file);
}

// The trial decodes fit the decoder to the half cell found, and so does the command given.
TEST_F(RoundTrip, WithoutResamplingTarnReadsItWithTheSettingsGiven) {
  const Bytes file = payload(300, 8);
  record({file}, at(44100));
  const BatchResult prepared =
      tapeprep({"--no-resample", "--split", "--json", "tape.wav", "p.wav"});
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  // The N, MIN and GL expected here are the ones passed to decode at the end. Change them
  // together: this check ties them to what tapeprep prints, the last one shows that they read the
  // file.
  EXPECT_EQ(valuesOf(prepared.out, "command"),
            Words{"tarn IN=p-1.wav OUT=01.bin BINARY=1 N=35 MIN=12 GL=10"});
  EXPECT_EQ(valuesOf(prepared.out, "way").front(), "filtered");
  EXPECT_EQ(decode("p-1.wav", {"BINARY", "N=35", "MIN=12", "GL=10"}), file);
}

// Left to itself, tapeprep reads a tape like this, as the Inverted row shows. With the polarity
// step turned off it must end with status 1, and its message must name the option to drop.
TEST_F(RoundTrip, WithoutThePolarityAnInvertedTapeHoldsNoFile) {
  Recording recording = at(44100);
  recording.inverted = true;
  record({payload(300, 1)}, recording);
  const BatchResult prepared = tapeprep({"--no-polarity", "tape.wav", "prepared.wav"});
  EXPECT_EQ(prepared.status, 1);
  EXPECT_NE(prepared.err.find("try: run again without --no-polarity"), std::string::npos);
}

TEST_F(RoundTrip, EachFileOfATapeInOneCommandOrFromItsOwnRecording) {
  // Long runs of equal bytes, and a sync byte behind one, are a file's own data.
  Bytes runs = payload(200, 12);
  // Bytes 0 to 119 are 120 * 8 = 960 equal bits, far more than the 64 that count as a leader, and
  // the 0xE6 at 120 follows at once. Taking that for a new file would split this one in two.
  std::fill_n(runs.begin(), 120, 0x00);
  runs[120] = 0xE6;
  std::fill_n(runs.begin() + 130, 60, 0x55);
  const std::vector<Bytes> files = {payload(400, 11), runs, payload(1, 13)};
  for (const double highPass : {0.0, 200.0}) {
    SCOPED_TRACE(highPass);
    Recording recording = at(44100);
    recording.channels.layout = tapegen::Layout::Both;
    recording.response.highPass = highPass;
    recording.tape.noise = 0.5;
    recording.leadIn = 0.5;
    record(files, recording);
    const BatchResult prepared =
        tapeprep({"--extract", "new/files", "--split", "--json", "--output=p.wav", "tape.wav"});
    ASSERT_EQ(prepared.status, 0) << prepared.out;
    const Words offsets = valuesOf(prepared.out, "leader_offset");
    ASSERT_EQ(offsets.size(), files.size()) << prepared.out;
    // The high-pass at 200 must tip the choice to the regenerated wave; without it the filtered
    // wave is good enough. Only the first file's way is checked.
    EXPECT_EQ(valuesOf(prepared.out, "way").front(), highPass > 0 ? "regenerated" : "filtered");
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      EXPECT_EQ(readFile("new/files/0" + number + ".bin"), files[i]);
      EXPECT_EQ(decode("p-" + number + ".wav"), files[i]);
      // From its leader in the whole recording tarn reads the file, and then on into the next.
      Bytes fromLeader = decode("p.wav", {"BINARY", "PRINT=0", "BEG=" + offsets[i]});
      fromLeader.resize(files[i].size());
      EXPECT_EQ(fromLeader, files[i]);
    }
    // The list is exact, so a temporary file left behind or an output that was not asked for fails
    // here. The second round writes over the files of the first, hence the same list for both.
    EXPECT_EQ(names(),
              (Words{"new", "new/files", "new/files/01.bin", "new/files/02.bin", "new/files/03.bin",
                     "p-1.wav", "p-2.wav", "p-3.wav", "p.wav", "tape.wav"}));
  }
}

TEST_F(RoundTrip, ATextIsExtractedAsTarnWritesIt) {
  Bytes text(256);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i);
  Recording recording = at(44100);
  recording.leadOut = 0.5;
  record({text}, recording);
  // The tape holds one file, so nothing from this run is called 02.txt. Put there beforehand, it
  // must be reported and not pass for a second file of the tape.
  writeFile("02.txt", {});
  const BatchResult result =
      tapeprep({"--quiet", "--text", "--extract=.", "--output=p.wav", "tape.wav"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "tapeprep: ./02.txt was there before: it is not from this recording\n");
  EXPECT_EQ(readFile("01.txt"), decode("p.wav", {}));
  EXPECT_EQ(readFile("01.txt").size(), 256u) << "a header byte less, a line feed more";
}

// The report counts a file's bytes as tarn's summary does; its size is the file's.
TEST_F(RoundTrip, AFilesBytesAreCountedAsTarnCountsThem) {
  Bytes text(256);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i);
  record({text}, at(22050));
  // Both sizes are 256, by different routes: text drops one byte and adds a line feed for the
  // single carriage return, byte 13, while binary writes the bytes as they are.
  const struct {
    Words options, tarnWords;
    const char* size;
  } modes[] = {{{"--text"}, {}, "256"}, {{}, {"BINARY=1"}, "256"}};
  for (const auto& mode : modes) {
    Words words = mode.options;
    words.insert(words.end(), {"--json", "tape.wav", "p.wav"});
    const BatchResult result = tapeprep(words);
    const Bytes file = decode("p.wav", mode.tarnWords);
    EXPECT_EQ(valuesOf(result.out, "bytes").at(0), std::to_string(byteCount)) << result.out;
    EXPECT_EQ(valuesOf(result.out, "size").at(0), std::to_string(file.size()));
    EXPECT_EQ(valuesOf(result.out, "size").at(0), mode.size);
  }
}

// A listing and a program on one tape, as the system writes them: each comes out as it is.
TEST_F(RoundTrip, ATextAndAProgramEachInItsOwnMode) {
  Bytes listing;
  for (const char* line : {"10 PRINT \"`abcdefg\"\r", "20 GOTO 10\r", "\tEND\r"})
    listing.insert(listing.end(), line, line + std::strlen(line));
  const Bytes program = payload(300, 7);
  std::vector<Bytes> bits{tapegen::frameBits(tapegen::makeFrame(listing, 5)),
                          tapegen::frameBits(tapegen::makeFrame(program, 4))};
  Recording recording = at(44100);
  recording.leadOut = 0.5;
  writeSound(tapegen::record(bits, recording));
  const BatchResult result =
      tapeprep({"--json", "--split", "--extract=f", "--output=p.wav", "tape.wav"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(valuesOf(result.out, "mode"), (Words{"text", "binary"}));
  EXPECT_EQ(valuesOf(result.out, "extracted"), (Words{"f/01.txt", "f/02.bin"}));
  EXPECT_EQ(readFile("f/01.txt"), decode("p-1.wav", {}));
  // The lines of 20, 11 and 5 bytes make 36, and their three carriage returns bring that to 39. No
  // byte of the listing is lost, for the header byte left out is the zero seen in asTape below.
  EXPECT_EQ(readFile("f/01.txt").size(), listing.size() + 3) << "a line feed for each line";
  EXPECT_EQ(readFile("f/02.bin"), program);

  for (const auto& [forced, names] : {std::pair{"--binary", Words{"f/01.bin", "f/02.bin"}},
                                      {"--text", {"f/01.txt", "f/02.txt"}}}) {
    const BatchResult again = tapeprep({"--json", forced, "--extract=f", "tape.wav"});
    EXPECT_EQ(valuesOf(again.out, "extracted"), names) << forced;
  }
  Bytes asTape(1, 0);  // the header byte that a text has beyond a binary file's, and the listing
  asTape.insert(asTape.end(), listing.begin(), listing.end());
  // This is still the file of the --binary run: the --text run after it writes 01.txt and leaves
  // this one. It holds 1 + 36 = 37 bytes.
  EXPECT_EQ(readFile("f/01.bin"), asTape);
}

}  // namespace

TEST_F(RoundTrip, ShortFilesCloseTogetherAreReadTheWayTheTapeIsRecorded) {
  // The demodulator reads the first of these inverted, and so unsure of one byte, where the
  // filtered wave reads it upright without a flaw.
  const std::vector<Bytes> files = {
      {0x2b, 0x5f, 0x98, 0xd7, 0x7f, 0x4f, 0x09, 0x27, 0x3d, 0x88, 0x24, 0xff, 0x31, 0x31, 0xcd},
      {0x84, 0xd9, 0x18, 0x8d, 0x0a, 0x73, 0x12, 0xd7, 0xb5, 0x55, 0x33, 0xac, 0x5d, 0xa1, 0xd0}};
  Recording recording = at(22050);
  recording.gap = 0.5;
  record(files, recording, Encoding::Unsigned8);
  const BatchResult result = tapeprep({"--json", "--extract=files", "tape.wav"});
  const Words ways = valuesOf(result.out, "way"), inverted = valuesOf(result.out, "inverted");
  // Guards the `begin() + 2` below. More than two files may be reported, and only the first two
  // are judged.
  ASSERT_GE(ways.size(), 2u) << result.out;
  EXPECT_EQ(Words(ways.begin(), ways.begin() + 2), (Words{"filtered", "filtered"})) << result.out;
  EXPECT_EQ(Words(inverted.begin(), inverted.begin() + 2), (Words{"false", "false"}));
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(readFile("files/0" + std::to_string(i + 1) + ".bin"), files[i]) << i;
}
