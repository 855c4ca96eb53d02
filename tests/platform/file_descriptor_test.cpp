#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::FileDescriptor;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, TheOwnerClosesItOnceWhereverItGoes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    FileDescriptor reader(fds[0]);
    FileDescriptor writer(fds[1]);
    FileDescriptor moved(std::move(reader));
    EXPECT_FALSE(reader.valid());
    EXPECT_EQ(moved.get(), fds[0]);
    moved = std::move(writer);  // the reading end is closed here, the writing end moves in
    EXPECT_FALSE(isOpen(fds[0]));
    EXPECT_TRUE(isOpen(fds[1]));
    EXPECT_TRUE(moved.close());
    EXPECT_FALSE(isOpen(fds[1]));
    EXPECT_TRUE(moved.close()) << "closing what holds nothing succeeds";
  }
  ASSERT_EQ(::pipe(fds), 0);
  { FileDescriptor owner(fds[0]); }
  EXPECT_FALSE(isOpen(fds[0]));
  ::close(fds[1]);
}

TEST(FileDescriptor, FailedOpenHoldsNothing) {
  const FileDescriptor missing = FileDescriptor::open("/nonexistent/tarn/file", O_RDONLY);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(errno, ENOENT);
}

// A signal whose handler does not restart the calls it interrupts.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &previous_);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// The writer opens a FIFO, which waits for a reader, and writes far more than the pipe
// holds, while signals interrupt the open, split the writes and break off writes that
// wait on a full pipe before they have written anything.
TEST(FileDescriptor, OpenAndWriteAllRideOverInterrupts) {
  const InterruptingSignal signal;
  const auto fifo =
      std::filesystem::temp_directory_path() / ("tarn-fifo-" + std::to_string(::getpid()));
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<unsigned char> bytes(1 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);

  bool opened = false;
  bool written = false;
  std::thread writer([&] {
    const FileDescriptor file = FileDescriptor::open(fifo.c_str(), O_WRONLY);
    opened = file.valid();
    written = file.writeAll(bytes.data(), bytes.size());
  });
  const pthread_t writerThread = writer.native_handle();
  auto interrupt = [writerThread](int times) {
    for (int i = 0; i < times; ++i) {
      ::pthread_kill(writerThread, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  interrupt(20);  // the writer waits in its open meanwhile
  // Opened without waiting, so that a writer that gave up leaves an empty FIFO, not a hang.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETFL, 0);
  std::vector<unsigned char> received;
  unsigned char block[65536];
  for (int round = 0;; ++round) {
    if (round < 8) interrupt(2);  // the pipe is full: the writer waits in a write
    const ssize_t n = ::read(reader, block, sizeof block);
    if (n == 0) break;
    if (n > 0) received.insert(received.end(), block, block + n);
  }
  writer.join();
  ::close(reader);
  std::filesystem::remove(fifo);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

TEST(FileDescriptor, WriteAllReportsADescriptorThatRefuses) {
  const FileDescriptor full = FileDescriptor::open("/dev/full", O_WRONLY);
  ASSERT_TRUE(full.valid());
  const char text[] = "lost";
  EXPECT_FALSE(full.writeAll(text, sizeof text));

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const FileDescriptor noReader(fds[1]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(noReader.writeAll(text, sizeof text));
  std::signal(SIGPIPE, previous);
  EXPECT_FALSE(platform::writeAll(-1, text, sizeof text));
  EXPECT_TRUE(full.writeAll(text, 0)) << "nothing to write is never refused";
}

}  // namespace
