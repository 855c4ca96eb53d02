// The tapegen tool as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_test.h"
#include "tools/recording.h"
#include "tools/sound_file.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/tape_text.h"
#include "tools/wave_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Each test gets its own fixture object and so its own folder. A test writes inputs there, runs
// the built program through the shell, and compares the file it made byte for byte with what the
// library's functions give for the same settings, so a wrongly parsed option or a changed default
// shows up as a difference.
class TapegenTool : public ::testing::Test {
 protected:
  ~TapegenTool() override { fs::remove_all(dir); }

  // Runs the tool with the arguments in the test's folder; returns its exit status.
  int tapegen(const std::string& arguments) {
    // The arguments go into the command unquoted, so the shell splits them at spaces and obeys a
    // redirection such as <in.bin within them. Each run overwrites stdout.txt and stderr.txt, so
    // textOf() on these shows the latest run only.
    const std::string command = "cd '" + dir.string() + "' && '" TAPEGEN_BINARY "' " + arguments +
                                " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. A run ended by a signal gives -1, which
    // matches none of the codes 0, 1 and 2 that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void write(const std::string& name, const Bytes& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the tool runs. Binary mode keeps CR and LF as given.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read(const std::string& name) {
    std::ifstream file(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  std::string textOf(const std::string& name) {
    const Bytes bytes = read(name);
    return {bytes.begin(), bytes.end()};
  }

  fs::path dir = freshTestFolder();
};

TEST_F(TapegenTool, RecordsTextsAndBinaryFilesAsTheLibraryDoes) {
  const Bytes text = {'H', 'I', 0x0D, 0x0A, 0x80, 0x9F, 0x0A};  // "HI", CR LF, "АЯ", LF
  write("in.txt", text);
  // --lead-out=0 drops the half second that the tool appends by default, since renderSignal()
  // gives the signal alone. Values are written both after a space and after an equals sign, so
  // both forms are covered.
  ASSERT_EQ(tapegen("--noise 1.5 --jitter=1 --seed=3 --lead-out=0 in.txt out.wav"), 0)
      << textOf("stderr.txt");
  // The tool converts the text before framing it: the seven bytes become 'H', 'I', 0x0D, 0x61,
  // 0x71, 0x0D, with CR LF folded into one CR. 5 is the header value the tool uses for a text when
  // --header is not given; for a binary file it is 4.
  tapegen::Frame frame = tapegen::makeFrame(tapegen::tapeText(text), 5);
  tapegen::Tape tape{.jitter = 1, .noise = 1.5, .seed = 3};
  EXPECT_EQ(
      read("out.wav"),
      tapegen::waveFile(tapegen::renderSignal(tapegen::frameBits(frame), tape).samples, 22050));

  const Bytes binary = {0x00, 'a', 0xFF, 0x0A};
  write("in.bin", binary);
  ASSERT_EQ(tapegen("--binary --header=2 --sync=90 --leader=40 --half-cell=20 --rate=44100 "
                    "--amplitude=50 --drift=10 --drift-period=900 --clip=45 --lead-out=0 - - "
                    "<in.bin"),
            0)
      << textOf("stderr.txt");
  frame = tapegen::makeFrame(binary, 2);
  frame.sync = 90;
  frame.leaderBits = 40;
  // Assigning a whole new value also resets noise, jitter and seed from the first run to their
  // defaults, as the second command line gives none of them.
  tape = {.halfCell = 20, .amplitude = 50, .drift = 10, .driftPeriod = 900, .clip = 45};
  const Bytes signal =
      tapegen::waveFile(tapegen::renderSignal(tapegen::frameBits(frame), tape).samples, 44100);
  EXPECT_EQ(read("stdout.txt"), signal);

  // By default the recording goes on for half a second after the signal, silent but for
  // what the card adds.
  ASSERT_EQ(tapegen("--binary --noise=1.5 in.bin out.wav"), 0) << textOf("stderr.txt");
  tapegen::Recording r;
  r.tape.noise = 1.5;
  r.leadOut = 0.5;
  const std::vector<Bytes> bits = {tapegen::frameBits(tapegen::makeFrame(binary, 4))};
  EXPECT_EQ(read("out.wav"),
            tapegen::soundFile(tapegen::record(bits, r), tapegen::Encoding::Unsigned8));
  const std::size_t frames = tapegen::record(bits, r).frames();
  // Both recordings have the same bits, so the difference in length comes from the lead-out alone:
  // 0.5 s at the default 22050 frames per second is 11025.
  r.leadOut = 0;
  // The silence begins within the last slope of the wave.
  EXPECT_NEAR(static_cast<double>(frames - tapegen::record(bits, r).frames()), 11025, 12);
}

TEST_F(TapegenTool, RecordsTheEffectsAndFilesAsTheLibraryDoes) {
  const Bytes first = {0x00, 0x11, 0xFF}, second = {0x42};
  write("a.bin", first);
  write("b.bin", second);
  const std::string effects =
      "--binary --rate=44100 --edges --wow=0.3 --wow-rate=0.7 --flutter=0.1 --flutter-rate=33 "
      "--dropouts=3 --dropout-length=5 --dropout-depth=12 --high-pass=120 --low-pass=7000 "
      "--agc=150 --agc-attack=3 --agc-range=10 --pink-noise=1 --brown-noise=0.5 --hum=2 "
      "--hum-frequency=60 --dc-offset=-7 --invert --lead-in=0.1 --gap=0.2 --lead-out=0.05 "
      "--seed=9 ";
  tapegen::Recording r;
  r.rate = 44100;
  r.tape = {.halfCell = 24, .seed = 9, .edges = true};  // the half-cell of the rate
  r.leadIn = 0.1;
  r.gap = 0.2;
  r.leadOut = 0.05;
  // The braces fill the members in order, so each list follows its options: 0.3 is --wow and 0.7
  // --wow-rate; 3, 5 and 12 are --dropouts, --dropout-length and --dropout-depth.
  r.wow = {0.3, 0.7};
  r.flutter = {0.1, 33};
  r.dropouts = {3, 5, 12};
  r.response = {120, 7000};
  r.gainControl = {150, 3, 10};
  r.pinkNoise = 1;
  r.brownNoise = 0.5;
  r.hum = {2, 60};
  r.dcOffset = -7;
  r.inverted = true;
  const std::vector<Bytes> files = {tapegen::frameBits(tapegen::makeFrame(first, 4)),
                                    tapegen::frameBits(tapegen::makeFrame(second, 4))};
  ASSERT_EQ(tapegen(effects + "a.bin b.bin out.wav"), 0) << textOf("stderr.txt");
  EXPECT_EQ(read("out.wav"),
            tapegen::soundFile(tapegen::record(files, r), tapegen::Encoding::Unsigned8));

  const std::string formats =
      "--format=s24 --stereo=both --right-gain=-3 --right-delay=2 --right-invert "
      "--shared-hiss --edges-at-turns --high-pass-order=1 --steady-dropouts ";
  r.dropouts.steady = true;
  r.tape.edgesAtTurns = true;
  r.response.highPassOrder = 1;
  r.channels = {.layout = tapegen::Layout::Both,
                .rightGain = -3,
                .rightDelay = 2,
                .rightInverted = true,
                .sharedHiss = true};
  // The status is kept rather than asserted at once because the right value depends on the build:
  // 24-bit output needs libsndfile, and without it the tool must fail with 1 and say so.
  const int status = tapegen(effects + formats + "a.bin b.bin out.wav");
  if (!tapegen::writesEveryFormat()) {
    EXPECT_EQ(status, 1);
    EXPECT_NE(textOf("stderr.txt").find("built without libsndfile"), std::string::npos)
        << textOf("stderr.txt");
    return;
  }
  ASSERT_EQ(status, 0) << textOf("stderr.txt");
  EXPECT_EQ(read("out.wav"),
            tapegen::soundFile(tapegen::record(files, r), tapegen::Encoding::Signed24));
  ASSERT_EQ(tapegen("--binary --stereo=right --other=noise --noise=1 --format=f32 a.bin out.wav"),
            0);
  r = {};
  r.leadOut = 0.5;  // the tool's own, the library's is none
  r.tape.noise = 1;
  r.channels = {tapegen::Layout::Right, tapegen::OtherChannel::Noise};
  EXPECT_EQ(read("out.wav"),
            tapegen::soundFile(tapegen::record({files[0]}, r), tapegen::Encoding::Float32));
}

TEST_F(TapegenTool, RecordsTheFaultsAsTheLibraryDoes) {
  const Bytes first = {0x00, 0x11, 0xFF}, second = {0x42};
  write("a.bin", first);
  write("b.bin", second);
  const std::vector<Bytes> files = {tapegen::frameBits(tapegen::makeFrame(first, 4)),
                                    tapegen::frameBits(tapegen::makeFrame(second, 4))};
  ASSERT_EQ(tapegen("--binary --noise=1 --lead-in=2 --gap=0.3 --print-through=-30 "
                    "--repeat=2.2:3 --lose=2.1:4 --lose 2.5:1.5 --stop-at=4.5 a.bin b.bin out.wav"),
            0)
      << textOf("stderr.txt");
  tapegen::Recording r;
  r.tape.noise = 1;
  r.leadIn = 2;
  r.gap = 0.3;
  r.leadOut = 0.5;
  r.printThrough.level = -30;
  // The third member tells a repeat (true) from a loss (false). Times are in seconds and lengths
  // in milliseconds: 2.1:4 ends at 2.104 s, clear of the repeat at 2.2 s. The entries stand in the
  // order of the command line, not of time.
  r.splices.splices = {{2.2, 3, true}, {2.1, 4, false}, {2.5, 1.5, false}};
  r.splices.stopAt = 4.5;
  const tapegen::Sound sound = tapegen::record(files, r);
  // 4.5 s times the default 22050 frames per second.
  EXPECT_EQ(sound.frames(), 99225u) << "stopped at 4.5 s";
  EXPECT_EQ(read("out.wav"), tapegen::soundFile(sound, tapegen::Encoding::Unsigned8));
}

TEST_F(TapegenTool, RecordsEachInputInTheModeBeforeIt) {
  // Recorded as a text, the binary file would be refused for its small letter.
  const Bytes text = {'H', 'I', 0x0A}, binary = {0x00, 'a', 0xFF, 0x0A};
  write("a.txt", text);
  write("b.bin", binary);
  const Bytes asText = tapegen::frameBits(tapegen::makeFrame(tapegen::tapeText(text), 5));
  const Bytes asBinary = tapegen::frameBits(tapegen::makeFrame(binary, 4));
  // The same file taken as binary keeps its LF, as tapeText() is not applied, and gets header 4
  // instead of 5.
  const Bytes textAsBinary = tapegen::frameBits(tapegen::makeFrame(text, 4));
  tapegen::Recording r;
  r.leadOut = 0.5;
  struct Case {
    const char* arguments;
    std::vector<Bytes> files;
  };
  // Text is the mode until an option changes it, and a mode stays in force across other options
  // and the -- mark. The third row records a.txt twice, first as a text and then as a binary file,
  // which gives two different signals.
  for (const Case& c : {
           Case{"a.txt --binary b.bin out.wav", {asText, asBinary}},
           Case{"--binary b.bin --text a.txt out.wav", {asBinary, asText}},
           Case{"--text a.txt --binary b.bin a.txt out.wav", {asText, asBinary, textAsBinary}},
           Case{"--binary b.bin --seed=1 --text -- a.txt out.wav", {asBinary, asText}},
       }) {
    ASSERT_EQ(tapegen(c.arguments), 0) << c.arguments << ": " << textOf("stderr.txt");
    EXPECT_EQ(read("out.wav"),
              tapegen::soundFile(tapegen::record(c.files, r), tapegen::Encoding::Unsigned8))
        << c.arguments;
  }
  // Given after every INPUT, a mode would hold for none of them.
  for (const char* arguments :
       {"b.bin out.wav --binary", "b.bin --binary out.wav", "--binary b.bin --text out.wav"}) {
    fs::remove(dir / "out.wav");
    EXPECT_EQ(tapegen(arguments), 2) << arguments;
    EXPECT_NE(textOf("stderr.txt").find("holds for the INPUTs after it, and none follows it"),
              std::string::npos)
        << textOf("stderr.txt");
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
}

TEST_F(TapegenTool, TakesOptionsAsOtherToolsDo) {
  // A name that looks like an option is given either as ./--in or after the -- mark. The small
  // letters would be refused in a text, hence the binary mode in each run.
  write("--in", {'a', 'b'});
  ASSERT_EQ(tapegen("--binary --dc-offset=-7 --wow=1 ./--in plain.wav"), 0);
  // --wow is a whole name, though --wow-rate begins with it.
  for (const char* arguments :
       {"--bin --dc -7 --wow 1 -- --in out.wav", "--bin ./--in out.wav --dc=-7 --wow=1"}) {
    fs::remove(dir / "out.wav");
    // --bin and --dc are unique beginnings of --binary and --dc-offset, -7 after a space is a
    // value and not an option, and in the second form options follow the file names. Both must
    // give the bytes of the fully spelled run.
    ASSERT_EQ(tapegen(arguments), 0) << textOf("stderr.txt");
    EXPECT_EQ(read("out.wav"), read("plain.wav")) << arguments;
  }
  EXPECT_EQ(tapegen("--version"), 0);
  EXPECT_EQ(textOf("stdout.txt"), "tapegen " TARN_VERSION "\n");
}

TEST_F(TapegenTool, RefusesWhatItCannotRecord) {
  write("small.txt", {'O', 'K', 0x0A, 'n', 'o'});
  EXPECT_EQ(tapegen("small.txt out.wav"), 1);
  EXPECT_NE(textOf("stderr.txt").find("byte 0x6E at offset 3"), std::string::npos)
      << textOf("stderr.txt");
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_EQ(tapegen("--binary small.txt out.wav"), 0) << "a binary file may hold any byte";

  // An input that cannot be read is named with the reason, and no output is made.
  fs::create_directory(dir / "folder");
  write("ok.txt", {'O', 'K', 0x0A});
  fs::remove(dir / "out.wav");
  for (const auto& [input, reason] :
       {std::pair{"missing.txt", "tapegen: missing.txt: No such file or directory\n"},
        std::pair{"folder", "tapegen: folder: Is a directory\n"}}) {
    for (const char* mode : {"", "--binary "}) {
      // The readable ok.txt comes first, so the failure is met at the second input, and out.wav
      // must still not exist.
      EXPECT_EQ(tapegen(std::string(mode) + "ok.txt " + input + " out.wav"), 1) << input;
      EXPECT_EQ(textOf("stderr.txt"), reason);
      EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
  }
  // Nor is an input written over, under any of its names.
  write("in.wav", {'O', 'K'});
  // A hard link is the same file under an unrelated name, so comparing path strings would miss it.
  fs::create_hard_link(dir / "in.wav", dir / "link.wav");
  for (const char* output : {"in.wav", "./in.wav", "link.wav"}) {
    EXPECT_EQ(tapegen(std::string("--binary in.wav ") + output), 1) << output;
    EXPECT_NE(textOf("stderr.txt").find("is also an input"), std::string::npos)
        << textOf("stderr.txt");
    EXPECT_EQ(read("in.wav"), (Bytes{'O', 'K'}));
  }
  struct Refusal {
    const char* arguments;
    const char* message;
  };
  // small.txt holds an 'n', which a text run refuses with status 1, so status 2 shows that the
  // command line is judged before the input's contents. Several rows sit on a limit: 11025 is
  // exactly half of the default rate of 22050, and equal values of 3000 for the two filters are
  // refused too. --dropout begins three options, so it is ambiguous. --lose=1:500 covers 1.0 to
  // 1.5 s, and the repeat at 1.4 s falls within it.
  for (const Refusal& refusal : {
           Refusal{"--jitter=6 small.txt x.wav", "--jitter must stay below half of --half-cell"},
           Refusal{"--noise=loud small.txt x.wav", "--noise: 'loud' is not a number from 0 to 255"},
           Refusal{"--sync=256 small.txt x.wav", "--sync: '256' is not a number from 0 to 255"},
           Refusal{"--speed=2 small.txt x.wav", "tapegen: unrecognized option"},
           Refusal{"--dropout=1 small.txt x.wav", "ambiguous"},
           Refusal{"--format=s32 small.txt x.wav",
                   "--format: 's32' is none of u8, s16, s24 or f32"},
           Refusal{"--stereo=centre small.txt x.wav",
                   "--stereo: 'centre' is none of left, right or both"},
           Refusal{"--invert=1 small.txt x.wav", "doesn't allow an argument"},
           Refusal{"--low-pass=11025 small.txt x.wav", "--low-pass must lie below half of --rate"},
           Refusal{"--high-pass=3000 --low-pass=3000 small.txt x.wav",
                   "--high-pass must lie below --low-pass"},
           Refusal{"--wow=11 small.txt x.wav", "--wow: '11' is not a number from 0 to 10"},
           Refusal{"- - x.wav", "standard input can be read only once"},
           Refusal{"small.txt x.wav --wow", "requires an argument"},
           Refusal{"--high-pass-order=3 small.txt x.wav", "'3' is none of 1 or 2"},
           Refusal{"small.txt x.xyz", "'x.xyz': "},
           Refusal{"--lose=5 small.txt x.wav", "--lose: '5' is not SECONDS:MS"},
           Refusal{"--repeat=1:0 small.txt x.wav", "--repeat: '1:0' is not SECONDS:MS"},
           Refusal{"--repeat=1:5x small.txt x.wav", "--repeat: '1:5x' is not SECONDS:MS"},
           Refusal{"--lose=1:500 --repeat=1.4:5 small.txt x.wav",
                   "--lose and --repeat must not overlap"},
           Refusal{"--print-through=0 small.txt x.wav",
                   "--print-through: '0' is not a number from -120 to -1"},
           Refusal{"--stop-at=-1 small.txt x.wav", "--stop-at: '-1' is not a number"},
           Refusal{"small.txt small.txt", "'small.txt': "},
       }) {
    EXPECT_EQ(tapegen(refusal.arguments), 2) << refusal.arguments;
    EXPECT_NE(textOf("stderr.txt").find(refusal.message), std::string::npos)
        << textOf("stderr.txt");
  }
  EXPECT_EQ(tapegen("small.txt"), 2);
  EXPECT_FALSE(fs::exists(dir / "x.wav"));
  EXPECT_FALSE(fs::exists(dir / "x.xyz"));
  EXPECT_EQ(tapegen("--help"), 0);
  const std::string help = textOf("stdout.txt");
  EXPECT_NE(help.find("Usage: tapegen"), std::string::npos);
  // Both sides are true or false, so the help must mention the missing library exactly in the
  // builds that lack it.
  EXPECT_EQ(help.find("built without libsndfile") == std::string::npos,
            tapegen::writesEveryFormat());
  EXPECT_EQ(tapegen("-h"), 0);
  EXPECT_EQ(textOf("stdout.txt"), help);
}

TEST_F(TapegenTool, WritesTheKindOfFileItsOutputIsNamedFor) {
  write("a.bin", {0x00, 0x11, 0xFF});
  const int status = tapegen("--binary a.bin tape.flac");
  if (!tapegen::writesEveryFormat()) {
    EXPECT_EQ(status, 2);
    EXPECT_NE(textOf("stderr.txt").find("writes WAV files only, not .flac"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "tape.flac"));
    return;
  }
  ASSERT_EQ(status, 0) << textOf("stderr.txt");
  EXPECT_EQ(textOf("tape.flac").substr(0, 4), "fLaC");
  // Into a pipe the file is made in memory first, and is the same file; standard output
  // is a WAV file.
  ASSERT_EQ(mkfifo((dir / "pipe.flac").c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, so cat is started first, in the
  // background. Full paths are needed because this command does not go through tapegen() and its
  // change of folder.
  const std::string reader =
      "cat '" + (dir / "pipe.flac").string() + "' >'" + (dir / "piped.flac").string() + "' & ";
  // wait holds the shell until cat has copied the last bytes; without it piped.flac could be read
  // while still incomplete.
  ASSERT_EQ(std::system((reader + "'" TAPEGEN_BINARY "' --binary '" + (dir / "a.bin").string() +
                         "' '" + (dir / "pipe.flac").string() + "'; wait")
                            .c_str()),
            0);
  EXPECT_EQ(read("piped.flac"), read("tape.flac"));
  ASSERT_EQ(tapegen("--binary a.bin -"), 0);
  EXPECT_EQ(textOf("stdout.txt").substr(0, 4), "RIFF");
}

}  // namespace
