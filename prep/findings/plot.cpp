/*
 * Draws the findings of a tape as one SVG text: histograms of the intervals on top, then a strip
 * of the whole tape, then waves around one place. plotOf leads, and each step appends to the same
 * string through Chart, at heights set by hand. The place comes from the findings; where there is
 * none, shownPlace picks another spot. When several takes were merged, a panel for each further
 * take goes between the recorded and the prepared wave. Those panels are drawn from clips that
 * keptForPlot has to cut earlier, while the pipeline of that take is still at hand.
 */
#include "prep/findings/plot.h"

#include <algorithm>
#include <cmath>

#include "platform/glyphs.h"
#include "prep/common/text.h"
#include "prep/findings/advice.h"
#include "prep/findings/chart.h"

namespace prep {

namespace {

constexpr double kWidth = 1080, kHeight = 1010, kLeft = 90, kRight = 40;
// 1080 - 90 - 40 leaves 950 for a panel that goes right across.
constexpr double kFullWidth = kWidth - kLeft - kRight;
// kPink is kRed with an alpha of 0x26, about 15 %, so that a shaded wave can still be seen.
constexpr const char *kBlue = "#4477aa", *kGreen = "#228833", *kRed = "#cc3311", *kGrey = "#666",
                     *kAmber = "#ee9922", *kPink = "#cc331126", *kPaleGreen = "#a8d8b0";
// The stretch of wave shown, in half cells before the place and behind it.
constexpr double kBefore = 36.0, kAfter = 84.0;
// A wave panel and the room that its title and axis take.
constexpr double kPanelHeight = 160, kPanelSpacing = 235;
// Of a take behind the first, as much is kept either side of a byte it reads unsurely as a
// place beginning there shows, and at most so much signal in all.
constexpr double kKeptAround = kBefore + kAfter, kKeptSeconds = 30.0;

Axis timeAxis(double from, double to) {
  return {from, to, "time in the recording (m:ss.mmm)", clockTime};
}

// The count axis is logarithmic: a tape fails by a handful of intervals among thousands.
void histogram(std::string& svg, Chart::Box box, const std::string& title, const Intervals& counts,
               double halfCell, bool withLegend) {
  // One bin is this many samples wide, so bin i stands for intervals around i * bin.
  const double bin = halfCell / kBinsPerHalfCell, n = fitDecoder(halfCell).N;
  const auto most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
  // At least five decades are shown, and one more than the highest bar needs: a count of 12345
  // gives ceil(4.09) + 1 = 6. The 1.0 inside the logarithm keeps it finite when nothing was
  // counted.
  const double decades = std::max(4.0, std::ceil(std::log10(most + 1.0))) + 1.0;
  // The count axis starts at -0.5, below the logarithm of a single interval, which is 0.
  Chart chart(svg, box, title, {0.0, bin * counts.size(), "interval between extrema (samples)"},
              {-0.5, decades, "count",
               [](double exponent) { return printed("%.0f", std::pow(10.0, exponent)); }});
  // Empty bins are passed over, as zero has no logarithm. A bar takes 0.9 of its bin, which leaves
  // a gap to the next.
  for (int i = 0; i < std::ssize(counts); ++i)
    if (counts[i] > 0)
      chart.bar((i - 0.45) * bin, (i + 0.45) * bin, std::log10(static_cast<double>(counts[i])),
                clearInterval(i) ? kBlue : kAmber);
  chart.mark(halfCell, "short", kGrey);
  chart.mark(2.0 * halfCell, "long", kGrey);
  // The mark stands half a sample behind N, between the last interval taken as short and the first
  // taken as long.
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
  // The order of drawing matters: the red of the suspects comes after the green of their file, or
  // the file would cover them.
  for (const Stretch& s : f.unread) chart.bar(f.seconds(s.from), f.seconds(s.to), 0.55, kAmber);
  for (std::size_t i = 0; i < f.files.size(); ++i) {
    const Reading& r = f.files[i].onTape->reading;
    chart.bar(f.seconds(r.leaderStart), f.seconds(r.end), 0.55, kPaleGreen);
    // Files are numbered from 1 here, as in the title of the place, at the middle of their bar.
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

// The place that the plot shows: the one asked for, or the first.
using ShownPlace = std::optional<Findings::PlaceOf>;

// Without a place in doubt the choice falls, in this order, on the end of the first leader if no
// file was found, on the first signal in no file, and on the first sync byte.
Shown shownPlace(const Findings& f, const ShownPlace& place, const Pipeline& pipeline) {
  if (place) {
    const Place& p = *place->place;
    std::string why;
    for (const Doubt doubt : p.doubts)
      why.append(why.empty() ? "" : "; ").append(textOf(doubt).words);
    // A place option below 1 counts as 1, the same rule by which plotOf asks for the place, so
    // title and wave agree.
    return {p.position,
            printed("Place %d of %ld: file %zu, bytes %s, %s", std::max(f.options.place, 1),
                    f.places(), place->file + 1, bytesText(p).c_str(), why.c_str()),
            clockTime(f.seconds(p.position))};
  }
  // With no file, the pipeline must have found at least one leader.
  if (f.files.empty())
    return {std::llround(pipeline.leaders().front().last), "No file behind the first leader",
            "end of the leader"};
  if (!f.unread.empty())
    return {f.unread.front().from, "The first tape signal that is in no file", "its start"};
  return {f.files.front().onTape->reading.syncEnd, "The first sync byte", "end of the sync byte"};
}

// The shade is translucent, so two layers would look darker than one. `shaded` holds how far it
// has come: suspects at 100 to 300 and 200 to 400 are drawn as 100 to 300 and 300 to 400.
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

double peakOf(std::span<const float> wave) {
  // The floor keeps the axis from having no height when the wave is silent or empty; the factor
  // 1.3 leaves room above the highest sample, so 0.5 gives 0.65.
  double peak = 1e-4;
  for (const float x : wave) peak = std::max(peak, 1.3 * std::fabs(x));
  return peak;
}

// A name as the user gave it, safe to show, as SVG text.
std::string markupOf(const std::string& name) {
  std::string text;
  // Each character is replaced once, so the ampersand of an entity is not escaped again. The
  // apostrophe is among them because the SVG attributes written here stand in single quotes.
  for (const char c : platform::displayName(name))
    text += c == '&'    ? "&amp;"
            : c == '<'  ? "&lt;"
            : c == '>'  ? "&gt;"
            : c == '\'' ? "&apos;"
                        : std::string(1, c);
  return text;
}

// What the merge says of a take at a place: `weak` holds a bit for each take in doubt there.
const char* saidOf(std::uint32_t weak, std::size_t take) {
  // The shift binds before the `&`. Bit 0 is the first take: a `weak` of 5 marks those titled Take
  // 1 and Take 3.
  return (weak >> take & 1) != 0 ? "weak here, or reads it otherwise" : "sure here";
}

// The tape's byte of a file's reading that holds a position.
std::int32_t byteAt(const Reading& reading, std::int64_t position) {
  // A position before the second byte gives 0, and one at or behind the end of the last byte gives
  // reading.size(), so the result can be one past the last byte.
  std::int32_t byte = 0;
  while (byte < reading.size() && reading.positionOf(byte + 1) <= position) ++byte;
  return byte;
}

// Below the first take, the wave of each other take at the place, found by its own bytes and
// drawn on its own clock less its offset to the first, so that the takes line up.
double otherTakes(std::string& svg, double top, const Findings& f, const TakesShown& shown,
                  const Findings::PlaceOf& at, std::uint32_t weak) {
  const Reading& merged = f.files[at.file].onTape->reading;
  const std::int32_t byte = byteAt(merged, at.place->position);
  // The way into the byte is kept in seconds, since takes can differ in sampling rate: 24 samples
  // at 48000 are 0.5 ms, which is 22 samples at 44100.
  const double into = f.seconds(at.place->position - merged.positionOf(byte));
  // Take 0 is drawn by wavePanels. `top` moves on in the loop head, so a take that ends in
  // `continue` uses up its panel too, as the height reckoned in plotOf expects.
  for (std::size_t k = 1; k < shown.waves.size(); ++k, top += kPanelSpacing) {
    const KeptWave& kept = shown.waves[k];
    const std::size_t in = shown.in[at.file][k];
    const double offset = f.takes[k].offset.value_or(0.0);
    const std::string title = printed("Take %zu, %s: ", k + 1, markupOf(f.takes[k].name).c_str());
    const Axis none{0.0, 1.0, ""};
    if (in == MergedFile::kNone) {
      Chart(svg, {kLeft, top, kFullWidth, kPanelHeight}, title + "it does not hold this file", none,
            none);
      continue;
    }
    // The byte has the same number in the take's own reading as in the merged one; only its
    // position differs.
    const Reading& own = (*shown.takes)[k].files[in].reading;
    const std::int64_t position = own.positionOf(byte) + std::llround(into * kept.rate);
    // Measured in the take's own half cells, so that each panel shows the same number of them even
    // if the tape ran at another speed.
    const std::int64_t from = position - std::llround(kBefore * kept.halfCell),
                       to = position + std::llround(kAfter * kept.halfCell);
    // The first clip that shares a sample with the window is drawn; it may cover just a part of
    // it.
    const auto clip = std::find_if(kept.clips.begin(), kept.clips.end(), [&](const auto& c) {
      return c.from < to && c.from + std::ssize(c.heard) > from;
    });
    const std::string said = saidOf(weak, k);
    if (clip == kept.clips.end()) {
      Chart(svg, {kLeft, top, kFullWidth, kPanelHeight},
            title + said +
                printed(" (its wave here is not kept: of a later take, the stretches where it "
                        "reads unsurely are, %.0f s at most)",
                        kKeptSeconds),
            none, none);
      continue;
    }
    // Cut to what both window and clip hold. The clip starts at 0 or later, so a window that
    // begins before the recording does no harm here.
    const std::int64_t first = std::max(from, clip->from);
    const auto wave = std::span(clip->heard)
                          .subspan(static_cast<std::size_t>(first - clip->from),
                                   static_cast<std::size_t>(
                                       std::min(to, clip->from + std::ssize(clip->heard)) - first));
    const double peak = peakOf(wave), seconds = 1.0 / kept.rate;
    // The axis spans the whole window even if the clip is shorter, so the panels stay aligned.
    // With an offset of 2.5 s, what lies at 12.5 s in the take is drawn at 10 s.
    Chart chart(svg, {kLeft, top, kFullWidth, kPanelHeight}, title + said,
                {from * seconds - offset, to * seconds - offset,
                 printed("time in the take less its %.3f s behind the first (m:ss.mmm)", offset),
                 clockTime},
                {-peak, peak, "as recorded (full scale)"});
    chart.line(first * seconds - offset, seconds, wave, kBlue);
    chart.mark(position * seconds - offset, clockTime(position * seconds - offset), kRed);
  }
  return top;
}

void wavePanels(std::string& svg, double top, const Findings& f, const ShownPlace& at,
                const Pipeline& pipeline, const PreparedTape& tape, const TakesShown& takes) {
  const Shown place = shownPlace(f, at, pipeline);
  const double h = pipeline.halfCell(), step = f.seconds(1);
  // Near the start of the recording the window is cut at 0, and the place then stands further left
  // in the panel.
  const Stretch shown{std::max<std::int64_t>(place.position - std::llround(kBefore * h), 0),
                      place.position + std::llround(kAfter * h)};
  const Axis time = timeAxis(f.seconds(shown.from), f.seconds(shown.to));
  // This must be the same condition as in plotOf, which makes the picture taller by it.
  const bool eachTake = at && takes.waves.size() > 1;
  std::uint32_t weak = 0;
  // A place lists its suspects as indices into those of its file; a take is weak here if one of
  // them names it. The test of eachTake also keeps `at` from being used when it is empty.
  for (std::size_t i = 0; eachTake && i < at->place->suspects.size(); ++i)
    weak |= f.files[at->file].suspects[at->place->suspects[i]].takes;

  const std::vector<float> heard = pipeline.make(shown, {&kRegenerated, 1}).heard;
  const double peak = peakOf(heard);
  Chart recorded(svg, {kLeft, top, kFullWidth, kPanelHeight},
                 eachTake ? printed("%s. Take 1, %s: %s", place.title.c_str(),
                                    markupOf(f.takes.front().name).c_str(), saidOf(weak, 0))
                          : place.title,
                 time, {-peak, peak, "as recorded (full scale)"});
  shadeDoubts(recorded, f, shown, peak);
  recorded.line(time.from, step, heard, kBlue);
  recorded.mark(f.seconds(place.position), place.mark, kRed);
  // otherTakes returns the top behind its last panel; one spacing less is that of the last panel
  // itself, so the code below can add a spacing in either case. With three takes the panels start
  // at 525, 760 and 995, and the prepared wave at 1230.
  if (eachTake) top = otherTakes(svg, top + kPanelSpacing, f, takes, *at, weak) - kPanelSpacing;

  // The decoder starts well before what is shown, and is in step by then.
  const std::int64_t start = std::max<std::int64_t>(shown.from - std::llround(1024 * h), 0);
  const Samples samples = tape.samples({start, shown.to});
  // The run-up is for the decoder alone and is cut off before drawing.
  const std::vector<float> wave(samples.begin() + (shown.from - start), samples.end());
  Chart prepared(svg, {kLeft, top + kPanelSpacing, kFullWidth, 170},
                 eachTake ? "The same place in the prepared recording, made of the merged bits, "
                            "and the bits the decoder takes"
                          : "The same place in the prepared recording, and the bits the decoder "
                            "takes",
                 time, {-20.0, 256.0, "8-bit sample"});
  shadeDoubts(prepared, f, shown, 256.0);
  prepared.line(time.from, step, wave, kGrey);
  // Given `start`, the decoder reports positions in the recording, so `start` has to be taken off
  // again to index `samples`.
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

KeptWave keptForPlot(const Pipeline& pipeline, const Take& take) {
  KeptWave kept{pipeline.rate(), pipeline.halfCell(), {}};
  // 36 + 84 = 120 half cells on either side.
  const std::int64_t around = std::llround(kKeptAround * kept.halfCell);
  std::vector<Stretch> wanted;
  const auto want = [&](std::int64_t from, std::int64_t to) {
    wanted.push_back(
        {std::max<std::int64_t>(from - around, 0), std::min(to + around, pipeline.length())});
  };
  for (const TakeFile& file : take.files) {
    const Reading& r = file.reading;
    // A flaw wants an empty stretch at its position, which `want` then widens on both sides.
    for (const Flaw& flaw : file.doubts) want(flaw.position, flaw.position);
    const std::vector<float> votes = votesOf(file);
    for (std::int32_t byte = 0; byte < r.size(); ++byte) {
      // There are eight votes to a byte, and one unsure bit is enough to keep the wave around it.
      const auto bits = std::span(votes).subspan(8 * static_cast<std::size_t>(byte), 8);
      if (std::any_of(bits.begin(), bits.end(), [](float v) { return std::fabs(v) < kSureOdds; }))
        want(r.positionOf(byte), r.positionOf(byte + 1));
    }
  }
  // The merging below looks back at the last stretch alone, which is enough only if they are
  // sorted by their start.
  std::sort(wanted.begin(), wanted.end(), [](auto a, auto b) { return a.from < b.from; });
  std::vector<Stretch> merged;
  // Stretches that touch are joined as well: 0 to 300, 200 to 500 and 500 to 600 become 0 to 600.
  // So no two clips overlap, and no signal is charged to the budget twice.
  for (const Stretch& s : wanted)
    if (!merged.empty() && s.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, s.to);
    else if (s.from < s.to)
      merged.push_back(s);
  // The places along the tape come first: the plot draws the first by default.
  std::int64_t budget = std::llround(kKeptSeconds * kept.rate);
  // The stretch that exceeds the budget is cut short, and the next is then empty and ends the
  // loop: of three stretches of 20 s, the first is kept whole, the second for 10 s, the third not
  // at all.
  for (Stretch s : merged) {
    s.to = std::min(s.to, s.from + budget);
    if (s.from >= s.to) break;
    budget -= s.length();
    kept.clips.push_back({s.from, pipeline.make(s, {&kRegenerated, 1}).heard});
  }
  return kept;
}

std::string plotOf(const Findings& f, const Pipeline& pipeline, const PreparedTape& tape,
                   const Intervals& prepared, const Intervals& filtered, const TakesShown& takes) {
  const ShownPlace at = f.place(std::max(f.options.place, 1));
  const bool eachTake = at && takes.waves.size() > 1;
  // One more spacing for each take behind the first, just what otherTakes uses.
  const double height =
      kHeight + (eachTake ? kPanelSpacing * static_cast<double>(takes.waves.size() - 1) : 0.0);
  std::string svg = printed(
      "<svg xmlns='http://www.w3.org/2000/svg' width='%.0f' height='%.0f' viewBox='0 0 %.0f %.0f' "
      "font-family='sans-serif' font-size='12'>\n<rect width='100%%' height='100%%' "
      "fill='white'/>\n",
      kWidth, height, kWidth, height);
  // A regenerated wave is perfect whatever the tape was: the filtered wave stands beside it.
  const bool regenerated = std::any_of(f.files.begin(), f.files.end(), [](const auto& file) {
    return file.onTape->setting.regenerated();
  });
  // Two histograms side by side are (950 - 90 - 10) / 2 = 425 wide. The second starts at 615,
  // which leaves 100 behind the first for its axis.
  const double width = regenerated ? (kFullWidth - kLeft - 10) / 2 : kFullWidth;
  // The prepared intervals are counted in files, so without a file the filtered ones are shown
  // instead.
  histogram(svg, {kLeft, 36, width, 230}, "Intervals in the prepared recording",
            f.files.empty() ? filtered : prepared, pipeline.halfCell(), true);
  if (regenerated)
    histogram(svg, {kWidth - kRight - width, 36, width, 230},
              "Without regeneration: the best filtered wave", filtered, pipeline.halfCell(), false);
  overview(svg, {kLeft, 370, kFullWidth, 50}, f);
  wavePanels(svg, 525, f, at, pipeline, tape, takes);
  return svg + "</svg>\n";
}

}  // namespace prep
