// What a person and a script are told: the report, the JSON, and the progress bar.
#include "prep/findings/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/file_descriptor.h"
#include "prep/common/progress.h"
#include "prep/findings/advice.h"
#include "prep/findings/labels.h"
#include "prep/tapeprep_test.h"

namespace {

using namespace prep;
using namespace preptest;

// A quiet stereo recording: a clean file, a suspect one, and signal that is in neither.
class Report : public ::testing::Test {
 protected:
  // Sets up two files at the prepared rate of 22050 Hz. The tests change `tape` or `f` and then
  // call advise() again, because the advice is worked out from what `f` holds at that moment.
  Report() {
    f.name = f.options.recording = "my tape.flac";
    f.options.output = "p.wav";
    f.format = "FLAC, Signed 16 bit PCM";
    f.rate = 44100;
    f.frames = 44100 * 90;
    // The report's figures follow from these: a level of 0.05 is 20 * log10(0.05) = -26.0 dBFS,
    // and a half cell of 24 samples at 44100 Hz is 0.5442 ms.
    f.analysis = {.facts = {{500}, {500}},
                  .choice = {{0.5f, -0.5f}},
                  .halfCell = 24.0,
                  .leaders = {},
                  .dataStarts = {},
                  .level = 0.05,
                  .mean = 0.001,
                  .wander = 0.002,
                  .snrDb = 31.0};
    // Positions in the readings, doubts and unread stretches count samples at this rate, not at
    // the recording's: 11025 is 0.5 s. The offset shown is the sample plus 44, so 11069, since the
    // prepared file has one byte a sample behind a 44-byte WAV header.
    f.preparedRate = 22050;
    f.preparedHalfCell = 12.0;
    // The 6.0 counts in lowest fundamentals, one cycle in four half cells: 22050 / (4 * 12) =
    // 459.4 Hz, times 6 gives the 2756 Hz of the report.
    tape[0].setting = {Setting::Way::Filtered, 6.0, 200.0};
    tape[0].reading.leaderStart = 11025;
    // Four of the bytes are the header on the tape, so the report shows 1800 bytes here and 700
    // for the second file.
    tape[0].reading.bytes.resize(1804);
    tape[1].setting = kRegenerated;
    tape[1].reading.leaderStart = 1323000;
    tape[1].reading.inverted = true;
    tape[1].reading.bytes.resize(704);
    // Byte numbers here count the header's four bytes too, while those in the report do not: 104
    // to 106 is shown as 100-102. A doubt without a last byte, like the open end, is shown as
    // "from 700".
    tape[1].doubts = {{Doubt::Weak, 1345050, 104, 106},
                      {Doubt::Weak, 1378125, 300, 300},
                      {Doubt::OpenEnd, 1433250, 704}};
    for (const TapeFile& file : tape) f.files.emplace_back(file, false);
    f.unread = {{1764000, 1874250}};
    f.trials = trials;
    advise(f);
  }
  // Declared before `f`, and so destroyed after it, because the entries in f.files go on reading
  // these files: a change to a reading shows in the output without a new entry. The places are
  // different: they are made from the doubts when a RecoveredFile is built, so new doubts need a
  // new one.
  TapeFile tape[2];
  Trial trials[1] = {{kRegenerated, {}}};
  Findings f;
};

TEST_F(Report, ForAPerson) {
  // The whole text is compared, so any change to wording, column widths or the order of the advice
  // has to be made here as well.
  EXPECT_EQ(textReport(f),
            R"(tapeprep: my tape.flac: FLAC, Signed 16 bit PCM, 2 channels at 44100 Hz, 90.0 s
  channel:    sum of 1 + inverted 2 of 2
  half cell:  24.000 samples (0.5442 ms); at this rate N=35 MIN=12 GL=10 fit
  wave:       smooth (third harmonic 0 % of the leader's tone)
  level:      -26.0 dBFS; DC +0.0010, wander 0.20 %; SNR 31.0 dB; clipped 0.000 %
  prepared:   p.wav, 8-bit mono at 22050 Hz, half cell 12.00 samples

  file        time     offset    bytes  verdict  mode    read as
     1    0:00.500      11069     1800  clean    binary  filtered to 2756 Hz, 200 Hz undone
     2    1:00.000    1323044      700  suspect  binary  regenerated, inverted

  to get the files as files/01.bin and so on:
    tapeprep --extract=files 'my tape.flac'

  file 2 is suspect in 3 places (its bytes count from 0):
    place        time     offset            bytes  why
        1    1:01.000    1345094          100-102  weak signal (a dropout or a click)
        2    1:02.500    1378169              296  weak signal (a dropout or a click)
        3    1:05.000    1433294         from 700  no clean end: bytes may be missing
    try: record at a higher level: the tape peaks at -26 dBFS, -6 is right
    try: take one channel alone: --channel=1 or --channel=2
    try: clean the heads, record the tape again and merge the takes: tapeprep --extract=files 'my tape.flac' AGAIN.wav

  tape signal in no file from 1:20.000 to 1:25.000 (offset 1764044)
    try: record from before the leader of the first file
    try: give --sync=BYTE if the tape has another sync byte
    try: clean the heads and record the tape again
)");
  EXPECT_EQ(warningOf(f), "1 of 2 files is suspect; there is tape signal that is in no file");

  // Once a file has been extracted the report names where it is, and one that has only its own
  // wave gets the tarn command to read it. The sync option appears in that command in decimal.
  f.options.sync = 90;
  f.files[0].extracted = "out/01.bin";
  f.files[1].split = "p-2.wav";
  advise(f);
  EXPECT_NE(textReport(f).find("\n  file 1 is out/01.bin\n"
                               "  to get file 2:  tarn IN=p-2.wav OUT=02.bin BINARY=1 SYNXRO=90\n"),
            std::string::npos);
}

// Of three takes merged: each take, how each read each file alone, and the takes at each place.
void asThreeTakes(Findings& f, TapeFile (&tape)[2]) {
  // The last field is the take's offset from the first in seconds. A negative one reads as "ahead
  // of the first", and an empty one means that no file is shared to measure it by, which the JSON
  // gives as null.
  f.takes = {{"my tape.flac", "FLAC, Signed 16 bit PCM", 44100, 0.0},
             {"again.wav", "WAV, Unsigned 8 bit PCM", 22050, -0.25},
             {"late.wav", "WAV, Signed 16 bit PCM", 48000, std::nullopt}};
  // The last field is a set of takes, the lowest bit being take 1: 0b101 is takes 1 and 3, 0b010
  // is take 2. The first two doubts share byte 106, so they make one place in the report with both
  // reasons, each with its own takes.
  tape[1].doubts = {{Doubt::Weak, 1345050, 104, 106, 0b101},
                    {Doubt::TakesDisagree, 1345094, 106, 106, 0b010},
                    {Doubt::OpenEnd, 1433250, 704}};
  // Built again because the entries made in the fixture still hold the places of the old doubts.
  f.files.clear();
  for (const TapeFile& file : tape) f.files.emplace_back(file, false);
  // One pair for each take, in the order of f.takes: whether the take has the file, and whether it
  // reads it clean on its own. The second value means nothing when the first is false, and the
  // JSON then has a null verdict.
  f.files[0].takes = {{true, true}, {true, false}, {false, false}};
  f.files[1].takes = {{true, false}, {true, false}, {true, true}};
  advise(f);
}

TEST_F(Report, OfSeveralTakes) {
  asThreeTakes(f, tape);
  const std::string text = textReport(f);
  EXPECT_NE(text.find("\n  takes:      3, merged bit by bit\n"
                      "    take 1:   my tape.flac: FLAC, Signed 16 bit PCM at 44100 Hz, the first\n"
                      "    take 2:   again.wav: WAV, Unsigned 8 bit PCM at 22050 Hz, 0.250 s ahead "
                      "of the first\n"
                      "    take 3:   late.wav: WAV, Signed 16 bit PCM at 48000 Hz, no file in "
                      "common with the first\n"),
            std::string::npos)
      << text;
  // Takes with the same result are named together and the clean ones come first, so take 3 leads
  // the line of file 2.
  EXPECT_NE(text.find("\n  file 1 in the takes: take 1 clean alone; take 2 suspect alone; take 3 "
                      "not found\n"
                      "  file 2 in the takes: take 3 clean alone; takes 1 and 2 suspect alone\n"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("  100-102  weak signal (a dropout or a click) in takes 1 and 3; takes read it "
                "otherwise, each sure, against take 2\n"),
      std::string::npos)
      << text;

  const std::string json = jsonReport(f);
  EXPECT_NE(json.find(R"("takes": [
    {"name": "my tape.flac", "format": "FLAC, Signed 16 bit PCM", "rate_hz": 44100, "offset_s": 0.0000},
    {"name": "again.wav", "format": "WAV, Unsigned 8 bit PCM", "rate_hz": 22050, "offset_s": -0.2500},
    {"name": "late.wav", "format": "WAV, Signed 16 bit PCM", "rate_hz": 48000, "offset_s": null}
  ],)"),
            std::string::npos)
      << json;
  // The JSON keeps the doubts apart where the report joins them into one place, so each reason
  // here has only its own takes.
  EXPECT_NE(json.find(R"("reason": "weak", "takes": [1, 3]})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("reason": "takes_disagree", "takes": [2]})"), std::string::npos);
  EXPECT_NE(
      json.find(
          R"("takes": [{"found": true, "verdict": "clean"}, {"found": true, "verdict": "suspect"}, {"found": false, "verdict": null}])"),
      std::string::npos)
      << json;
}

// Each row: the doubts of file 2 (its bytes on the tape, 4 header bytes first), and the places
// the report shows for them.
struct Places {
  const char* name;
  std::vector<Flaw> doubts;
  // One entry for each place expected, in the report's order. Both lists are shorter than `doubts`
  // where doubts are joined.
  Words bytes, why;
};

TEST_F(Report, PlacesThatTouchAreOnePlaceOfEveryReason) {
  const Places cases[] = {
      {"apart by a byte",
       {{Doubt::Weak, 1345050, 104, 105}, {Doubt::Weak, 1346050, 107, 107}},
       {"100-101", "103"},
       {"weak signal (a dropout or a click)", "weak signal (a dropout or a click)"}},
      {"side by side",
       {{Doubt::Weak, 1345050, 104, 105}, {Doubt::Alert, 1346050, 106, 106}},
       {"100-102"},
       {"weak signal (a dropout or a click); decoder's alert: may be shifted"}},
      {"overlapping, the same reason",
       {{Doubt::Weak, 1345050, 104, 109}, {Doubt::Weak, 1346050, 108, 114}},
       {"100-110"},
       {"weak signal (a dropout or a click)"}},
      // An alert may shift every later byte: it arises at its first, and there it is a place.
      {"bytes that may be shifted to the end",
       {{Doubt::Alert, 1345050, 204},
        {Doubt::Weak, 1346050, 205, 205},
        {Doubt::Weak, 1347050, 304, 304}},
       {"from 200", "300"},
       {"decoder's alert: may be shifted; weak signal (a dropout or a click)",
        "weak signal (a dropout or a click)"}},
      {"into the open end",
       {{Doubt::Weak, 1345050, 694, 703}, {Doubt::OpenEnd, 1433250, 704}},
       {"from 690"},
       {"weak signal (a dropout or a click); no clean end: bytes may be missing"}},
  };
  for (const Places& c : cases) {
    tape[1].doubts = c.doubts;
    // The doubts are grouped into places while the entry is built, so assigning to tape[1].doubts
    // alone would leave the places of the row before.
    f.files[1] = RecoveredFile(tape[1], false);
    advise(f);
    Words bytes, why;
    for (const Place& place : f.files[1].places) {
      bytes.push_back(bytesText(place));
      // Finds the place's row by its bytes and the two spaces that end that column, then keeps
      // what follows. For "100-101" that leaves the reasons up to the end of the report, which the
      // next statement cuts at the line's end.
      why.push_back(
          textReport(f).substr(textReport(f).find(bytes.back() + "  ") + bytes.back().size() + 2));
      why.back().resize(why.back().find('\n'));
    }
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    // Joining is for the reader of the report only: two doubts side by side are one place there,
    // but still two reasons in the JSON.
    EXPECT_EQ(valuesOf(jsonReport(f), "reason").size(), c.doubts.size()) << c.name;
  }
}

TEST_F(Report, AtMostTenPlacesAFileAndTheJsonListsThemAll) {
  // Bytes 10, 13 and so on to 598 are 197 doubts a file. The two bytes between neighbours keep
  // them from touching, so each is a place of its own, 394 in all.
  for (TapeFile& file : tape) {
    file.doubts.clear();
    for (std::int32_t byte = 10; byte < 600; byte += 3)
      file.doubts.push_back({Doubt::Weak, file.reading.leaderStart + 400 * byte, byte, byte});
  }
  for (std::size_t i = 0; i < 2; ++i) f.files[i] = RecoveredFile(tape[i], false);
  advise(f);
  const std::string report = textReport(f);
  EXPECT_LE(std::count(report.begin(), report.end(), '\n'), 60) << report;
  // The tenth doubt is at byte 10 + 9 * 3 = 37, shown as 33 without the header. Its sample is
  // 11025 + 400 * 37 = 25825, which is 1.171 s and offset 25869. The 187 left out are 197 - 10.
  EXPECT_NE(report.find("       10    0:01.171      25869               33  weak signal (a dropout "
                        "or a click)\n    and 187 more (--json lists them)\n"),
            std::string::npos)
      << report;
  // The places left out of the report keep their numbers: file 2 begins at 198, so its tenth place
  // is 207.
  EXPECT_NE(report.find("\n      207    1:00.671    1337844               33  weak signal"),
            std::string::npos)
      << "the places count on from file to file\n"
      << report;
  EXPECT_EQ(valuesOf(jsonReport(f), "reason").size(), 2 * 197u);
  EXPECT_EQ(valuesOf(jsonReport(f), "place").back(), "394");
  // A number names the place that the report gives it, which --place draws.
  EXPECT_EQ(f.place(197)->place, &f.files[0].places.back());
  // Place numbers count from 1, but `file` is an index from 0, so 1 is the second file.
  EXPECT_EQ(f.place(198)->file, 1u);
  EXPECT_EQ(f.place(198)->place, &f.files[1].places.front());
  EXPECT_EQ(f.place(394)->place, &f.files[1].places.back());
  // The numbers just outside 1 to 394 give an empty result, not the nearest place.
  EXPECT_FALSE(f.place(0) || f.place(395));
}

TEST_F(Report, ALabelForEachFileAndEachPlaceInsideTheRecording) {
  // A file's label runs from its leader to this end: 120000 / 22050 = 5.442177 s.
  tape[0].reading.end = 120000;
  tape[1].reading.end = 1433250;
  // Listed out of order on purpose of the check: the open start comes third here, but its label is
  // the first of the places. Its sample of -40 is held at 0 s, and its byte 0, which lies in the
  // header, is shown as 0 and not as -4. Weak and alert touch at bytes 106 and 107, so they share
  // a label from the first one's sample to the last one's, 250 samples or 0.011338 s.
  tape[1].doubts = {{Doubt::Weak, 1345050, 104, 106},
                    {Doubt::Alert, 1345300, 107, 107},
                    {Doubt::OpenStart, -40, 0},
                    {Doubt::RecordingEnds, 1433250, 704}};
  f.frames = 2866000;  // the prepared signal runs a little beyond the recording
  f.files[1] = RecoveredFile(tape[1], false);
  // The recording ends at 2866000 / 44100 = 64.988662 s. File 2 and its last place would reach
  // 1433250 / 22050 = 65 s, so both are cut to the recording's end. The files come first, then the
  // places.
  EXPECT_EQ(labelTrack(f),
            "0.500000\t5.442177\tfile 1\n"
            "60.000000\t64.988662\tfile 2\n"
            "0.000000\t0.000000\tfile 2: bytes from 0 may be another file's rest\n"
            "61.000000\t61.011338\tfile 2: bytes 100-103 weak signal, decoder's alert\n"
            "64.988662\t64.988662\tfile 2: bytes from 700 recording ends\n");
}

struct Channels {
  const char* name;
  // Of the three figures, the last compares the channel with the first one: 1 for the same signal,
  // near -1 for its inverse. The rows change one figure at a time to show which differences count.
  std::vector<ChannelFacts> facts;
  bool advised;
};

TEST_F(Report, ChannelAdviceOnlyWhereTheChannelsCarryTheTapeDifferently) {
  // The sign does not matter, nor does a decibel between the channels, but 6 dB does. How alike
  // they must be depends on the noise: two copies of one signal, each with noise 10 dB below it,
  // agree only to about 10 / 11 = 0.91, so 0.9 is no difference at 10 dB, while 0.75 at 30 dB is
  // one.
  const Channels cases[] = {
      {"the same signal twice", {{500, 30.0, 1.0}, {500, 30.0, 1.0}}, false},
      {"one of them inverted", {{500, 30.0, 1.0}, {498, 29.0, -0.999}}, false},
      {"noisy, each with noise of its own", {{500, 10.0, 1.0}, {500, 10.0, 0.9}}, false},
      {"a dropout in one", {{500, 30.0, 1.0}, {300, 30.0, 0.99}}, true},
      {"one much noisier", {{500, 30.0, 1.0}, {500, 24.0, 0.99}}, true},
      {"not the same signal", {{500, 30.0, 1.0}, {500, 30.0, 0.75}}, true},
  };
  const auto advised = [](const std::vector<std::string>& advice) {
    return std::any_of(advice.begin(), advice.end(),
                       [](const std::string& a) { return a.find("--channel") != a.npos; });
  };
  for (const Channels& c : cases) {
    // The file entries can stay, as only the advice depends on the channels. advise() replaces the
    // old advice instead of adding to it: the fixture's own facts had already led to channel
    // advice for file 2, and the first row expects none.
    f.analysis.facts = c.facts;
    advise(f);
    EXPECT_EQ(advised(f.files[1].advice), c.advised) << c.name;
    EXPECT_EQ(advised(f.unreadAdvice), c.advised) << c.name;
  }
  // Where the recording stops inside the file, no channel holds more of it.
  tape[1].doubts = {{Doubt::RecordingEnds, 1433250, 704}};
  f.files[1] = RecoveredFile(tape[1], false);
  advise(f);
  // The facts are still those of the last row, which did lead to channel advice, so it is the
  // reason of the doubt alone that keeps it away here.
  EXPECT_FALSE(advised(f.files[1].advice));
  EXPECT_EQ(f.files[1].advice[0], "record the tape further: the recording stops inside the file");
}

TEST_F(Report, ForAScriptWithEveryFieldInItsDocumentAndTheManual) {
  std::string json = jsonReport(f);
  EXPECT_EQ(valuesOf(json, "verdict"), (Words{"clean", "suspect"}));
  EXPECT_EQ(valuesOf(json, "level_dbfs"), Words{"-26.02"});
  // The filtered file has a band; the regenerated file and the one trial, also regenerated, have
  // none and give null.
  EXPECT_EQ(valuesOf(json, "band_top_hz"), (Words{"2756", "null", "null"}));
  // An open end has a first byte but no known length, so its count of bytes is 0.
  EXPECT_NE(json.find(R"(
      "suspects": [
        {"place": 1, "time_s": 61.000, "offset": 1345094, "byte": 100, "bytes": 3, "header": false, "reason": "weak", "takes": []},
        {"place": 2, "time_s": 62.500, "offset": 1378169, "byte": 296, "bytes": 1, "header": false, "reason": "weak", "takes": []},
        {"place": 3, "time_s": 65.000, "offset": 1433294, "byte": 700, "bytes": 0, "header": false, "reason": "open_end", "takes": []}
      ],
)"),
            std::string::npos)
      << json;

  // And the fields of several takes.
  asThreeTakes(f, tape);
  // Two documents one after the other are not valid JSON, but the loop below only looks for field
  // names in the text.
  json += jsonReport(f);
  // A document that cannot be opened leaves its stream empty, and every field is then reported as
  // missing from it.
  std::ostringstream document, manual;
  document << std::ifstream(TARN_TAPEPREP_DOC).rdbuf();
  manual << std::ifstream(TAPEPREP_MANUAL).rdbuf();
  // A quote, a colon and a space end a field's name, and the quote before that begins it: in
  // "rate_hz": 44100 this takes out rate_hz. String values are followed by a comma or a bracket,
  // so they are passed over.
  for (std::size_t end = 0; (end = json.find("\": ", end + 1)) != std::string::npos;) {
    const std::size_t start = json.rfind('"', end - 1) + 1;
    const std::string field = json.substr(start, end - start);
    EXPECT_NE(document.str().find('`' + field + '`'), std::string::npos) << field;
    EXPECT_NE(manual.str().find("\\fB" + field + "\\fR"), std::string::npos) << field;
  }
}

// Runs against a pseudo-terminal: the program or a Progress writes to `terminal` as its standard
// error, and the test reads the same bytes from `master`, control characters included.
class ProgressBar : public TapeprepTest {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm", 1);
    // The other side cannot be opened until it has been granted and unlocked, so this comes before
    // the open below.
    ASSERT_TRUE(master.valid() && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0);
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test, and O_CLOEXEC
    // keeps a child from inheriting this descriptor beside the one it is given, which could hold
    // the terminal open.
    terminal =
        platform::FileDescriptor::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  void resize(unsigned short columns) {
    const winsize size{25, columns, 0, 0};
    ASSERT_EQ(::ioctl(master.get(), TIOCSWINSZ, &size), 0);
  }
  // All that was written to the terminal, once nobody has it open any more.
  std::string written() {
    // While this descriptor is open the reads below would wait for more instead of ending. It is
    // not opened again, so this can be called once in a test, after everything that needs
    // `terminal`.
    terminal.close();
    std::string text;
    char block[4096];
    // The read waits while a child still has the terminal open, and fails once the last writer has
    // closed it, which ends the loop.
    for (ssize_t got; (got = ::read(master.get(), block, sizeof block)) > 0;)
      text.append(block, static_cast<std::size_t>(got));
    return text;
  }
  platform::FileDescriptor master{::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)}, terminal;
};

TEST_F(ProgressBar, FitsTheTerminalAsItIsAtEachMoment) {
  // Kept so that standard error can be put back before written() is called: until then descriptor
  // 2 is a second handle on the terminal, and the reads would never end.
  const platform::FileDescriptor error(::dup(STDERR_FILENO));
  ::dup2(terminal.get(), STDERR_FILENO);
  {
    // Lives in a block of its own, because it clears the bar when it is destroyed, and that has to
    // reach the terminal before standard error is put back. It is the last line expected below.
    Progress progress(true);
    for (const unsigned short columns : {80, 50, 20, 3}) {
      resize(columns);
      progress.startPass("analysing", 10);
    }
  }
  ::dup2(error.get(), STDERR_FILENO);
  // Each bar stops one column short of the width: 79 characters at 80 columns, 49 at 50. The
  // brackets shrink first, from 41 dots to 11; at 20 columns they are gone and the name is cut,
  // and at 3 only blanks are left.
  EXPECT_EQ(
      written(),
      "\rtapeprep: analysing            [.........................................]   0%\033[J\r"
      "\rtapeprep: analysing            [...........]   0%\033[J\r"
      "\rtapeprep: analy  0%\033[J\r"
      "\r  \033[J\r"
      "\r \033[J\r");
}

TEST_F(ProgressBar, IsDrawnInPlaceOnATerminalOnlyAndGoneBeforeTheReport) {
  tapegen::Recording recording = at(8000);
  recording.leadOut = 31;
  record({payload(20, 1)}, recording);
  const BatchResult piped = tapeprep({"tape.wav", "p.wav"});
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err.find('\r'), std::string::npos);

