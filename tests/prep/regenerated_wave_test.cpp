// The wave written anew from a file's bits: tarn's own decoder takes every bit back from it, the
// last one included.
#include "prep/findings/regenerated_wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prep/wave/trial_decode.h"
#include "prep/wave/wave_format.h"

namespace {

using namespace prep;

constexpr double kHalfCell = 12.0;
constexpr std::uint8_t kSync = 0xE6;

Reading fileOf(std::vector<std::uint8_t> bytes) {
  Reading r;
  r.leaderBits = 64;
  r.leaderStart = 1000;
  r.syncEnd = r.leaderStart + static_cast<std::int32_t>((r.leaderBits + 8) * 2 * kHalfCell);
  r.bytes = std::move(bytes);
  r.end = r.syncEnd + static_cast<std::int32_t>(r.size() * 8 * 2 * kHalfCell);
  return r;
}

std::string bitsOf(std::uint8_t byte) {
  std::string bits;
  for (int i = 7; i >= 0; --i) bits += (byte >> i & 1) != 0 ? '1' : '0';
  return bits;
}

TEST(RegeneratedWave, GivesTarnEveryBitBackToTheLast) {
  // The last bits of a file, equal or not, 0 or 1: the wave's tail carries the last turn.
  for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{0x12, 0x34, 0x00},
                                                 {0x12, 0x34, 0xFF},
                                                 {0x55, 0xAA, 0x01},
                                                 {0x0F, 0xF0, 0xFE},
                                                 {0xA5}}) {
    const Reading file = fileOf(bytes);
    const RegeneratedWave wave(file, kSync);
    const Stretch stretch = wave.stretch();
    // Around it the rest of the prepared recording: here a faint hiss, as a filtered wave has
    // between files where nothing mutes it.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(stretch.to + 400), kMiddle);
    std::uint32_t noise = 1;
    for (std::uint8_t& sample : samples) {
      noise = noise * 1664525u + 1013904223u;
      sample = static_cast<std::uint8_t>(kMiddle - 3 + (noise >> 24) % 7);
    }
    wave.write(stretch.from,
               std::span(samples).subspan(static_cast<std::size_t>(stretch.from),
                                          static_cast<std::size_t>(stretch.length())));

    TrialDecode decode(trialSettings(kHalfCell), kHalfCell);
    std::string taken;
    for (const DecodedBit& bit : decode.take(samples)) taken += bit.value != 0 ? '1' : '0';
    std::string wanted = bitsOf(kSync);
    for (const std::uint8_t byte : bytes) wanted += bitsOf(byte);
    EXPECT_NE(taken.find(wanted), std::string::npos) << "wanted " << wanted << "\n taken " << taken;
  }
}

}  // namespace
