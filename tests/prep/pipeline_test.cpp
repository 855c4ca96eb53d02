// The prepared signal itself, and the decoder's trial of it.
#include "prep/wave/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>

#include "prep/common/beside.h"
#include "prep/common/in_order.h"
#include "prep/recording/filters.h"
#include "prep/tapeprep_test.h"
#include "prep/wave/trial_decode.h"

namespace {

using namespace preptest;
using prep::Samples;
using prep::Setting;

constexpr Setting kPlain{Setting::Way::Filtered, prep::kSmoothTop};
// The corner of 300 is the response.highPass the tests below record with, so the two have to
// change together.
constexpr Setting kUndone{Setting::Way::Filtered, prep::kSmoothTop, 300.0};

class PipelineTest : public TapeprepTest {
 protected:
  // The wave of the test's tape, made in stretches of `length`.
  Samples wave(const Setting& setting, const prep::Steps& steps = {},
               std::int64_t length = 1 << 20) {
    // Reads whatever record() wrote last, so a test has to record before it calls this, and a wave
    // needed for a later comparison has to be made before the next record().
    prep::Recording recording(path("tape.wav"));
    recording.load();
    prep::Progress none;
    const prep::RecordingAnalysis analysis = prep::analyseRecording(recording, -1, 0, none);
    const prep::Pipeline pipeline(recording, analysis, steps);
    Samples all;
    // The last stretch is cut at the pipeline's length: with a length of 7001 and a wave of 20000
    // samples, the stretches start at 0, 7001 and 14002, and the last holds 5998. The default
    // makes a wave of up to 1048576 samples in one go.
    for (std::int64_t from = 0; from < pipeline.length(); from += length) {
      const Samples part =
          pipeline.make({from, std::min(from + length, pipeline.length())}, {&setting, 1}).waves[0];
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
};

TEST_F(PipelineTest, PiecesJoinWithoutASeamAndABitIs24Samples) {
  tapegen::Recording recording = at(48000);
  recording.tape.halfCell = 26.4;
  recording.response.highPass = 300;
  record({payload(300, 1)}, recording);
  const Samples whole = wave(kUndone), pieces = wave(kUndone, {}, 7001);
  ASSERT_EQ(pieces.size(), whole.size());
  // One step of difference is let through, so this is not a comparison to the bit.
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(pieces[i], whole[i], 1) << i;

  prep::TrialDecode decode(prep::trialSettings(12.0), 12.0);
  const auto bits = decode.take(whole);
  ASSERT_GT(bits.size(), 2500u);
  // Taken over 2000 bits, the tolerance of 0.005 lets the whole span of 48000 samples be off by
  // 10. The check on the count above keeps bits[2500] in range.
  EXPECT_NEAR((bits[2500].position - bits[500].position) / 2000.0, 24.0, 0.005);
}

// How far the wave is from that of the same tape without the fault, with the step and without.
TEST_F(PipelineTest, EachStepUndoesTheFaultItIsFor) {
  using tapegen::Recording;
  // A fault is judged in one of two ways: either both settings are the same and `steps` turns one
  // step off for the second wave, or all steps stay on and only the setting differs, as for "undo"
  // and "polarity".
  const struct {
    const char* name;
    std::function<void(Recording&)> fault;
    Setting with, without;
    prep::Steps steps = {};
  } cases[] = {
      {"wander",
       [](Recording& r) {
         r.dcOffset = 20, r.hum = {10, 16};
       },
       kPlain,
       kPlain,
       {.dc = false}},
      {"band", [](Recording& r) { r.tape.noise = 8; }, kPlain, kPlain, {.bandLimit = false}},
      {"envelope",
       [](Recording& r) {
         r.dropouts = {8, 20, 12};
       },
       kPlain,
       kPlain,
       {.envelope = false}},
      {"mute", [](Recording& r) { r.tape.noise = 1; }, kPlain, kPlain, {.mute = false}},
      {"undo", [](Recording& r) { r.response.highPass = 300; }, kUndone, kPlain},
      {"polarity",
       [](Recording& r) { r.inverted = true; },
       {Setting::Way::Filtered, prep::kSmoothTop, 0.0, true},
       kPlain},
  };
  Recording healthy = at(22050);
  healthy.tape.amplitude = 70;
  healthy.leadIn = 0.3;
  record({payload(30, 1)}, healthy);
  // Made before the loop, whose record() calls replace the healthy tape.
  const Samples ideal = wave(kPlain, {.resample = false});
  const auto distance = [&](const Setting& setting, prep::Steps steps) {
    // Off here as for the ideal wave, since the two are compared sample by sample, index against
    // index.
    steps.resample = false;
    const Samples got = wave(setting, steps);
    // A root of the plain sum, not of the mean: both distances of a case run over the same number
    // of samples, so their ratio is unaffected. The last 300 samples are left out, and the wave
    // must reach at least that far, as its own end is not checked.
    return std::sqrt(std::transform_reduce(ideal.begin(), ideal.end() - 300, got.begin(), 0.0,
                                           std::plus{},
                                           [](int a, int b) { return (a - b) * (a - b); }));
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that faults do not add up.
    Recording faulty = healthy;
    c.fault(faulty);
    record({payload(30, 1)}, faulty);
    // The step has to gain a clear margin: a distance of 100 with it needs more than 150 without
    // it.
    EXPECT_LT(1.5 * distance(c.with, {}), distance(c.without, c.steps)) << c.name;
  }
}

TEST_F(PipelineTest, TrialsTakeTheSameBitsWhereverTheBlocksAreCut) {
  tapegen::Recording recording = at(22050);
  recording.tape.noise = 14;
  recording.dropouts = {10, 10, 20};
  record({payload(60, 1)}, recording);
  const Samples samples = wave(kPlain);
  // Several at once, taking turns with the one decoder.
  const std::size_t blocks[] = {samples.size(), 1000, 33, 5};
  std::vector<prep::TrialDecode> decodes(std::size(blocks),
                                         prep::TrialDecode(prep::trialSettings(12.0), 12.0));
  std::vector<std::vector<std::array<int, 4>>> bits(decodes.size());
  // Each turn gives each decode its next block: at turn 3 the one with blocks of 1000 takes
  // samples 3000 to 3999. The whole wave is used up at turn 0, the blocks of 5 last longest, and a
  // decode that has run out is passed over.
  for (std::size_t turn = 0; turn < samples.size(); ++turn)
    for (std::size_t k = 0; k < decodes.size(); ++k)
      if (const std::size_t from = turn * blocks[k]; from < samples.size())
        for (const prep::DecodedBit& bit : decodes[k].take(
                 std::span(samples).subspan(from, std::min(blocks[k], samples.size() - from))))
          bits[k].push_back({bit.position, bit.value, bit.alert, bit.doubtful});
  // Keeps the comparison below from passing on empty or nearly empty lists.
  ASSERT_GT(bits[0].size(), 700u);
  for (std::size_t k = 1; k < bits.size(); ++k) EXPECT_EQ(bits[k], bits[0]) << blocks[k];
}

TEST(InOrder, PiecesAndTheirFailuresComeInOrderAndOnlyAFewAreMadeAhead) {
  for (const int threads : {0, 1, 1000}) {
    // Atomic because the function that makes the pieces reads it, possibly on another thread,
    // while the loop below counts up.
    std::atomic<std::size_t> taken = 0;
    prep::InOrder<std::size_t> pieces(500, threads, 8 << 20, [&](std::size_t index) {
      // Holds for 1000 threads as well: piece 300, the first to fail, may be made once 296 have
      // been taken, yet its failure must wait until pieces 296 to 299 are handed out.
      EXPECT_LE(index, taken + 4);
      if (index >= 300) throw std::runtime_error("piece");
      return index;
    });
    for (; taken < 300; ++taken) ASSERT_EQ(pieces.next(), taken.load());
    EXPECT_THROW(pieces.next(), std::runtime_error);
  }
}

TEST(Beside, JobsAreDoneInTheirOrderAndAFailureEndsThem) {
  for (const bool threaded : {false, true}) {
    std::vector<int> done;
    prep::Beside beside(threaded);
    // The list has no lock, so this relies on jobs running one at a time, and on finish() before
    // the list is read.
    for (int i = 0; i < 100; ++i) beside.post([&done, i] { done.push_back(i); });
    beside.finish();
    std::vector<int> inOrder(100);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(done, inOrder) << threaded;

    // Posting must not throw, even without a thread: the failure is kept for finish().
    beside.post([] { throw std::runtime_error("job"); });
    beside.post([&done] { done.push_back(-1); });
    EXPECT_THROW(beside.finish(), std::runtime_error) << threaded;
    EXPECT_EQ(done.size(), 100u) << "a job behind a failure is dropped";
  }
}

}  // namespace
