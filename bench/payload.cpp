// payload: the file that the benchmark records on tape, pseudo-random bytes that are the same
// on every machine for the same seed (the bytes of the 32-bit Mersenne twister's output, least
// significant first; the standard fixes that generator to the bit). A fixed payload makes a
// recording with hiss the same recording in every run, so that it decodes the same way.
//
// Usage: payload COUNT [SEED]   writes COUNT bytes to standard output (default seed 1).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: payload COUNT [SEED]\n");
    return 2;
  }
  unsigned long long left = std::strtoull(argv[1], nullptr, 10);
  std::mt19937 generator(argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10))
                                  : 1u);
  static unsigned char block[64 * 1024];
  while (left > 0) {
    const std::size_t n = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
    for (std::size_t i = 0; i < n; i += 4) {
      const std::uint32_t word = generator();
      for (std::size_t k = 0; k < 4 && i + k < n; ++k)
        block[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    if (std::fwrite(block, 1, n, stdout) != n) {
      std::perror("payload");
      return 1;
    }
    left -= n;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
