#include "prep/audio_reader.h"

#include <algorithm>
#include <cmath>

namespace prep {

namespace {
// 36 dB above full scale.
constexpr float kFarBeyond = 64.0f;
}  // namespace

AudioReader::~AudioReader() {
  if (file_ != nullptr) sf_close(file_);
}

bool AudioReader::open(const std::string& name) {
  info_ = SF_INFO{};
  file_ = sf_open(name.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    error_ = sf_strerror(nullptr);
    return false;
  }
  // Integers are scaled so that full scale is ±1; floats are taken as they are, and a float
  // recording with peaks above 1 keeps them.
  sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  int bits = 0;
  switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      bits = 8;
      break;
    case SF_FORMAT_PCM_16:
      bits = 16;
      break;
    case SF_FORMAT_PCM_24:
      bits = 24;
      break;
    case SF_FORMAT_PCM_32:
      bits = 32;
      break;
    default:
      break;
  }
  fullScale_ = bits > 0 ? static_cast<float>(1.0 - std::ldexp(1.0, 1 - bits)) : 1.0f;
  return true;
}

std::string AudioReader::formatName() const {
  SF_FORMAT_INFO major{info_.format & SF_FORMAT_TYPEMASK, nullptr, nullptr};
  SF_FORMAT_INFO sub{info_.format & SF_FORMAT_SUBMASK, nullptr, nullptr};
  std::string name = "unknown";
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name)
    name = major.name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name)
    name += std::string(", ") + sub.name;
  return name;
}

std::size_t AudioReader::read(std::span<float> frames) {
  if (file_ == nullptr || !error_.empty()) return 0;
  const auto wanted = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels()));
  const sf_count_t got = sf_readf_float(file_, frames.data(), wanted);
  if (got < wanted && sf_error(file_) != SF_ERR_NO_ERROR) error_ = sf_strerror(file_);
  if (got <= 0) return 0;
  // A float recording can hold values that are no numbers (silence there) and values far
  // beyond any sound card's reach (held there, so that a few cannot outweigh the tape).
  const std::size_t count = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels());
  for (std::size_t i = 0; i < count; ++i) {
    float& x = frames[i];
    if (std::isnan(x)) x = 0.0f;
    x = std::clamp(x, -kFarBeyond, kFarBeyond);
  }
  return static_cast<std::size_t>(got);
}

bool AudioReader::rewind() { return seek(0); }

bool AudioReader::seek(std::int64_t frame) {
  return file_ != nullptr && sf_seek(file_, frame, SEEK_SET) == frame;
}

}  // namespace prep
