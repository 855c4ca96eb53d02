// sndfile_read: the plain read of a recording that tapeprep's speed is measured against:
// every frame decoded to floats by libsndfile, 64 K samples a call, and nothing done with it.
//
// Usage: sndfile_read RECORDING
#include <sndfile.h>

#include <cstdio>
#include <iterator>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: sndfile_read RECORDING\n");
    return 2;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "sndfile_read: %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  static float block[1 << 16];
  sf_count_t frames = 0;
  while (const sf_count_t got = sf_readf_float(file, block, std::ssize(block) / info.channels))
    frames += got;
  sf_close(file);
  std::printf("%lld frames\n", static_cast<long long>(frames));
  return 0;
}
