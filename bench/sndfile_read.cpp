// sndfile_read: the plain read of a recording that tapeprep's speed is measured against:
// every frame decoded to floats by libsndfile in blocks, as tapeprep reads it, and nothing
// else done with it but a sum, so that the read cannot be left out.
//
// Usage: sndfile_read RECORDING
#include <sndfile.h>

#include <cstdio>
#include <vector>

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
  std::vector<float> block(16384 * static_cast<std::size_t>(info.channels));
  double sum = 0.0;
  sf_count_t frames = 0;
  for (sf_count_t got; (got = sf_readf_float(file, block.data(), 16384)) > 0; frames += got)
    for (sf_count_t i = 0; i < got * info.channels; ++i) sum += block[static_cast<std::size_t>(i)];
  sf_close(file);
  std::printf("%lld frames, sum %g\n", static_cast<long long>(frames), sum);
  return 0;
}
