/*
 * Builds an SVG picture as text in memory, then writes it out through a temporary file. The upper
 * panel is drawn from the analysis alone; the lower one goes back to the prepared recording on
 * disk, decodes it again and marks the bits on the wave. The lower panel needs a chosen file, so
 * without one the picture is the histogram only. Both panels append to the same stream, one below
 * the other.
 */
#include "prep/plot.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "prep/temporary_file.h"
#include "prep/trial_decode.h"
#include "prep/wave_writer.h"

namespace prep {

namespace {

constexpr int kWidth = 960, kPanel = 260, kMargin = 40;
// The stretch of wave shown: this many half cells before the end of the sync byte, and after.
constexpr double kBefore = 40.0, kAfter = 12.0;

// The bars stand on y = 240 and the tallest is 200 high, so it ends at y = 40, clear of the
// heading at 24.
void histogramPanel(std::ostream& svg, const PrepResult& r) {
  const RecordingAnalysis& a = r.analysis;
  const auto& histogram = a.channels[static_cast<std::size_t>(a.choice.reference)].histogram;
  // Up to three half cells, in bins of a quarter sample.
  const auto bins = std::min<std::size_t>(
      histogram.size(), static_cast<std::size_t>(3.0 * a.halfCell * kHistogramBinsPerSample) + 1);
  // Starts at 1 so that a histogram of zeros gives flat bars and no division by zero.
  long most = 1;
  for (std::size_t i = 0; i < bins; ++i) most = std::max(most, histogram[i]);
  // With a half cell of 10 samples, four bins to the sample and a long enough histogram, bins is
  // 121 and w is 880 / 121, about 7.3 pixels.
  const double w = static_cast<double>(kWidth - 2 * kMargin) / static_cast<double>(bins);
  svg << "<text x='" << kMargin << "' y='24'>Intervals between extrema (samples of the recording); "
      << "half cell " << a.halfCell << "</text>\n";
  for (std::size_t i = 0; i < bins; ++i) {
    const double h = static_cast<double>(histogram[i]) / static_cast<double>(most) * (kPanel - 60);
    svg << "<rect x='" << kMargin + w * static_cast<double>(i) << "' y='" << kPanel - 20 - h
        << "' width='" << std::max(w, 1.0) << "' height='" << h << "' fill='#4477aa'/>\n";
  }
  for (int k = 1; k <= 2; ++k) {
    // The half cell is turned into a bin number by the same factor as above: in that example the
    // first mark falls at bin 40, x about 331.
    const double x = kMargin + w * k * a.halfCell * kHistogramBinsPerSample;
    svg << "<line x1='" << x << "' y1='30' x2='" << x << "' y2='" << kPanel - 20
        << "' stroke='#cc3311' stroke-dasharray='4 3'/>\n"
        << "<text x='" << x + 4 << "' y='44' fill='#cc3311'>" << k << " half cell"
        << (k > 1 ? "s" : "") << "</text>\n";
  }
}

// There must be a chosen file, since the first one is taken unasked. Returns false when the window
// yields no bytes; nothing has been drawn by then.
bool wavePanel(std::ostream& svg, const std::string& prepared, const PrepResult& r) {
  const TapeFile& file = r.chosen.files.front();
  const double h = r.preparedHalfCell;
  // Offsets count bytes of the prepared file, one to a sample. At 12 samples to the half cell the
  // window runs from 480 before the end of the sync byte to 144 after it, and never starts inside
  // the header.
  const auto from = std::max<std::int32_t>(kWaveHeaderBytes,
                                           file.syncEnd - static_cast<std::int32_t>(kBefore * h));
  const auto to = file.syncEnd + static_cast<std::int32_t>(kAfter * h);
  std::ifstream in(prepared, std::ios::binary);
  in.seekg(from);
  std::vector<char> bytes(static_cast<std::size_t>(to - from));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A recording that ends inside the window gives fewer bytes, and the horizontal scale is then
  // fitted to those.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty()) return false;
  std::vector<DecodedBit> bits;
  // Decoding starts at the first sample, not at the window; bits outside the window are dropped.
  decodeBits(prepared, kWaveHeaderBytes, h, [&](const DecodedBit& bit) {
    if (bit.position >= from && bit.position < to) bits.push_back(bit);
  });
  const double top = kPanel + 30, height = kPanel - 60;
  const double dx = static_cast<double>(kWidth - 2 * kMargin) / static_cast<double>(bytes.size());
  // In SVG y grows downwards, so a sample of 255 lies at y = 290 and one of 0 at y = 490.
  const auto y = [&](int sample) { return top + height * (1.0 - sample / 255.0); };
  svg << "<text x='" << kMargin << "' y='" << top - 6
      << "'>Prepared wave around the first sync byte (offsets " << from << " to " << to
      << "); dots: the extrema that carried bits</text>\n<polyline fill='none' stroke='#222' "
         "points='";
  for (std::size_t i = 0; i < bytes.size(); ++i)
    svg << kMargin + dx * static_cast<double>(i) << ',' << y(static_cast<unsigned char>(bytes[i]))
        << ' ';
  svg << "'/>\n";
  for (const DecodedBit& bit : bits) {
    const std::size_t i = static_cast<std::size_t>(bit.position - from);
    // The bits were picked by the window asked for, which can be longer than the bytes that were
    // read.
    if (i >= bytes.size()) continue;
    const double x = kMargin + dx * static_cast<double>(i);
    // Without the cast to unsigned char, samples above 127 would be negative where char is signed
    // and land below the panel.
    svg << "<circle cx='" << x << "' cy='" << y(static_cast<unsigned char>(bytes[i]))
        << "' r='3' fill='" << (bit.alert ? "#cc3311" : "#228833") << "'/>\n"
        << "<text x='" << x - 3 << "' y='" << top + height + 16 << "'>"
        << static_cast<int>(bit.value) << "</text>\n";
  }
  // In a full window of 624 bytes dx is about 1.41, which puts this line at x of about 717.
  const double sync = kMargin + dx * static_cast<double>(file.syncEnd - from);
  svg << "<line x1='" << sync << "' y1='" << top << "' x2='" << sync << "' y2='" << top + height
      << "' stroke='#cc3311'/>\n<text x='" << sync + 4 << "' y='" << top + 12
      << "' fill='#cc3311'>end of the sync byte</text>\n";
  return true;
}

}  // namespace

bool writePlot(const std::string& name, const std::string& prepared, const PrepResult& r,
               std::string& error) {
  std::ostringstream svg;
  const int height = r.chosen.files.empty() ? kPanel : 2 * kPanel + 20;
  svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kWidth << "' height='" << height
      << "' font-family='sans-serif' font-size='12'>\n<rect width='100%' height='100%' "
         "fill='white'/>\n";
  histogramPanel(svg, r);
  if (!r.chosen.files.empty()) wavePanel(svg, prepared, r);
  svg << "</svg>\n";
  const std::string text = svg.str();
  TemporaryFile file;
  // Each step runs only if the one before it succeeded; `error` is left alone on success.
  if (!file.create(name) || !file.write(text.data(), text.size()) || !file.commit(name)) {
    error = file.error();
    return false;
  }
  return true;
}

}  // namespace prep
