// baseline: one plain pass over the samples of a recording that finds its local extrema
// and nothing else. The benchmark sets the decoder's time beside this one's, so it is the
// fastest of the simple loops: its one branch, on equal samples, is rarely taken, and the
// turns, which no processor foresees, are counted without one.
//
// Usage: baseline FILE [START]   START is the offset of the first sample (default 44).
// Prints the number of extrema found, so that the pass cannot be left out.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: baseline FILE [START]\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  ::lseek(fd, argc > 2 ? std::strtol(argv[2], nullptr, 10) : 44, SEEK_SET);

  // The signal is taken to come falling to its middle level. A plateau counts once: the
  // direction changes only where a sample differs from the one before it.
  static std::uint8_t block[1024 * 1024];
  int previous = 128;
  int rising = 0;
  std::uint64_t extrema = 0;
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      const int sample = block[i];
      if (sample == previous) continue;
      const int up = sample > previous;
      extrema += up != rising;
      rising = up;
      previous = sample;
    }
  }
  ::close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(extrema));
  return 0;
}
