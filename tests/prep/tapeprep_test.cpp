// tapeprep among files, devices, pipes, signals and other runs.
#include "prep/tapeprep_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/file_descriptor.h"
#include "prep/common/failure.h"
#include "prep/common/text.h"
#include "prep/findings/outputs.h"
#include "prep/findings/recovered_file.h"
#include "prep/sound_file.h"

namespace {

using namespace preptest;
namespace fs = std::filesystem;

// Each run works in the test's own folder, and names() is the measure of what a run did to it: a
// helper that compares names before and after sees files added or gone, but not changed contents,
// so tests that care about those read the file back.
class TapeprepRun : public TapeprepTest {
 protected:
  // A 16-bit mono recording of the samples (full scale ±1).
  void writeSound(const std::string& name, const std::vector<float>& samples) {
    // The member hides the free function of the same name, so the call must be qualified. A failed
    // ASSERT returns from this helper only; the calling test goes on with the failure recorded.
    ASSERT_TRUE(preptest::writeSound(path(name), samples, 1, 44100));
  }
  // A tape of two short files; returns its prepared recording.
  Bytes shortTape() {
    record({payload(40, 1), payload(40, 2)}, at(22050));
    EXPECT_EQ(tapeprep({"tape.wav", "plain.wav"}).status, 0);
    Bytes prepared = readFile("plain.wav");
    // The prepared recording is kept in memory and its file removed, so that later comparisons of
    // names() find only tape.wav added by this helper.
    fs::remove(dir / "plain.wav");
    return prepared;
  }
  // The run fails with this message, and the folder is as before.
  void expectFailure(const Words& words, const std::string& message, const BatchSetup& setup = {}) {
    // The list is taken inside the helper, so whatever the test or a run still going has put there
    // counts as the state to be kept.
    const Words before = names();
    const BatchResult result = tapeprep(words, setup);
    EXPECT_EQ(result.status, 1);
    // The whole of standard error is compared, so a second line or a warning before the message
    // fails too.
    EXPECT_EQ(result.err, "tapeprep: " + message + "\n");
    EXPECT_EQ(names(), before);
  }
};

TEST_F(TapeprepRun, HelpVersionAndWrongWords) {
  const BatchResult help = tapeprep({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tapeprep [OPTION]... RECORDING OUTPUT.wav\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const BatchResult version = tapeprep({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tapeprep ", 0), 0u);
  // No words at all, a recording without an output, and an unknown option: wrong usage ends with
  // status 2, where a run that fails on its files ends with 1.
  for (const auto& words :
       std::vector<std::vector<std::string>>{{}, {"a.wav"}, {"--no-such", "a", "b"}}) {
    const BatchResult wrong = tapeprep(words);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err.rfind("tapeprep: ", 0), 0u) << wrong.err;
    EXPECT_NE(wrong.err.find("Try 'tapeprep --help' for more information."), std::string::npos);
  }
}

struct BadInput {
  std::string name;
  std::string recording;  // what the test's folder holds as in.wav, made by the case
  std::vector<std::string> words;
  std::string message;  // after "tapeprep: "
};

TEST_F(TapeprepRun, BadInputFailsWithAReasonAndLeavesNoFile) {
  writeFile("notes.txt", Bytes(2000, 'a'));
  writeFile("empty.wav", {});
  writeSound("silent.wav", std::vector<float>(44100, 0.0f));
  // Hiss and a steady tone: sound, but no stretch where a tape repeats one bit.
  std::vector<float> noise(88200);
  unsigned seed = 1;
  for (float& s : noise) {
    seed = seed * 1103515245u + 12345u;
    // The upper 16 bits modulo 2001 give 0 to 2000, which become -0.25 to 0.25. From seed 1 the
    // first step gives 1103527590, its upper half 16838, the remainder 830 and the sample -0.0425.
    // The fixed seed makes the same noise in every run.
    s = static_cast<float>((seed >> 16) % 2001) / 4000.0f - 0.25f;
  }
  writeSound("noise.wav", noise);
  const BadInput cases[] = {
      {"NotSound",
       "notes.txt",
       {"notes.txt", "out.wav"},
       "notes.txt: not a recording that can be read ("},
      {"Empty", "empty.wav", {"empty.wav", "out.wav"}, "empty.wav: the file is empty"},
      {"Missing", "", {"gone.wav", "out.wav"}, "gone.wav: No such file or directory"},
      {"Silent", "silent.wav", {"silent.wav", "out.wav"}, "silent.wav: the recording is silent"},
      {"NoLeader", "noise.wav", {"noise.wav", "out.wav"}, "noise.wav: no leader found: "},
      {"OutputIsTheRecording",
       "noise.wav",
       {"noise.wav", "noise.wav"},
       "noise.wav: the output would overwrite the recording itself"},
      {"OutputIsTheRecordingByAnotherName",
       "noise.wav",
       {"noise.wav", "./noise.wav"},
       "./noise.wav: the output would overwrite the recording itself"},
      {"NoSuchChannel",
       "noise.wav",
       {"--channel=3", "noise.wav", "out.wav"},
       "noise.wav: has no channel 3 (it has 1)"},
  };
  const std::vector<std::string> before = names();
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchResult result = tapeprep(c.words);
    EXPECT_EQ(result.status, 1);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: a
    // case may leave out the end of a message, such as the reason that follows the open bracket.
    EXPECT_EQ(result.err.rfind("tapeprep: " + c.message, 0), 0u) << result.err;
    // The first line break must be the last character. Empty output would pass here, as 0 - 1
    // wraps round to npos, but the prefix test above has caught it already.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
    EXPECT_EQ(names(), before) << "nothing written, nothing left behind";
  }
  // 88200 samples of 2 bytes behind a header of 44 bytes: the cases that name the recording as its
  // own output have not cut it short.
  EXPECT_EQ(readFile("noise.wav").size(), 88200u * 2 + 44);
}

TEST_F(TapeprepRun, AnOutputThatCannotBeWrittenFailsTheRunAndNothingIsLeft) {
  const Bytes prepared = shortTape();
  fs::create_directory(dir / "folder.wav");
  fs::create_directory(dir / "out-2.wav");
  writeFile("out.wav", {'o', 'l', 'd'});
  // The link leads to a name that does not exist yet, so the case that plots to link.svg while
  // writing new.wav needs the two found equal before there is a file to compare.
  fs::create_symlink("new.wav", dir / "link.svg");
  const std::string same = ": two outputs of this run would be the same file";
  // Each case's words follow tape.wav. The name of 256 letters is one longer than Linux file
  // systems take, and the size limit is one byte less than the prepared recording needs, so the
  // write fails only at its very end.
  const struct {
    Words words;
    std::string message;
    BatchSetup setup = {};
  } cases[] = {
      {{"no/such/out.wav"}, "no/such/out.wav: No such file or directory"},
      {{"folder.wav"}, "folder.wav: Is a directory"},
      {{"out.wav", "--plot=no/plot.svg"}, "no/plot.svg: No such file or directory"},
      {{"--extract=tape.wav"}, "tape.wav: Not a directory"},
      {{std::string(256, 'n')}, std::string(256, 'n') + ": File name too long"},
      {{"new.wav", "--plot=./new.wav"}, "./new.wav" + same},
      {{"new.wav", "--plot=link.svg"}, "link.svg" + same},
      {{"new.wav", "--split", "--plot=new-2.wav"}, "new-2.wav" + same},
      {{"--extract=a/b", "--output=a/b/02.bin"}, "a/b/02.bin" + same},
      // All or nothing: the second piece cannot be written, so neither is anything else.
      {{"--output=out.wav", "--split", "--extract=made"}, "out-2.wav: Is a directory"},
      {{"out.wav"}, "out.wav: File too large", {.fileSizeLimit = prepared.size() - 1}},
      // The report is an output too.
      {{"out.wav", "--json"}, "standard output: Bad file descriptor", {.closedDescriptors = {1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Words words{"tape.wav"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    expectFailure(words, c.message, c.setup);
    // The helper has compared only names; this shows that the old contents outlived the failed run
    // as well.
    EXPECT_EQ(textOf("out.wav"), "old");
  }
  // Every write to /dev/full fails for want of space, so these lines lose the report or, further
  // down, the messages on standard error; either fails the run. The two between send two outputs
  // to one place through standard output: the plot's own file opened by the shell, and the report
  // beside the recording.
  EXPECT_EQ(shell(R"("$0" --json tape.wav out.wav >/dev/full)").status, 1);
  EXPECT_EQ(shell(R"("$0" --plot=new.wav tape.wav - >new.wav)").status, 1);
  EXPECT_EQ(shell(R"("$0" --json tape.wav /dev/stdout)").out, "");
  EXPECT_EQ(shell(R"("$0" tape.wav out.wav 2>/dev/full)").status, 1);
  EXPECT_EQ(textOf("out.wav"), "old");
}

TEST_F(TapeprepRun, ANameThatCannotBeTakenAtTheEndGivesTheOthersBack) {
  writeFile("a", {'o', 'l', 'd'});
  {
    prep::Outputs outputs({});
    for (const char* name : {"a", "b", "c"}) outputs.add(path(name)).write("new");
    outputs.close();
    // The folder appears only after the outputs were added and closed, so the obstacle is met in
    // commit() and not earlier. By then "a" may have its new contents, which must be undone.
    fs::create_directory(dir / "c");
    EXPECT_THROW(outputs.commit(), prep::Failure);
  }
  // Checked behind the block, when the destructor of the outputs has run too: "b", which was not
  // there before, is gone again, and "c" is the test's own folder.
  EXPECT_EQ(names(), (Words{"a", "c"}));
  EXPECT_EQ(textOf("a"), "old");
}

TEST_F(TapeprepRun, EveryKindOfNameGetsTheSameRecording) {
  const Bytes prepared = shortTape();
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink("got.wav", dir / "link");
  // Each line must leave the recording in got.wav. The link is written twice, first leading
  // nowhere and then to a file. The name of 255 zeros is the longest allowed, so no longer name
  // can be made from it for a working file. TMPDIR=. puts temporary files where names() would show
  // one left behind. The wait lets the background reader finish before got.wav is read.
  const char* const lines[] = {
      R"("$0" tape.wav - >got.wav)",
      R"("$0" tape.wav /dev/stdout | cat >got.wav)",
      R"(cat fifo >got.wav & "$0" tape.wav fifo && wait && test -p fifo)",
      R"("$0" tape.wav link && "$0" tape.wav link && test -L link)",
      R"(n=$(printf %0255d 0); "$0" tape.wav $n && mv $n got.wav)",
      R"(: >got.wav; chmod 600 got.wav; "$0" tape.wav got.wav && test $(stat -c %a got.wav) = 600)",
      R"("$0" - got.wav <tape.wav)",
      R"(cat tape.wav | TMPDIR=. "$0" - got.wav)",
      R"(cat tape.wav >fifo & "$0" fifo got.wav)",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const BatchResult result = shell(line);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile("got.wav"), prepared);
    // With got.wav gone, the link leads nowhere again and the next line cannot pass on the result
    // of this one.
    fs::remove(dir / "got.wav");
    EXPECT_EQ(names(), (Words{"fifo", "link", "tape.wav"}));
  }
}

TEST_F(TapeprepRun, AStreamThatIsNoRecordingIsNotCopiedForEver) {
  // `yes` never ends by itself, so the test finishes only if the run stops reading and closes the
  // pipe.
  const BatchResult result = shell(R"(yes | "$0" - out.wav)");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("tapeprep: standard input: not a recording that can be read", 0), 0u)
      << result.err;
}

// However many settings are tried, no file but the output is written.
TEST_F(TapeprepRun, ARunNeedsNoRoomButThatOfItsOutput) {
  tapegen::Recording recording = at(44100);
  recording.response = {300, 6000};
  record({payload(100, 8)}, recording);
  const Words words{"--json", "--no-regenerate", "tape.wav", "p.wav"};
  const BatchResult free = tapeprep(words);
  // More than eight settings in the report show that the run really tried many, without which the
  // limit below would prove little.
  ASSERT_GT(valuesOf(free.out, "undo_hz").size(), 8u) << free.out;
  // The limit is the exact size of the first run's output, read before the second run replaces it.
  // The output just fits, and a larger working file would not.
  const BatchResult limited = tapeprep(words, {.fileSizeLimit = readFile("p.wav").size()});
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, free.out);
}

// A run that has claimed its outputs and waits for a recording that does not come.
class WaitingRun : public TapeprepRun {
 protected:
  void SetUp() override {
    // Both limits are 0, and the jobs started later inherit them. SIGQUIT and SIGXCPU are the two
    // that dump core by default.
    const rlimit noCore{};  // two of the signals would dump one into the folder
    ::setrlimit(RLIMIT_CORE, &noCore);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // Opening for reading and writing does not block on Linux, and it keeps a writing end open, so
    // the job waits for data instead of meeting the end of the file. O_CLOEXEC keeps that end out
    // of the job; otherwise closing it here would not end the input.
    writer = platform::FileDescriptor::open(path("fifo").c_str(), O_RDWR | O_CLOEXEC);
  }
  std::unique_ptr<BatchJob> start(const BatchSetup& setup = {}) {
    const std::size_t before = names().size();
    auto job = std::make_unique<BatchJob>(Words{"--extract=a/b", "--output=out.wav", "fifo"}, dir,
                                          setup, TAPEPREP_BINARY);
    // The three new names are "a", "a/b" and the one for the output. Only when they are there and
    // the job sleeps has it claimed its outputs; a signal sent sooner could find nothing to clean
    // up, and the test would pass for no reason.
    EXPECT_TRUE(job->waitUntil([&] { return names().size() == before + 3 && job->asleep(); }));
    return job;
  }
  platform::FileDescriptor writer;
};

TEST_F(WaitingRun, EverySignalThatEndsItLeavesNothing) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGRTMIN}) {
    // A shell starts a job in the background with SIGQUIT ignored, and so it would stay.
    const auto before = ::signal(signal, SIG_DFL);
    const auto job = start();
    ::signal(signal, before);
    job->signal(signal);
    // The job must die of the signal itself, not exit with a status of its own, so that whoever
    // started it can tell it was interrupted.
    EXPECT_EQ(job->finish().signal, signal);
    EXPECT_EQ(names(), Words{"fifo"}) << signal;
  }
}

TEST_F(WaitingRun, AnIgnoredSignalStaysIgnored) {
  const auto job = start({.ignoredSignals = {SIGHUP}});
  job->signal(SIGHUP);
  // Closing the last writing end gives the job the end of its input. That it then complains of an
  // empty file proves it lived through the SIGHUP.
  writer.close();
  EXPECT_EQ(job->finish().err, "tapeprep: fifo: the file is empty\n");
}

TEST_F(WaitingRun, AnOutputIsOneRunsAtATime) {
  const Bytes prepared = shortTape();
  const std::string inUse = "out.wav: the output file is in use by another run";
  const auto job = start();
  // The waiting job's names are in the list taken first, so the refused run must also leave the
  // other run's claims alone.
  expectFailure({"tape.wav", "out.wav"}, inUse);
  // What a killed run leaves keeps nobody out, and is cleared away.
  job->signal(SIGKILL);
  job->finish();
  EXPECT_EQ(tapeprep({"tape.wav", "out.wav"}).status, 0);
  // "a" and "a/b" remain from the killed run, as the new one extracts nothing there; the working
  // name for out.wav does not.
  EXPECT_EQ(names(), (Words{"a", "a/b", "fifo", "out.wav", "tape.wav"}));
  // The lock that tarn holds on its output counts too.
  const auto held = platform::FileDescriptor::open(path("out.wav").c_str(), O_WRONLY | O_CLOEXEC);
  // The lock belongs to this open file, so it conflicts with one that another process asks for on
  // the same file. It is advisory: it keeps out only programs that ask.
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  expectFailure({"tape.wav", "out.wav"}, inUse);
  EXPECT_EQ(readFile("out.wav"), prepared);
}

// A folder that someone else may write into, and may fill with traps before the run.
class HostileFolder : public TapeprepRun {
 protected:
  void SetUp() override {
    record({payload(30, 1), payload(30, 2)}, at(22050));
    fs::create_directories(dir / "files");
    fs::create_directory(dir / "outside");
    // A write that followed a link out of files/ would change these contents or add a name beside
    // them.
    writeFile("outside/victim", {'o', 'l', 'd'});
  }
};

TEST_F(HostileFolder, NoNameTheRunMakesUpIsFollowed) {
  // The first two links stand at the names of the results, the others at the names used while they
  // are written. Each pair has a link to an existing file and one to a name that a write through
  // it would create.
  const struct {
    const char* link;  // in files/
    const char* to;
  } cases[] = {
      {"01.bin", "../outside/victim"},
      {"02.bin", "../outside/new"},  // leads nowhere yet
      {".01.bin.tapeprep", "../outside/victim"},
      {".02.bin.tapeprep", "../outside/new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.to, dir / "files" / c.link);
    const BatchResult result = tapeprep({"--quiet", "--extract=files", "tape.wav"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile("files/01.bin"), payload(30, 1));
    EXPECT_EQ(readFile("files/02.bin"), payload(30, 2));
    EXPECT_FALSE(fs::is_symlink(dir / "files/01.bin") || fs::is_symlink(dir / "files/02.bin"));
    EXPECT_EQ(textOf("outside/victim"), "old");
    EXPECT_EQ(names(), (Words{"files", "files/01.bin", "files/02.bin", "outside", "outside/victim",
                              "tape.wav"}));
    // Both results go, so that the next case's link can be made and only that link stands in the
    // way.
    fs::remove(dir / "files/01.bin");
    fs::remove(dir / "files/02.bin");
  }
  // A split recording is a made-up name too.
  fs::create_symlink("outside/victim", dir / "p-1.wav");
  // The pieces' names are made from p.wav by the run, so the link at p-1.wav is replaced. A link
  // that the user names as the output is written through and stays a link.
  EXPECT_EQ(tapeprep({"--quiet", "--split", "tape.wav", "p.wav"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(dir / "p-1.wav"));
  EXPECT_EQ(textOf("outside/victim"), "old");
}

TEST_F(HostileFolder, TheFolderIsOneRunsFromTheStart) {
  const auto held =
      platform::FileDescriptor::open(path("files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  expectFailure({"--extract=files", "--output=p.wav", "tape.wav"},
                "files: the output folder is in use by another run");
}

TEST_F(HostileFolder, ADanglingLinkIsNoFolder) {
  fs::create_symlink("outside/gone", dir / "link");
  expectFailure({"--extract=link", "tape.wav"}, "link: a symbolic link to nothing, not a folder");
  // Here the link is only a part of the path, and the message names the link, not the folder
  // wanted below it.
  expectFailure({"--extract=link/files", "tape.wav"},
                "link: a symbolic link to nothing, not a folder");
}

TEST_F(HostileFolder, EveryStaleFileIsNamedAndListed) {
  // The tape gives 01.bin and 02.bin. 01.bin is replaced; 001.bin, 05.bin and 07.txt look like
  // results but are not from this run; notes.txt and 1.bin, which has a single digit, do not look
  // like results and go unmentioned.
  for (const char* name : {"files/01.bin", "files/05.bin", "files/001.bin", "files/07.txt",
                           "files/notes.txt", "files/1.bin"})
    writeFile(name, {'x'});
  const BatchResult result = tapeprep({"--quiet", "--extract=files", "tape.wav"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "tapeprep: files/001.bin, files/05.bin, files/07.txt were there before: they are not "
            "from this recording\n");
  EXPECT_EQ(readFile("files/01.bin"), payload(30, 1));
  // The first run's 01.bin and 02.bin are written anew, so the second run lists the same three as
  // stale and not its predecessor's results.
  const BatchResult json = tapeprep({"--json", "--extract=files", "tape.wav"});
  EXPECT_NE(json.out.find(R"("stale_files": ["files/001.bin", "files/05.bin", "files/07.txt"])"),
            std::string::npos)
      << json.out;
}

TEST_F(HostileFolder, AFolderTheRunMadeGoesWhenNothingWasWrittenIntoIt) {
  writeSound("silent.wav", std::vector<float>(44100, 0.0f));
  // Both levels, "new" and "new/files", must be gone again, since the helper compares the whole
  // list of names.
  expectFailure({"--extract=new/files", "silent.wav"}, "silent.wav: the recording is silent");
  // One that was there stays.
  expectFailure({"--extract=files", "silent.wav"}, "silent.wav: the recording is silent");
}

TEST_F(HostileFolder, NoOutputIsTheRecording) {
  const std::string itself = ": the output would overwrite the recording itself";
  // Hard links are the recording itself under other names, with no link to resolve, so comparing
  // paths would not find them; the files themselves must be compared.
  for (const char* name : {"files/01.bin", "p.wav", "p-2.wav", "why.svg"})
    fs::create_hard_link(dir / "tape.wav", dir / name);
  const struct {
    Words words;
    std::string message;
  } cases[] = {
      {{"--extract=files"}, "files/01.bin" + itself},
      {{"p.wav"}, "p.wav" + itself},
      {{"--extract=new", "--output=p.wav"}, "p.wav" + itself},
      {{"--split", "q.wav", "--plot=why.svg"}, "why.svg" + itself},
  };
  const Bytes recording = readFile("tape.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Words words{"tape.wav"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    expectFailure(words, c.message);
  }
  // Renamed only now, because the last case above splits to q.wav and must meet no obstacle but
  // its plot. Here q.wav itself is free and the second piece is the recording.
  fs::rename(dir / "p-2.wav", dir / "q-2.wav");
  expectFailure({"--split", "tape.wav", "q.wav"}, "q-2.wav" + itself);
  EXPECT_EQ(readFile("tape.wav"), recording);
}

TEST_F(HostileFolder, WithExtractNoRecordingIsWrittenTo) {
  // Without --extract the last name would be the output, and this recording would be overwritten.
  record({payload(30, 3)}, at(22050), tapegen::Encoding::Signed16, "take2.wav");
  const Bytes take2 = readFile("take2.wav");
  // Every name is a take; these two are of different tapes, which is said, and nothing written.
  const BatchResult result = tapeprep({"--extract=new", "tape.wav", "take2.wav"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("are not of one tape"), std::string::npos) << result.err;
  EXPECT_EQ(readFile("take2.wav"), take2);
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_EQ(tapeprep({"--extract=-", "tape.wav"}).status, 2);
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// However tight the memory, the run ends as a run: done, or out of memory with nothing left.
// The address sanitizer maps terabytes of shadow memory at the start, which no limit on memory
// lets it have: under it tapeprep cannot start at all.
#if defined(__SANITIZE_ADDRESS__)
#define TARN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test of the feature is nested, not joined to the line above with &&, because a preprocessor
// that lacks __has_feature could not parse its use even behind a false condition.
#define TARN_ASAN 1
#endif
#endif

TEST_F(HostileFolder, OutOfMemoryIsACleanFailure) {
#ifdef TARN_ASAN
  GTEST_SKIP() << "a limit on memory leaves the address sanitizer no room for its shadow";
#endif
  std::vector<Bytes> files;
  for (unsigned i = 0; i < 4; ++i) files.push_back(payload(20000, i));
  record(files, at(48000));
  // The steps run from too little to start the work to far more, so that memory can run out at
  // different points. `ulimit -v` counts in units of 1024 bytes, hence the shift: 20 becomes
  // 20480. Which steps succeed is left open; only the two clean endings are accepted.
  for (const int megabytes : {20, 40, 60, 80, 100, 150, 200, 250, 300, 350, 400}) {
    SCOPED_TRACE(megabytes);
    const Words before = names();
    const BatchResult result = shell("ulimit -v " + std::to_string(megabytes << 10) +
                                     R"(; "$0" --quiet --extract=new --output=p.wav tape.wav)");
    if (result.status == 0) {
      EXPECT_EQ(readFile("new/04.bin"), files[3]);
      fs::remove_all(dir / "new");
      fs::remove(dir / "p.wav");
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "tapeprep: out of memory\n");
    }
    EXPECT_EQ(names(), before);
  }
}

// The index counts from 0 and the name from 1, with at least two digits and as many as the count
// has: index 41 of 1000 gives 0042. Equal widths make the order of the names that of the tape.
TEST(ExtractedNames, AreAsWideAsTheCountAndSortInTheOrderOfTheTape) {
  EXPECT_EQ(prep::extractedName(0, 1, false), "01.bin");
  EXPECT_EQ(prep::extractedName(98, 99, true), "99.txt");
  EXPECT_EQ(prep::extractedName(0, 100, false), "001.bin");
  EXPECT_EQ(prep::extractedName(99, 100, false), "100.bin");
  EXPECT_EQ(prep::extractedName(41, 1000, false), "0042.bin");
  for (const char* name : {"01.bin", "001.txt", "1234.bin"})
    EXPECT_TRUE(prep::looksExtracted(name));
  for (const char* name : {"1.bin", ".01.bin.tapeprep", "01.bin.old", "0a.bin", "01.wav", "01"})
    EXPECT_FALSE(prep::looksExtracted(name)) << name;
}

TEST_F(TapeprepRun, NoNameSteersTheTerminalOrBreaksTheJson) {
  // An escape sequence that clears the screen, a byte that is never valid in UTF-8, and the quote
  // and backslash that JSON must escape.
  const std::string name = "a\033[2J\xFF\"\\.wav";
  record({payload(20, 1)}, at(22050), tapegen::Encoding::Signed16, name);
  // The name comes up as recording, as part of an output or folder, as a missing file and as an
  // unknown option, so each way a message can quote it is tried.
  for (const Words& words : {Words{name, name + "x", "--split", "--plot", name + "p"},
                             Words{name, "--extract", name + "d"}, Words{name, "out.wav"},
                             Words{name + "gone", "out.wav"}, Words{"--" + name}}) {
    const std::string shown = tapeprep(words).err;
    EXPECT_NE(shown.find("a←[2J�"), std::string::npos) << shown;
    EXPECT_EQ(shown.find_first_of("\033\xFF"), std::string::npos) << shown;
  }
  EXPECT_NE(tapeprep({"--json", name, "out.wav"}).out.find(R"("a\u001b[2J�\"\\.wav")"),
            std::string::npos);

  // Every control character, C1 included, is escaped: the JSON stays JSON.
  std::string controls = "c", escaped = "c";
  // From 1, as a file name cannot hold a zero byte.
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += "\x7F\u0085.wav";
  record({payload(20, 1)}, at(22050), tapegen::Encoding::Signed16, controls);
  const std::string json = tapeprep({"--json", controls, "out.wav"}).out;
  for (int c = 1; c < 0x20; ++c) escaped += prep::printed("\\u%04x", c);
  escaped += "\\u007f\\u0085.wav";
  EXPECT_NE(json.find('"' + escaped + '"'), std::string::npos) << json;
  // Line breaks are allowed as the layout of the JSON; another raw control character would have
  // come from the name.
  EXPECT_EQ(std::count_if(json.begin(), json.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }),
            0);
}

// One of many channels carries the tape.
TEST_F(TapeprepRun, AsManyChannelsAsAFileCanHave) {
  const Bytes file = payload(2, 3);
  const tapegen::Sound sound = soundOf({file}, at(8000));
  // 1024 channels are the most libsndfile takes. The low rate and the file of two bytes keep this
  // buffer, 1024 floats for each sample, within reason.
  std::vector<float> frames(sound.samples.size() * 1024);
  for (std::size_t i = 0; i < sound.samples.size(); ++i)
    frames[i * 1024 + 700] = static_cast<float>(sound.samples[i] / 128);
  ASSERT_TRUE(preptest::writeSound(path("tape.wav"), frames, 1024, 8000));
  const BatchResult result = tapeprep({"--extract=.", "tape.wav"});
  // Channel 700 counted from 0 is reported as 701, counted from 1 as --channel does.
  EXPECT_NE(result.err.find("channel:    701 of 1024\n"), std::string::npos) << result.err;
  EXPECT_EQ(readFile("01.bin"), file);
}

}  // namespace
