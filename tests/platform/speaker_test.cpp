#include "platform/speaker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Speaker;

// A device that does not exist leaves the speaker silent, and the sound library's own
// complaints never reach standard error, where the console window of a batch run goes.
TEST(Speaker, WithoutADeviceIsSilentAndSaysNothing) {
  ::testing::internal::CaptureStderr();
  {
    Speaker speaker("tarn-no-such-device");
    speaker.start(2000);
    EXPECT_FALSE(speaker.audible());
    EXPECT_EQ(speaker.keepSounding(), -1);
    speaker.stop();
    speaker.start(512);
    speaker.stop();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The library's null device takes the sound like a card would.
TEST(Speaker, KeepsTheDeviceFedUntilStopped) {
  ::testing::internal::CaptureStderr();
  Speaker speaker("null");
  speaker.start(1000);
  if (!speaker.audible()) {
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    GTEST_SKIP() << "the sound library has no null device here";
  }
  const int again = speaker.keepSounding();
  EXPECT_GT(again, 0);
  EXPECT_LE(again, 20);
  speaker.start(400);  // the next note follows at once
  EXPECT_TRUE(speaker.audible());
  speaker.stop();
  EXPECT_FALSE(speaker.audible());
  EXPECT_EQ(speaker.keepSounding(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
