// baseline: one plain pass over the samples of a recording that finds its local extrema
// and nothing else. The benchmark sets the decoder's time beside this one's.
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
  off_t position = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 44;

  // A plateau counts once: the slope's direction changes only where a sample differs from
  // the one before it.
  static std::uint8_t block[64 * 1024];
  int previous = -1;
  int rising = -1;  // unknown until the first step
  std::uint64_t extrema = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, position);
    if (n <= 0) break;
    position += n;
    for (ssize_t i = 0; i < n; ++i) {
      const int sample = block[i];
      if (sample == previous) continue;
      const int up = sample > previous ? 1 : 0;
      if (previous >= 0 && rising >= 0 && up != rising) ++extrema;
      if (previous >= 0) rising = up;
      previous = sample;
    }
  }
  ::close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(extrema));
  return 0;
}
