// The rules of the search and of the verdict, over made-up results of trials.
#include "prep/search/setting_search.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <tuple>

#include "prep/findings/advice.h"
#include "prep/findings/recovered_file.h"
#include "prep/recording/filters.h"

namespace {

using namespace prep;
using Files = std::vector<Reading>;

// A file of `bytes` bytes, read without a flaw unless one is added.
struct Read : Reading {
  // The bytes count up from 0, so two plain readings agree byte for byte and a shorter one is the
  // start of a longer. The leader starts 6000 samples before syncEnd and each byte takes 192
  // samples: the default spans 4000 to 10000 + 19200 = 29200.
  explicit Read(int count = 100, std::int32_t sync = 10000) {
    leaderStart = sync - 6000;
    syncEnd = sync;
    end = sync + 192 * count;
    bytes.resize(static_cast<std::size_t>(count));
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  }
  // These helpers change the object and return a copy of it, so calls chain on a temporary. A
  // named Read would be changed as well, which is why the tables copy first, as in
  // Read(faint).upsideDown().
  Read alert(int at) {
    return ++alerts, flaws.push_back({Doubt::Alert, positionOf(at), at}), *this;
  }
  // `count` raises the number of weak decisions but adds one flaw, so hair(0, 50) weighs 50 in a
  // comparison and shows a single doubt at byte 0.
  Read hair(int at, long count = 1) {
    return weak += count, flaws.push_back({Doubt::Marginal, positionOf(at), at}), *this;
  }
  Read faint(int at) { return weak += 9, flaws.push_back({Doubt::Weak, 0, at, at + 1}), *this; }
  // Flips all the bits and adds no flaw: the reading differs without a sign of it, so only a
  // comparison with another can show it. Byte 30 becomes 225.
  Read other(int at) { return bytes[static_cast<std::size_t>(at)] ^= 0xFF, *this; }
  Read upsideDown() { return inverted = true, *this; }
};

struct Results {
  Files upright, inverted, demodulated;
  std::vector<Stretch> unread = {};
};

// Plays one round: takes the settings the search proposes, answers each from the results by its
// kind and polarity, and hands the trials back in the order proposed. Filtered settings of one
// polarity thus all read alike.
SettingSearch afterFirstRound(const Results& results, const Steps& steps = {}) {
  SettingSearch search(steps, 12.0);
  std::vector<Trial> trials;
  for (const Setting& s : search.propose())
    trials.push_back(s.regenerated() ? Trial{s, results.demodulated, results.unread}
                                     : Trial{s, s.inverted ? results.inverted : results.upright});
  search.take(trials);
  return search;
}

// "+" as recorded, "-" inverted, "R" regenerated.
std::string letters(const std::vector<Setting>& settings) {
  std::string text;
  for (const Setting& s : settings) text += s.regenerated() ? 'R' : s.inverted ? '-' : '+';
  return text;
}

TEST(SettingSearch, GoesOnOnlyWhileSomethingIsInDoubtAndOnlyInThePolarityShown) {
  // Seven settings of the filters, each in both polarities. Where one polarity is enough, seven
  // signs are left; without undo one pair is left, without the band limit three.
  const std::string both = "+-+-+-+-+-+-+-";
  const Read faint = Read().faint(5), later(100, 200000);
  const struct {
    const char* name;
    Results results;
    std::string next;
    Steps steps = {};
  } cases[] = {
      {"both ways agree", {{Read()}, {}, {Read()}}, ""},
      {"the demodulator alone is sure", {{Read().alert(3).other(9)}, {}, {Read()}}, ""},
      {"a weak place", {{Read()}, {}, {faint}}, "+++++++"},
      {"a weak place, inverted", {{}, {Read()}, {Read(faint).upsideDown()}}, "-------"},
      {"only the demodulator reads", {{}, {}, {Read(faint).upsideDown()}}, "-------"},
      {"the filters contradict it", {{}, {Read()}, {faint}}, both},
      {"files of both polarities", {{}, {}, {faint, Read(later).upsideDown()}}, both},
      {"only a filtered wave reads", {{}, {Read().hair(3)}, {}}, "-------"},
      {"and that with alerts", {{}, {Read().alert(3)}, {}}, both},
      {"signal in no file", {{Read()}, {}, {Read()}, {{900000, 950000}}}, "+++++++"},
      {"nothing", {}, both},
      {"no polarity", {}, "+++++++", {.polarity = false}},
      {"no undo", {}, "+-", {.undo = false}},
      {"no band limit", {}, "+-+-+-", {.bandLimit = false}},
  };
  EXPECT_EQ(letters(SettingSearch({}, 12.0).propose()), "+-R");
  for (const auto& c : cases) {
    SettingSearch search = afterFirstRound(c.results, c.steps);
    EXPECT_EQ(letters(search.propose()), c.next) << c.name;
    // Even when the second round brings no results and the doubts still stand, no third round is
    // proposed, so each of these searches ends here.
    search.take({});
    EXPECT_EQ(letters(search.propose()), "") << c.name;
  }
}

// Each file: the way it is taken, and its doubts with their first bytes.
std::string judged(const Tape& tape) {
  std::string text;
  for (const TapeFile& file : tape.files) {
    text += text.empty() ? "" : " | ";
    text += letters({file.setting});
    for (const Flaw& flaw : file.doubts)
      text.append(" ")
          .append(textOf(flaw.doubt).key)
          .append("@")
          .append(std::to_string(flaw.first));
  }
  // One question mark for each stretch of signal in no file: "R open_end@100?" is one file from
  // the demodulator, in doubt after its last byte, and one such stretch.
  return text + std::string(tape.unread.size(), '?');
}

TEST(SettingSearch, TakesTheBestReadingOfEachFileAndDoubtsWhatItMust) {
  const Read second(100, 200000);
  // With this off the demodulator's wave is not the one taken, yet it still bears witness: its
  // bytes can put a filtered reading in doubt, and a file that it alone reads is reported as an
  // unread stretch.
  const Steps filtersOnly{.regenerate = false};
  // The positions follow from Read. Read(20, 15000) spans 9000 to 18840, inside the first file's
  // 4000 to 29200, so it must not count as a file of its own. Signal from 60000 on is near enough
  // to that end to leave the file open; signal from 900000 on is not.
  const struct {
    const char* name;
    Results results;
    std::string judged;
    Steps steps = {};
  } cases[] = {
      {"alike: the tape's own wave", {{Read()}, {}, {Read()}}, "+"},
      {"file by file", {{Read(), Read(second).hair(9)}, {}, {Read(), second}}, "+ | R"},
      // Bytes first, then alerts, then weak decisions.
      {"bytes before alerts", {{Read(5)}, {Read().alert(50)}, {}}, "- alert@50"},
      {"cut short", {{Read(40)}, {}, {Read().faint(40)}}, "R weak@40"},
      {"running on into noise", {{Read(130).alert(101)}, {}, {Read()}}, "+"},
      {"reading on without a flaw", {{Read(130)}, {}, {Read()}}, "+ disagreement@100"},
      {"alerts before hairs", {{Read().alert(90)}, {Read().hair(0, 50)}, {}}, "- marginal@0"},
      {"fewer hairs", {{Read().hair(0, 50)}, {Read().hair(0, 2)}, {}}, "- marginal@0"},
      {"a hair risks more than a weak bit", {{Read().hair(7)}, {}, {Read().faint(7)}}, "R weak@7"},
      // What either way doubts, and where they differ.
      {"weak, though alike", {{Read()}, {}, {Read().faint(7)}}, "+ weak@7"},
      {"they differ", {{Read().other(30)}, {}, {Read()}}, "R disagreement@30"},
      {"before the other's flaw",
       {{Read().other(30).alert(60)}, {}, {Read()}},
       "R disagreement@30"},
      {"behind the other's flaw", {{Read().hair(20).other(30)}, {}, {Read()}}, "R"},
      {"a hair confirmed", {{Read().hair(20)}, {}, {Read()}}, "+", filtersOnly},
      {"a hair that erred",
       {{Read().hair(20).other(30)}, {}, {Read()}},
       "+ disagreement@30",
       filtersOnly},
      {"an alert", {{Read().alert(20)}, {}, {Read()}}, "+ alert@20", filtersOnly},
      {"they differ in the last byte", {{Read().other(99)}, {}, {Read()}}, "R disagreement@99"},
      {"a filtered wave cut short where it is muted",
       {{Read(40).other(39)}, {}, {Read().faint(40)}},
       "R weak@40"},
      // A reading that needs another polarity or setting never overrules a clean one.
      {"another polarity, however sure",
       {{Read()}, {}, {Read().other(1).other(5).upsideDown()}},
       "+ disagreement@1"},
      {"another polarity that agrees with a third",
       {{Read()}, {Read().other(2).hair(9)}, {Read().other(2).upsideDown()}},
       "+ disagreement@2"},
      {"another setting, sure of more",
       {{Read()}, {}, {Read().faint(0).other(3).other(4).other(5)}},
       "+ weak@0 disagreement@3"},
      {"another polarity, against intervals told by a hair",
       {{Read().hair(4)}, {}, {Read().other(6).upsideDown()}},
       "+ disagreement@6"},
      {"another polarity, where the filtered wave falters",
       {{Read().alert(50)}, {}, {Read().upsideDown()}},
       "R"},
      {"heard but not read", {{}, {}, {Read()}}, "?", filtersOnly},
      // Where the files lie.
      {"a file inside a file", {{}, {Read(20, 15000)}, {Read()}}, "R"},
      {"a file inside a leader", {{Read(4, 7000)}, {}, {Read()}}, "R"},
      {"a sync byte in the data taken for the file's",
       {{Read()}, {}, {Read(70, 15000)}},
       "+ disagreement@0"},
      {"less than a header", {{Read(3)}, {}, {}}, ""},
      {"read by the filters alone", {{Read()}, {}, {}, {{4000, 29300}}}, "+"},
      {"signal behind it", {{}, {}, {Read()}, {{60000, 90000}}}, "R open_end@100?"},
      {"signal before it", {{}, {}, {Read()}, {{0, 3900}}}, "R open_start@0?"},
      {"signal far from it", {{}, {}, {Read()}, {{900000, 950000}}}, "R?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(judged(afterFirstRound(c.results, c.steps).tape()), c.judged) << c.name;
}

// The search ends a filtered wave's file where the demodulator heard its signal end, and
// weighs it so; the trials still tell what each setting read, round after round.
TEST(SettingSearch, TheTrialsTellWhatEachSettingReadThoughTheFileEndsWithItsSignal) {
  // The filtered reading of 130 bytes runs to 34960, which is 30 bytes of 192 samples past the
  // demodulator's end at 29200. The file is cut to 100 bytes, and the alert at 101 falls away with
  // the rest.
  SettingSearch search = afterFirstRound({{Read(130).alert(101)}, {}, {Read()}});
  // The second time round the tape is judged again after take({}). Had the cut been made in the
  // trial itself, its 130 bytes and its alert would be gone.
  for (int round = 0; round < 2; ++round) {
    const Trial& upright = search.trials().front();
    ASSERT_EQ(upright.files.size(), 1u);
    EXPECT_EQ(upright.files.front().size(), 130) << round;
    EXPECT_EQ(upright.alerts(), 1) << round;
    ASSERT_EQ(search.tape().files.size(), 1u);
    EXPECT_EQ(search.tape().files.front().reading.size(), 100) << round;
    EXPECT_TRUE(search.tape().files.front().doubts.empty()) << round;
    search.take({});
  }
}

TEST(SettingSearch, TheFilteredWaveForTheWholeRecordingReadsTheMostThenMeetsTheFewestFlaws) {
  const Setting plain{Setting::Way::Filtered, kSmoothTop},
      undone{Setting::Way::Filtered, kSmoothTop, 100.0};
  // Lies far behind the first file, so together with Read(60) it makes 120 bytes and beats a
  // single file of 100.
  const Read second(60, 200000);
  const struct {
    const char* name;
    Files first, other;
    Files demodulated = {};
    bool otherIsBest;
  } cases[] = {
      {"the most bytes", {Read(50)}, {Read()}, {}, true},
      {"bytes across the files", {Read(60), second}, {Read()}, {}, false},
      {"bytes before alerts", {Read().alert(5)}, {Read(50)}, {}, false},
      {"fewer alerts", {Read().alert(3).alert(9)}, {Read().alert(4)}, {}, true},
      {"alerts before weak bits", {Read().alert(3)}, {Read().hair(3, 40)}, {}, true},
      {"fewer weak bits", {Read().hair(3, 5)}, {Read().hair(3, 2)}, {}, true},
      {"the first tried of equals", {Read()}, {Read()}, {}, false},
      {"never the demodulator's, though it reads more",
       {Read(50)},
       {Read(40)},
       {Read(), second},
       false},
  };
  for (const auto& c : cases) {
    SettingSearch search({}, 12.0);
    // The trials are handed in without propose(), the demodulator's first, so neither its place
    // nor its bytes may make it win. `plain` comes before `undone`, which decides between equals.
    search.take({{kRegenerated, c.demodulated}, {plain, c.first}, {undone, c.other}});
    EXPECT_EQ(search.bestFiltered().setting, c.otherIsBest ? undone : plain) << c.name;
  }
}

TEST(RecoveredFile, SuspectsCountTheBytesOfTheFileAsItIsWritten) {
  // Byte 13 on the tape is a carriage return.
  const TapeFile file{kRegenerated,
                      Read(),
                      {{Doubt::Weak, 0, 1, 3},
                       {Doubt::Weak, 0, 12, 14},
                       {Doubt::Alert, 0, 90},
                       {Doubt::OpenEnd, 0, 100}}};
  // As binary, four header bytes are not written: tape bytes 12 to 14 become 8 to 10, and the
  // alert at 90 becomes 86 and lasts to the end at 96. The open end lies at 96 and covers 0 bytes.
  const auto places = [&](bool text) {
    std::vector<std::tuple<long, long, bool>> all;
    for (const Suspect& s : RecoveredFile(file, text).suspects)
      all.emplace_back(s.byte, s.bytes, s.header);
    return all;
  };
  using Places = std::vector<std::tuple<long, long, bool>>;
  // Bytes 1-3 are header bytes: not written, but the file is in doubt all the same.
  EXPECT_EQ(places(false), (Places{{0, 0, true}, {8, 3, false}, {86, 10, false}, {96, 0, false}}));
  // As text, five header bytes go, so byte 12 becomes 7. The line feed for the carriage return
  // makes the three bytes four, and it makes up for the fifth header byte afterwards: 90 - 5 + 1 =
  // 86.
  EXPECT_EQ(places(true), (Places{{0, 0, true}, {7, 4, false}, {86, 10, false}, {96, 0, false}}));
}

}  // namespace
