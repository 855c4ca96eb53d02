// The files written, read back with libsndfile as a user's program reads them.
#include "tools/sound_file.h"

#include <gtest/gtest.h>

#if TAPEGEN_SNDFILE
#include <sndfile.h>
#endif

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "tools/tape_frame.h"
#include "tools/wave_file.h"

namespace {

using tapegen::Encoding;
using tapegen::Layout;

// Given as the skip reason by the tests that read a file back. In a build without the library
// readBack has nothing to return, so their assertions would fail for a cause that is no fault of
// the writer.
constexpr const char* kNeedsSndfile =
    "built without libsndfile: tapegen writes 8-bit mono WAV only, and nothing reads the "
    "other formats back";

// What libsndfile finds in a file: its format and its samples, each as libsndfile's
// integer (the sample in the top bits) and as a float.
struct ReadBack {
  // The format is libsndfile's combined word, container in the high bits and subtype in the low
  // 16. Both vectors are interleaved and hold frames times channels entries, the same layout the
  // tests compare against made.samples.
  int format, channels, rate;
  std::vector<int> codes;
  std::vector<float> floats;
};

// Decodes a file held in memory, through callbacks instead of a path. The result is empty when
// libsndfile can't open the bytes or when either pass comes up short, and always in a build
// without the library, so callers skip before they ask.
std::optional<ReadBack> readBack(const std::vector<std::uint8_t>& bytes) {
#if TAPEGEN_SNDFILE
  // The callbacks are plain C function pointers, so their lambdas can capture nothing. The bytes
  // and the read position reach them through the void pointer handed to sf_open_virtual.
  struct Memory {
    const std::vector<std::uint8_t>* bytes;
    sf_count_t at = 0;
  } memory{&bytes};
  // Filled by position, so the order must stay that of SF_VIRTUAL_IO: length, seek, read, write,
  // tell. The write callback takes no bytes, since the file is opened for reading only.
  SF_VIRTUAL_IO io{
      [](void* m) { return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes->size()); },
      [](sf_count_t offset, int whence, void* m) {
        Memory& file = *static_cast<Memory*>(m);
        const auto size = static_cast<sf_count_t>(file.bytes->size());
        // SEEK_SET falls through to a base of 0. In a file of 100 bytes, SEEK_END with an offset
        // of -10 gives 90.
        file.at = (whence == SEEK_CUR ? file.at : whence == SEEK_END ? size : 0) + offset;
        return file.at;
      },
      [](void* to, sf_count_t count, void* m) {
        Memory& file = *static_cast<Memory*>(m);
        const auto size = static_cast<sf_count_t>(file.bytes->size());
        // Cut to what is left: at 96 of 100 bytes, a request for 8 gives 4. The lower bound of 0
        // keeps a position past the end from turning into a huge size_t count.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - file.at));
        std::memcpy(to, file.bytes->data() + file.at, static_cast<std::size_t>(n));
        file.at += n;
        return n;
      },
      [](const void*, sf_count_t, void*) { return sf_count_t{0}; },
      [](void* m) { return static_cast<Memory*>(m)->at; }};
  // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (file == nullptr) return std::nullopt;
  ReadBack read{info.format, info.channels, info.samplerate, {}, {}};
  const auto count = static_cast<std::size_t>(info.frames * info.channels);
  read.codes.resize(count);
  read.floats.resize(count);
  // The order matters: the integer pass leaves the position at the end, so the seek must come
  // before the float pass. The outcome is kept in a flag so that the file is closed whether or not
  // the passes succeeded.
  const bool whole = sf_readf_int(file, read.codes.data(), info.frames) == info.frames &&
                     sf_seek(file, 0, SEEK_SET) == 0 &&
                     sf_readf_float(file, read.floats.data(), info.frames) == info.frames;
  sf_close(file);
  if (!whole) return std::nullopt;
  return read;
#else
  (void)bytes;
  return std::nullopt;
#endif
}

// A short noisy recording of one small frame. The right channel has a gain and a polarity of its
// own, so that in a layout with sound on both sides, swapped or duplicated channels would show up
// in the sample comparison.
tapegen::Sound sound(Layout layout, double rate) {
  tapegen::Recording recording;
  recording.rate = rate;
  recording.tape.halfCell = tapegen::tapeHalfCell(rate);
  recording.tape.noise = 2;
  recording.dcOffset = 40;  // the peaks go past full scale on one side
  recording.channels = {.layout = layout, .rightGain = -6, .rightInverted = true};
  return tapegen::record({tapegen::frameBits(tapegen::makeFrame({1, 2, 3, 0xE6}, 4))}, recording);
}

