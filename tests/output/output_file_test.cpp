#include "output/output_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/program_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class OutputFileTest : public ProgramTest {
 protected:
  // A second run's output file, beside the program's own.
  std::unique_ptr<OutputFile> secondRun = std::make_unique<OutputFile>();
};

// The first run holds its file from the open to the close: a second run is refused and
// leaves the first run's bytes alone, and may have the file once the first has closed it.
TEST_F(OutputFileTest, IsLockedFromItsOpenToItsClose) {
  // More than a buffer, so that the first bytes are in the file when the second run comes.
  const Bytes first(100000, 'F');
  ASSERT_TRUE(outputFile.open(path("out.bin"), 0, 0));
  for (const std::uint8_t byte : first) outputFile.writeByte(byte);
  const Bytes before = readFile("out.bin");
  ASSERT_FALSE(before.empty());
  const platform::OpenResult refused = secondRun->open(path("out.bin"), 0, 0);
  EXPECT_FALSE(refused);
  EXPECT_EQ(platform::reasonOf(refused), "The output file is in use by another run");
  EXPECT_EQ(readFile("out.bin"), before) << "the refused run truncated the file";
  ASSERT_TRUE(outputFile.close());
  EXPECT_EQ(readFile("out.bin"), first);

  ASSERT_TRUE(secondRun->open(path("out.bin"), 0, 0));
  EXPECT_TRUE(readFile("out.bin").empty());
  EXPECT_TRUE(secondRun->close());
}

// Devices have no bytes to overwrite: any number of runs may write to them at once.
TEST_F(OutputFileTest, DevicesAreShared) {
  ASSERT_TRUE(outputFile.open("/dev/null", 0, 0));
  EXPECT_TRUE(secondRun->open("/dev/null", 0, 0));
}

}  // namespace
