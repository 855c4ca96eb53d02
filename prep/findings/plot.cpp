#include "prep/findings/plot.h"

#include <algorithm>
#include <cmath>

#include "prep/common/text.h"
#include "prep/findings/advice.h"
#include "prep/findings/chart.h"

namespace prep {

namespace {

constexpr double kWidth = 1080, kHeight = 1010, kLeft = 90, kRight = 40;
constexpr double kFullWidth = kWidth - kLeft - kRight;
constexpr const char *kBlue = "#4477aa", *kGreen = "#228833", *kRed = "#cc3311", *kGrey = "#666",
                     *kAmber = "#ee9922", *kPink = "#cc331126", *kPaleGreen = "#a8d8b0";
// The stretch of wave shown, in half cells before the place and behind it.
constexpr double kBefore = 36.0, kAfter = 84.0;

Axis timeAxis(double from, double to) {
  return {from, to, "time in the recording (m:ss.mmm)", clockTime};
}

// The count axis is logarithmic: a tape fails by a handful of intervals among thousands.
void histogram(std::string& svg, Chart::Box box, const std::string& title, const Intervals& counts,
               double halfCell, bool withLegend) {
  const double bin = halfCell / kBinsPerHalfCell, n = fitDecoder(halfCell).N;
  const auto most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
  const double decades = std::max(4.0, std::ceil(std::log10(most + 1.0))) + 1.0;
  Chart chart(svg, box, title, {0.0, bin * counts.size(), "interval between extrema (samples)"},
              {-0.5, decades, "count",
               [](double exponent) { return printed("%.0f", std::pow(10.0, exponent)); }});
  for (int i = 0; i < std::ssize(counts); ++i)
    if (counts[i] > 0)
      chart.bar((i - 0.45) * bin, (i + 0.45) * bin, std::log10(static_cast<double>(counts[i])),
                clearInterval(i) ? kBlue : kAmber);
  chart.mark(halfCell, "short", kGrey);
  chart.mark(2.0 * halfCell, "long", kGrey);
  chart.mark(n + 0.5, printed("N=%.0f", n), kRed);
  if (withLegend)
    chart.legend({{kBlue, "clearly short (one half cell) or long (two)"},
                  {kAmber, "told by a hair, or no interval of a tape"},
                  {kRed, "N: a longer interval is long"}});
}

void overview(std::string& svg, Chart::Box box, const Findings& f) {
  const std::string warning = f.clean() ? "every file is clean"
                              : f.files.empty()
                                  ? "no file found"
                                  : printed("%ld of %s suspect", f.suspectFiles(),
                                            counted(std::ssize(f.files), "file").c_str());
  Chart chart(svg, box, "The tape: " + warning,
              timeAxis(0.0, static_cast<double>(f.frames) / f.rate), {0.0, 1.0, ""});
  for (const Stretch& s : f.unread) chart.bar(f.seconds(s.from), f.seconds(s.to), 0.55, kAmber);
  for (std::size_t i = 0; i < f.files.size(); ++i) {
    const Reading& r = f.files[i].onTape->reading;
    chart.bar(f.seconds(r.leaderStart), f.seconds(r.end), 0.55, kPaleGreen);
    chart.text((f.seconds(r.leaderStart) + f.seconds(r.end)) / 2, 0.78, std::to_string(i + 1));
    for (const Suspect& s : f.files[i].suspects)
      chart.bar(f.seconds(s.position), f.seconds(s.end), 0.55, kRed);
  }
  chart.legend({{kPaleGreen, "a file"}, {kRed, "bytes in doubt"}, {kAmber, "signal in no file"}});
}

// The stretch of the tape that the wave panels show.
struct Shown {
  std::int64_t position;
  std::string title, mark;
};

Shown shownPlace(const Findings& f, const Pipeline& pipeline) {
  if (const auto place = f.place(std::max(f.options.place, 1))) {
    const Place& p = *place->place;
    std::string why;
    for (const Doubt doubt : p.doubts)
      why.append(why.empty() ? "" : "; ").append(textOf(doubt).words);
    return {p.position,
            printed("Place %d of %ld: file %zu, bytes %s, %s", std::max(f.options.place, 1),
                    f.places(), place->file + 1, bytesText(p).c_str(), why.c_str()),
            clockTime(f.seconds(p.position))};
  }
  if (f.files.empty())
    return {std::llround(pipeline.leaders().front().last), "No file behind the first leader",
            "end of the leader"};
  if (!f.unread.empty())
    return {f.unread.front().from, "The first tape signal that is in no file", "its start"};
  return {f.files.front().onTape->reading.syncEnd, "The first sync byte", "end of the sync byte"};
}

void shadeDoubts(Chart& chart, const Findings& f, Stretch shown, double top) {
  std::int64_t shaded = shown.from;
  for (const RecoveredFile& file : f.files)
    for (const Suspect& s : file.suspects)
      if (s.position < shown.to && s.end > shaded) {
        chart.bar(f.seconds(std::max<std::int64_t>(s.position, shaded)), f.seconds(s.end), top,
                  kPink);
        shaded = s.end;
      }
}

void wavePanels(std::string& svg, double top, const Findings& f, const Pipeline& pipeline,
                const PreparedTape& tape) {
  const Shown place = shownPlace(f, pipeline);
  const double h = pipeline.halfCell(), step = f.seconds(1);
  const Stretch shown{std::max<std::int64_t>(place.position - std::llround(kBefore * h), 0),
                      place.position + std::llround(kAfter * h)};
  const Axis time = timeAxis(f.seconds(shown.from), f.seconds(shown.to));

  const std::vector<float> heard = pipeline.make(shown, {&kRegenerated, 1}).heard;
  double peak = 1e-4;
  for (const float x : heard) peak = std::max(peak, 1.3 * std::fabs(x));
  Chart recorded(svg, {kLeft, top, kFullWidth, 160}, place.title, time,
                 {-peak, peak, "as recorded (full scale)"});
  shadeDoubts(recorded, f, shown, peak);
  recorded.line(time.from, step, heard, kBlue);
  recorded.mark(f.seconds(place.position), place.mark, kRed);

  // The decoder starts well before what is shown, and is in step by then.
  const std::int64_t start = std::max<std::int64_t>(shown.from - std::llround(1024 * h), 0);
  const Samples samples = tape.samples({start, shown.to});
  const std::vector<float> wave(samples.begin() + (shown.from - start), samples.end());
  Chart prepared(svg, {kLeft, top + 235, kFullWidth, 170},
                 "The same place in the prepared recording, and the bits the decoder takes", time,
                 {-20.0, 256.0, "8-bit sample"});
  shadeDoubts(prepared, f, shown, 256.0);
  prepared.line(time.from, step, wave, kGrey);
  TrialDecode decode(trialSettings(h), h, start);
  for (const DecodedBit& bit : decode.take(samples)) {
    if (bit.position < shown.from) continue;
    prepared.dot(f.seconds(bit.position), samples[static_cast<std::size_t>(bit.position - start)],
                 bit.alert ? kRed : kGreen);
    prepared.text(f.seconds(bit.position), -4.0, std::to_string(bit.value));
  }
  prepared.legend({{kGreen, "an extremum that carries a bit"},
                   {kRed, "the same after an alert (long where short was due)"},
                   {kPink, "bytes in doubt"}});
}

}  // namespace

std::string plotOf(const Findings& f, const Pipeline& pipeline, const PreparedTape& tape,
                   const Intervals& prepared, const Intervals& filtered) {
  std::string svg = printed(
      "<svg xmlns='http://www.w3.org/2000/svg' width='%.0f' height='%.0f' viewBox='0 0 %.0f %.0f' "
      "font-family='sans-serif' font-size='12'>\n<rect width='100%%' height='100%%' "
      "fill='white'/>\n",
      kWidth, kHeight, kWidth, kHeight);
  // A regenerated wave is perfect whatever the tape was: the filtered wave stands beside it.
  const bool regenerated = std::any_of(f.files.begin(), f.files.end(), [](const auto& file) {
    return file.onTape->setting.regenerated();
  });
  const double width = regenerated ? (kFullWidth - kLeft - 10) / 2 : kFullWidth;
  histogram(svg, {kLeft, 36, width, 230}, "Intervals in the prepared recording",
            f.files.empty() ? filtered : prepared, pipeline.halfCell(), true);
  if (regenerated)
    histogram(svg, {kWidth - kRight - width, 36, width, 230},
              "Without regeneration: the best filtered wave", filtered, pipeline.halfCell(), false);
  overview(svg, {kLeft, 370, kFullWidth, 50}, f);
  wavePanels(svg, 525, f, pipeline, tape);
  return svg + "</svg>\n";
}

}  // namespace prep