struct FormatCase {
  const char* name;
  Encoding encoding;
  Layout layout;
  double rate;
  int subtype;  // libsndfile's
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class SoundFile : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SoundFile, ReadsBackAsTheFormatRoundsTheSound) {
  if (!tapegen::writesEveryFormat()) GTEST_SKIP() << kNeedsSndfile;
  const FormatCase& c = GetParam();
  const tapegen::Sound made = sound(c.layout, c.rate);
  const std::optional<ReadBack> read = readBack(tapegen::soundFile(made, c.encoding));
  ASSERT_TRUE(read.has_value());
  // The whole word is compared, so a 16-bit file must give exactly 0x010002, with no byte-order
  // flag set either.
  EXPECT_EQ(read->format, 0x010000 /* WAV */ | c.subtype);
  EXPECT_EQ(read->channels, made.channels);
  EXPECT_EQ(read->rate, c.rate);
  ASSERT_EQ(read->codes.size(), made.samples.size());
  // libsndfile puts a narrow sample in the top bits of its int: a 16-bit code of 1 reads as 65536,
  // and shifting right by 16 gives 1 again. The last branch serves 8 bits; float samples don't use
  // the shift.
  const int shift = c.encoding == Encoding::Signed16   ? 16
                    : c.encoding == Encoding::Signed24 ? 8
                                                       : 24;
  for (std::size_t i = 0; i < made.samples.size(); ++i) {
    if (c.encoding == Encoding::Float32) {
      ASSERT_EQ(read->floats[i], tapegen::floatSample(made.samples[i])) << i;
    } else {
      const std::int32_t code = tapegen::integerSample(made.samples[i], c.encoding);
      // 8-bit WAV codes are unsigned around 128, while libsndfile hands out signed values: 128
      // becomes 0, 0 becomes -128 and 255 becomes 127.
      ASSERT_EQ(read->codes[i] >> shift, c.encoding == Encoding::Unsigned8 ? code - 128 : code)
          << i;
    }
  }
}

// The subtypes are literals because sndfile.h is included only in a build with the library, and
// this table has to compile in both.
INSTANTIATE_TEST_SUITE_P(
    Formats, SoundFile,
    ::testing::Values(
        FormatCase{"EightBitMonoOfTheOwnWriter", Encoding::Unsigned8, Layout::Mono, 22050, 0x0005},
        FormatCase{"EightBitStereo", Encoding::Unsigned8, Layout::Left, 22050, 0x0005},
        FormatCase{"SixteenBitMono", Encoding::Signed16, Layout::Mono, 44100, 0x0002},
        FormatCase{"SixteenBitStereo", Encoding::Signed16, Layout::Both, 44100, 0x0002},
        FormatCase{"TwentyFourBitStereo", Encoding::Signed24, Layout::Right, 48000, 0x0003},
        FormatCase{"FloatMono", Encoding::Float32, Layout::Mono, 48000, 0x0006},
        FormatCase{"FloatStereo", Encoding::Float32, Layout::Both, 44100, 0x0006}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording made from one seed is the same file whenever it is made: libsndfile would
// give a float file a chunk of its peaks stamped with the time of writing.
TEST(SoundFiles, AFloatFileCarriesNoTimeOfWriting) {
  if (!tapegen::writesEveryFormat()) GTEST_SKIP() << kNeedsSndfile;
  const std::vector<std::uint8_t> bytes =
      tapegen::soundFile(sound(Layout::Both, 44100), Encoding::Float32);
  // Built from a range, so zero bytes in the file don't end the string and the search covers all
  // of it.
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.find("PEAK"), std::string::npos);
  // Shows that the search sees a real file; an empty result would pass the check for PEAK as well.
  EXPECT_NE(text.find("data"), std::string::npos);
}

TEST(SoundFiles, EightBitMonoIsTheOwnWritersAndTheRestNeedLibsndfile) {
  const tapegen::Sound mono = sound(Layout::Mono, 22050);
  std::vector<std::uint8_t> samples;
  for (const double steps : mono.samples)
    samples.push_back(
        static_cast<std::uint8_t>(tapegen::integerSample(steps, Encoding::Unsigned8)));
  EXPECT_EQ(tapegen::soundFile(mono, Encoding::Unsigned8), tapegen::waveFile(samples, 22050));
  // The byte comparison above runs in both builds, while the refusals below exist only without the
  // library.
  if (tapegen::writesEveryFormat()) return;
  // Each pair breaks one half of "8-bit mono": the first has wider samples, the second a stereo
  // layout.
  for (const auto& [layout, encoding] : {std::pair{Layout::Mono, Encoding::Signed16},
                                         std::pair{Layout::Left, Encoding::Unsigned8}}) {
    try {
      tapegen::soundFile(sound(layout, 22050), encoding);
      ADD_FAILURE() << "written without libsndfile";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("without libsndfile"), std::string::npos);
    }
  }
}

