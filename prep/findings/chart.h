// A chart in an SVG picture: a frame with a title and two axes, and marks drawn into it in the
// units of those axes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace prep {

struct Axis {
  double from, to;
  std::string title;
  // The text of a tick; numbers by default. An axis without a title has no ticks.
  std::function<std::string(double)> label = {};
};

class Chart {
 public:
  struct Box {
    double left, top, width, height;
  };
  // Draws the frame and the axes into `svg`, where the marks go too.
  Chart(std::string& svg, Box box, const std::string& title, Axis x, Axis y);

  // From the bottom of the chart up to `top`; never thinner than a line.
  void bar(double from, double to, double top, const char* colour);
  // An upright line with a word beside it; words in different rows keep clear of each other.
  void mark(double x, const std::string& text, const char* colour, int row = 0);
  // Values `step` apart from `from` on.
  void line(double from, double step, std::span<const float> values, const char* colour);
  void dot(double x, double y, const char* colour);
  void text(double x, double y, const std::string& text);

  struct Key {
    const char* colour;
    std::string meaning;
  };
  // In a row below the chart.
  void legend(const std::vector<Key>& keys);

 private:
  double left(double x) const;
  double top(double y) const;

  std::string& svg_;
  Box box_;
  Axis x_, y_;
};

}  // namespace prep
