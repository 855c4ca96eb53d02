/*
 * Appends SVG elements to a string that the caller owns and that must outlive the chart. The
 * constructor draws the title, ticks, grid and frame at once, so whatever is drawn later lies on
 * top of them. Later calls turn axis values into picture coordinates with left() and top(), which
 * clamp to the frame. The enclosing svg element is not written here.
 */
#include "prep/findings/chart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "prep/common/text.h"

namespace prep {

namespace {

// Round values along the axis, at most about `most` of them.
std::vector<double> ticksOf(const Axis& axis, double most) {
  // The step is the smallest of 2, 5 and 10 times `decade` that is no smaller than `least`. From 0
  // to 10 with `most` 7, `least` is about 1.43 and `decade` 1, so the step is 2 and the ticks are
  // 0, 2, 4, 6, 8 and 10.
  std::vector<double> ticks;
  if (axis.title.empty() || !(axis.to > axis.from)) return ticks;
  const double least = (axis.to - axis.from) / most;
  const double decade = std::pow(10.0, std::floor(std::log10(least)));
  const double step = decade * (least <= 2 * decade ? 2 : least <= 5 * decade ? 5 : 10);
  // Counts in whole steps and multiplies, so rounding errors do not add up along the axis.
  for (auto n = std::llround(std::ceil(axis.from / step));
       static_cast<double>(n) * step <= axis.to;)
    ticks.push_back(static_cast<double>(n++) * step);
  return ticks;
}

std::string labelOf(const Axis& axis, double value) {
  // Ten digits hide rounding noise: 3 * 0.2 is labelled 0.6.
  return axis.label ? axis.label(value) : printed("%.10g", value);
}

std::string textAt(double x, double y, const char* style, const std::string& text) {
  return printed("<text x='%.1f' y='%.1f' %s>%s</text>\n", x, y, style, text.c_str());
}

std::string lineFrom(double x1, double y1, double x2, double y2, const char* colour,
                     const char* style = "") {
  return printed("<line x1='%.1f' y1='%.1f' x2='%.1f' y2='%.1f' stroke='%s' %s/>\n", x1, y1, x2, y2,
                 colour, style);
}

std::string rectangle(Chart::Box box, const char* fill, const char* stroke = "none") {
  return printed("<rect x='%.1f' y='%.1f' width='%.1f' height='%.1f' fill='%s' stroke='%s'/>\n",
                 box.left, box.top, box.width, box.height, fill, stroke);
}

constexpr const char *kInk = "#222", *kGrid = "#e4e4e4", *kCentred = "text-anchor='middle'";

}  // namespace

Chart::Chart(std::string& svg, Box box, const std::string& title, Axis x, Axis y)
    : svg_(svg), box_(box), x_(std::move(x)), y_(std::move(y)) {
  // `x` and `y` have been moved from by now, so the body reads x_ and y_.
  const double bottom = box.top + box.height;
  svg_ += textAt(box.left, box.top - 9, "font-weight='bold' font-size='13'", title);
  for (const double tick : ticksOf(x_, box.width / 70)) {
    svg_ += lineFrom(left(tick), bottom, left(tick), bottom + 5, kInk);
    svg_ += textAt(left(tick), bottom + 18, kCentred, labelOf(x_, tick));
  }
  for (const double tick : ticksOf(y_, box.height / 28)) {
    svg_ += lineFrom(box.left, top(tick), box.left + box.width, top(tick), kGrid);
    svg_ += lineFrom(box.left - 5, top(tick), box.left, top(tick), kInk);
    svg_ += textAt(box.left - 8, top(tick) + 4, "text-anchor='end'", labelOf(y_, tick));
  }
  svg_ += textAt(box.left + box.width / 2, bottom + 35, kCentred, x_.title);
  const std::string upright = printed("%s transform='translate(%.1f %.1f) rotate(-90)'", kCentred,
                                      box.left - 66, box.top + box.height / 2);
  svg_ += textAt(0, 0, upright.c_str(), y_.title);
  svg_ += rectangle(box, "none", kInk);
}

double Chart::left(double x) const {
  // A value beyond the axis lands on the edge of the frame rather than outside it.
  return box_.left + box_.width * std::clamp((x - x_.from) / (x_.to - x_.from), 0.0, 1.0);
}

double Chart::top(double y) const {
  // SVG counts downwards, so the upper end of the axis falls on the top of the box.
  return box_.top + box_.height * std::clamp((y_.to - y) / (y_.to - y_.from), 0.0, 1.0);
}

void Chart::bar(double from, double to, double height, const char* colour) {
  // The width is at least 1.5, so a bar with `from` equal to `to` still shows.
  svg_ += rectangle({left(from), top(height), std::max(left(to) - left(from), 1.5),
                     box_.top + box_.height - top(height)},
                    colour);
}

void Chart::mark(double x, const std::string& text, const char* colour, int row) {
  svg_ += lineFrom(left(x), box_.top, left(x), box_.top + box_.height, colour,
                   "stroke-dasharray='5 3'");
  svg_ +=
      textAt(left(x) + 4, box_.top + 14 * (row + 1), printed("fill='%s'", colour).c_str(), text);
}

void Chart::line(double from, double step, std::span<const float> values, const char* colour) {
  svg_ += printed("<polyline fill='none' stroke='%s' points='", colour);
  for (std::size_t i = 0; i < values.size(); ++i)
    svg_ += printed("%.1f,%.1f ", left(from + step * static_cast<double>(i)), top(values[i]));
  svg_ += "'/>\n";
}

void Chart::dot(double x, double y, const char* colour) {
  svg_ += printed("<circle cx='%.1f' cy='%.1f' r='3.5' fill='%s'/>\n", left(x), top(y), colour);
}

void Chart::text(double x, double y, const std::string& text) {
  svg_ += textAt(left(x), top(y) + 4, kCentred, text);
}

void Chart::legend(const std::vector<Key>& keys) {
  double x = box_.left;
  const double y = box_.top + box_.height + 46;
  for (const Key& key : keys) {
    svg_ += rectangle({x, y, 11, 11}, key.colour);
    svg_ += textAt(x + 16, y + 10, "", key.meaning);
    // The width of the text is only estimated, at 6.6 for a byte: ten bytes move the next key on
    // by 102, which leaves 20 after the text.
    x += 36 + 6.6 * static_cast<double>(key.meaning.size());
  }
}

}  // namespace prep