// --- The kind of file by the output's name ---------------------------------------------

struct KindCase {
  const char* name;  // the output's
  Encoding encoding;
  int container;  // libsndfile's, as it reads the file back
  int subtype;
  // False for the lossy kinds, Ogg and MP3, where only the format and the number of samples are
  // checked.
  bool exact;  // it keeps every sample as rounded
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class FileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKind, FollowsTheExtension) {
  if (!tapegen::writesEveryFormat()) GTEST_SKIP() << kNeedsSndfile;
  const KindCase& c = GetParam();
  const tapegen::Sound made = sound(Layout::Mono, 22050);
  const tapegen::FileType type = tapegen::fileTypeOf(c.name, c.encoding, 1, 22050);
  const std::optional<ReadBack> read = readBack(tapegen::soundFile(made, c.encoding, type));
  ASSERT_TRUE(read.has_value());
  // Container and subtype are masked apart, 0x170002 into 0x170000 and 0x0002, which leaves any
  // byte-order flags out of the comparison.
  EXPECT_EQ(read->format & 0x0FFF0000, c.container);
  EXPECT_EQ(read->format & 0xFFFF, c.subtype);
  ASSERT_EQ(read->codes.size(), made.samples.size());
  if (!c.exact) return;
  // Covers just the two encodings of the exact rows; a Signed24 row would need a shift of 8.
  const int shift = c.encoding == Encoding::Signed16 ? 16 : 24;
  for (std::size_t i = 0; i < made.samples.size(); ++i) {
    const std::int32_t code = tapegen::integerSample(made.samples[i], c.encoding);
    ASSERT_EQ(read->codes[i] >> shift, c.encoding == Encoding::Unsigned8 ? code - 128 : code) << i;
  }
}

// A name without an extension, the name "-" and a dot that belongs to a directory all give WAV,
// and the case of the extension doesn't count. 8-bit samples have subtype 0x0005 in WAV but 0x0001
// in FLAC and AIFF, which store them signed.
INSTANTIATE_TEST_SUITE_P(
    Extensions, FileKind,
    ::testing::Values(KindCase{"tape.wav", Encoding::Unsigned8, 0x010000, 0x0005, true},
                      KindCase{"tape", Encoding::Unsigned8, 0x010000, 0x0005, true},
                      KindCase{"-", Encoding::Signed16, 0x010000, 0x0002, true},
                      KindCase{"dir.flac/tape", Encoding::Unsigned8, 0x010000, 0x0005, true},
                      KindCase{"tape.flac", Encoding::Unsigned8, 0x170000, 0x0001, true},
                      KindCase{"tape.FLAC", Encoding::Signed16, 0x170000, 0x0002, true},
                      KindCase{"tape.aiff", Encoding::Unsigned8, 0x020000, 0x0001, true},
                      KindCase{"tape.aif", Encoding::Signed16, 0x020000, 0x0002, true},
                      KindCase{"tape.ogg", Encoding::Unsigned8, 0x200000, 0x0060, false},
                      KindCase{"tape.mp3", Encoding::Signed16, 0x230000, 0x0082, false}),
    [](const auto& info) {
      std::string name;
      // GoogleTest takes only letters, digits and underscores in a case name, and each must be
      // unique: "dir.flac/tape" becomes dir_flac_tape, while tape_flac and tape_FLAC still differ
      // by case.
      for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(SoundFiles, AnOutputOfAKindThatCannotBeWrittenIsRefused) {
  struct Refusal {
    const char* name;
    Encoding encoding;
    const char* reason;
  };
  // Refusals occur in both builds, so this test doesn't skip; it picks the wording to expect
  // instead.
  const bool every = tapegen::writesEveryFormat();
  for (const Refusal& c : {
           Refusal{"tape.xyz", Encoding::Unsigned8,
                   every ? "no sound file that libsndfile writes is named .xyz"
                         : "writes WAV files only, not .xyz"},
           Refusal{"tape.flac", Encoding::Float32,
                   every ? "cannot write a .flac file of f32 samples in 1 channel at 22050 Hz"
                         : "writes WAV files only, not .flac"},
           Refusal{"tape.txt", Encoding::Unsigned8, every ? "named .txt" : "not .txt"},
       }) {
    try {
      tapegen::fileTypeOf(c.name, c.encoding, 1, 22050);
      // Reached only when fileTypeOf returned without throwing. An exception of another type isn't
      // caught here and fails the test too.
      ADD_FAILURE() << c.name << " taken";
    } catch (const std::invalid_argument& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.reason), std::string::npos) << refusal.what();
      // The message must quote the output's full name as well as the reason, so that a user can
      // tell which argument was refused.
      EXPECT_NE(std::string(refusal.what()).find(c.name), std::string::npos) << refusal.what();
    }
  }
}

}  // namespace