  resize(60);
  const auto out = platform::FileDescriptor::open(path("stdout").c_str(), O_WRONLY | O_CREAT, 0600);
  // Only standard error goes to the terminal. Standard output goes to a file, so that what is read
  // back is the bar and the report alone.
  const pid_t child =
      startBatchOf(TAPEPREP_BINARY, {"tape.wav", "p.wav"}, dir, out.get(), terminal.get());
  // Read before waiting for the child: a terminal holds only so much unread output, and a child
  // blocked on a full one would never exit.
  const std::string shown = written();
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(textOf("stdout"), "");
  // The report begins with the name of the recording, so all before it is the bar. It must hold no
  // line end and finish by clearing its line, or remains of it would stand before the report.
  const std::string bar = shown.substr(0, shown.find("tapeprep: tape.wav"));
  EXPECT_TRUE(bar.starts_with("\rtapeprep: analysing")) << shown;
  EXPECT_NE(bar.find("\rtapeprep: writing"), std::string::npos);
  EXPECT_EQ(bar.find('\n'), std::string::npos);
  EXPECT_TRUE(bar.ends_with("\r\r \033[J\r"));
}

// A pipe is copied before anything else can be done: how much has come is shown meanwhile.
TEST_F(ProgressBar, ShowsAPipeBeingReadAndOnlyOnATerminal) {
  tapegen::Recording recording = at(8000);
  recording.leadOut = 31;
  record({payload(20, 1)}, recording);
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing waits until somebody opens it for reading, so this must come after
  // the child is started. The descriptor closes on return, which is how the child learns that its
  // input is at an end.
  const auto feed = [&] {
    const auto in = platform::FileDescriptor::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string bytes = textOf("tape.wav");
    ASSERT_TRUE(in.writeAll(bytes.data(), bytes.size()));
  };
  const auto out = platform::FileDescriptor::open(path("stdout").c_str(), O_WRONLY | O_CREAT, 0600);
  const auto error =
      platform::FileDescriptor::open(path("stderr").c_str(), O_WRONLY | O_CREAT, 0600);
  // The name "-" makes the program read its standard input, which is the pipe here.
  pid_t child =
      startBatchOf(TAPEPREP_BINARY, {"-", "p.wav"}, dir, out.get(), error.get(), {.input = fifo});
  feed();
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(textOf("stderr").find('\r'), std::string::npos);

  resize(60);
  child = startBatchOf(TAPEPREP_BINARY, {"-", "p.wav"}, dir, out.get(), terminal.get(),
                       {.input = fifo});
  feed();
  const std::string shown = written();
  ::waitpid(child, nullptr, 0);
  // The size of a pipe is not known beforehand, so this stage shows the megabytes that have come
  // and no percentage. It is drawn from the start, at 0.0 MB.
  EXPECT_TRUE(shown.starts_with("\rtapeprep: reading              0.0 MB")) << shown;
  const std::size_t analysing = shown.find("\rtapeprep: analysing");
  // Asserted, since the check after it takes the text up to this position: reading must give way
  // to the analysis on the same line, with no line end between.
  ASSERT_NE(analysing, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(0, analysing).find('\n'), std::string::npos);
}

}  // namespace
