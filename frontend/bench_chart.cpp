/*
 * Builds two SVG charts of benchmark speed, each as one string that grows from back to front,
 * since SVG paints later elements over earlier ones. Both chart functions let Header open the svg
 * element, derive an Axis from the largest value to show, draw the Frame on it, then add curves,
 * points and legend, and close the element themselves. Positions are SVG units with y growing
 * downwards, and Axis::Y turns a kN/s value into such a y. Titles, labels and provenance texts
 * pass through XmlEscaped, while colours and attributes go in as written. No state is kept between
 * calls.
 */
#include "frontend/bench_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dravon {

namespace {

// The margins leave a plot of 640 by 354, from x 90 to 730 and from y 96 to 450. Top must stay
// below Header's last text line at y 81, and Bottom must hold the tick labels and the axis title.
constexpr double Width = 820, Height = 520;
constexpr double Left = 90, Right = 90, Top = 96, Bottom = 70;
constexpr double PlotWidth = Width - Left - Right, PlotHeight = Height - Top - Bottom;

// The default single decimal gives coordinates to a tenth of a unit; snprintf cuts a text that
// would not fit the buffer instead of running past it.
std::string Number(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Appends each piece in turn, without the temporaries of a chain of `+`.
template <typename... Pieces>
void Put(std::string& out, const Pieces&... pieces) {
  (out.append(pieces), ...);
}

// A line of text at (x, y); `attributes` are added as they are, the text escaped.
void PutText(std::string& out, double x, double y, const char* attributes, const std::string& text) {
  Put(out, "<text x=\"", Number(x), "\" y=\"", Number(y), "\" ", attributes, ">", XmlEscaped(text),
      "</text>\n");
}

// A round step for about `wanted` intervals up to `top`: 1, 2 or 5 times a power of ten.
double NiceStep(double top, int wanted) {
  // Guards the logarithm below, which has no finite value for 0 and none at all for a negative
  // number.
  if (top <= 0) return 1;
  // The step is never below raw, so `top` spans at most about `wanted` steps. With top 1080 and
  // wanted 6, raw is 180 and power 100; 1 * 100 is too small, so the result is 2 * 100 = 200.
  const double raw = top / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (raw <= factor * power) return factor * power;
  // Reached only if rounding in log10 or pow leaves raw just above ten times the power.
  return 10 * power;
}

// A linear scale from 0 at the plot's bottom edge to `top` at its upper edge. `top` must stay
// above 0 because Y divides by it.
struct Axis {
  double top = 1, step = 1;
  double Y(double value) const { return Top + PlotHeight - value / top * PlotHeight; }
};

// Adds 8 % of headroom, then rounds the top up to a whole number of steps so that the highest grid
// line falls on the frame. A maximum of 1000 becomes 1080, the step 200, and the top ceil(5.4) *
// 200 = 1200.
Axis AxisTo(double maxValue) {
  Axis axis;
  axis.step = NiceStep(maxValue * 1.08, 6);
  axis.top = std::ceil(maxValue * 1.08 / axis.step) * axis.step;
  // A maximum of 0 gives step 1 and top 0; raising the top to one step keeps Y from dividing by
  // zero.
  if (axis.top <= 0) axis.top = axis.step;
  return axis;
}

// Returns an svg element that is still open: the caller has to append the closing tag on every
// path, including its early return for empty input.
std::string Header(const BenchSetup& setup, const std::string& title) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width, 0) + "\" height=\"" +
         Number(Height, 0) + "\" viewBox=\"0 0 " + Number(Width, 0) + " " + Number(Height, 0) +
         "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"13\">\n";
  svg += "<title>" + XmlEscaped(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + Number(Left, 0) + "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">" +
         XmlEscaped(title) + "</text>\n";
  // Without provenance the processor line shows setup.cpu alone, and the build and date lines are
  // left out because their strings stay empty.
  std::string processor = setup.cpu;
  std::string build, date;
  if (setup.provenance) {
    const Provenance& p = *setup.provenance;
    processor = p.processor.name + " (" + std::to_string(p.processor.logical) + " logical processors)";
    build = std::string("dravon ") + DRAVON_VERSION + " " + p.build.revision + ", " + p.build.compiler + " " +
            p.build.compilerVersion + ", " + p.build.TargetText() + ", LTO " + (p.build.lto ? "on" : "off") +
            ", PGO " + p.build.pgo;
    if (!p.build.sanitizers.empty()) build += ", sanitizers " + p.build.sanitizers;
    date = p.timeUtc + ", " + p.system.name;
    // These warnings are part of the picture, so a chart passed on without its result file still
    // shows that its figures are in doubt.
    if (p.Invalid()) date += ", INVALID SIGNATURE";
    if (p.load.busy) date += ", busy machine";
  }
  svg +=
      "<text x=\"" + Number(Left, 0) + "\" y=\"48\" fill=\"#333333\">" + XmlEscaped(processor) + "</text>\n";
  if (!build.empty())
    svg += "<text x=\"" + Number(Left, 0) + "\" y=\"65\" fill=\"#555555\" font-size=\"12\">" +
           XmlEscaped(build) + "</text>\n";
  if (!date.empty())
    svg += "<text x=\"" + Number(Left, 0) + "\" y=\"81\" fill=\"#555555\" font-size=\"12\">" +
           XmlEscaped(date) + "</text>\n";
  return svg;
}

// The frame, the horizontal grid and the left-hand kN/s axis.
std::string Frame(const Axis& axis, const std::string& leftLabel) {
  std::string svg;
  // The half step of slack absorbs the rounding error of the repeated additions, so the line at
  // axis.top is not lost; it is too small to let one more line through.
  for (double value = 0; value <= axis.top + axis.step / 2; value += axis.step) {
    const std::string y = Number(axis.Y(value));
    Put(svg, "<line x1=\"", Number(Left), "\" y1=\"", y, "\" x2=\"", Number(Left + PlotWidth), "\" y2=\"", y,
        "\" stroke=\"#e2e2e2\"/>\n");
    // The baseline is set 4 lower than the grid line, which centres the digits on it; ending the
    // text at Left - 8 keeps numbers of different lengths flush with the axis.
    PutText(svg, Left - 8, axis.Y(value) + 4, "text-anchor=\"end\"", Number(value, 0));
  }
  svg += "<rect x=\"" + Number(Left) + "\" y=\"" + Number(Top) + "\" width=\"" + Number(PlotWidth) +
         "\" height=\"" + Number(PlotHeight) + "\" fill=\"none\" stroke=\"#888888\"/>\n";
  svg += "<text transform=\"translate(22 " + Number(Top + PlotHeight / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">" + XmlEscaped(leftLabel) + "</text>\n";
  return svg;
}

std::string Circle(double x, double y, const char* colour) {
  return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"4.5\" fill=\"" + colour + "\"/>\n";
}

// Points are joined in the order given, so callers pass them from left to right.
std::string Polyline(const std::vector<std::pair<double, double>>& points, const char* colour, bool dashed) {
  std::string svg = "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\"";
  if (dashed) svg += " stroke-dasharray=\"6 5\"";
  svg += " points=\"";
  for (const auto& [x, y] : points) Put(svg, Number(x), ",", Number(y), " ");
  return svg + "\"/>\n";
}

// One legend row: a sample 26 wide, with its label starting 32 to the right of x. The extra row
// that ScalingChartSvg draws by hand for the ranges repeats these offsets.
std::string Legend(double x, double y, const char* colour, bool dashed, const std::string& label) {
  std::string svg = "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(x + 26) +
                    "\" y2=\"" + Number(y) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"";
  if (dashed) svg += " stroke-dasharray=\"6 5\"";
  svg += "/>\n";
  return svg + "<text x=\"" + Number(x + 32) + "\" y=\"" + Number(y + 4) + "\">" + XmlEscaped(label) +
         "</text>\n";
}

// The largest number of runs at one thread count. It starts at 1, so steps that carry no separate
// runs count as one round and the range legend is left out.
std::size_t RoundsOfSteps(const std::vector<ScalingStep>& steps) {
  std::size_t rounds = 1;
  for (const ScalingStep& step : steps) rounds = std::max(rounds, step.runs.size());
  return rounds;
}

}  // namespace

std::string XmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Each character is replaced once and the output is not scanned again, so the ampersands of
    // the new entities are not escaped a second time. Escaping both kinds of quote makes the
    // result fit attribute values too.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 at all.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

// Expects the steps in rising order of threads with the one-thread step first: the front is the
// base of each speed-up, and the back sets the width of the x axis.
std::string ScalingChartSvg(const BenchSetup& setup, const std::vector<ScalingStep>& steps) {
  std::string svg = Header(
      setup, "Dravon benchmark: scaling over threads, " + std::to_string(setup.seconds) + " s per count");
  // Stops before front() and back(), which must not be called on an empty vector.
  if (steps.empty()) return svg + "</svg>\n";
  const BenchRunFigures& one = steps.front().figures;
  // At least 1, because the speed-up axis divides by it.
  const double oneKnps = static_cast<double>(std::max<std::int64_t>(one.knps, 1));
  const int maxThreads = steps.back().threads;
  double top = 0;
  for (const ScalingStep& step : steps) {
    // The plotted figure and the single runs both count, so the upper ends of the range bars stay
    // inside the frame as well.
    top = std::max(top, static_cast<double>(step.figures.knps));
    for (const BenchRunFigures& run : step.runs) top = std::max(top, static_cast<double>(run.knps));
  }
  top = std::max(top, oneKnps * maxThreads);  // the ideal line stays in the frame
  const Axis axis = AxisTo(top);
  svg += Frame(axis, "kN/s (kilonodes per second)");

  // The speed-up axis on the right: speed-up s sits where s one-thread speeds would.
  const double speedTop = axis.top / oneKnps;
  // The right axis picks its own round step. With 1000 kN/s on one thread and an axis top of
  // 10000, speedTop is 10 and the step 2, so 2x stands at the height of 2000 kN/s. These labels
  // need not meet the grid lines.
  const double speedStep = NiceStep(speedTop, 6);
  for (double s = 0; s <= speedTop + 1e-9; s += speedStep) {
    PutText(svg, Left + PlotWidth + 8, axis.Y(s * oneKnps) + 4, "", Number(s, speedStep < 1 ? 1 : 0) + "x");
  }
  svg += "<text transform=\"translate(" + Number(Width - 22) + " " + Number(Top + PlotHeight / 2) +
         ") rotate(90)\" text-anchor=\"middle\">speed-up over one thread</text>\n";

  // Spreads the counts linearly with 20 free at either side: for 8 threads, 1 lies at x 110 and 8
  // at 710. A single count goes to the middle, which also avoids dividing by maxThreads - 1 = 0.
  const auto x = [&](int threads) {
    return maxThreads <= 1
               ? Left + PlotWidth / 2
               : Left + 20 + (PlotWidth - 40) * (threads - 1) / static_cast<double>(maxThreads - 1);
  };
  for (const ScalingStep& step : steps)
    PutText(svg, x(step.threads), Top + PlotHeight + 18, "text-anchor=\"middle\"",
            std::to_string(step.threads));
  svg += "<text x=\"" + Number(Left + PlotWidth / 2) + "\" y=\"" + Number(Height - 22) +
         "\" text-anchor=\"middle\">search threads</text>\n";

  // Two points are enough, since the ideal is a straight line on linear axes. It is drawn first so
  // that the measured curve lies on top.
  svg += Polyline({{x(1), axis.Y(oneKnps)}, {x(maxThreads), axis.Y(oneKnps * maxThreads)}}, "#999999", true);
  std::vector<std::pair<double, double>> measured;
  for (const ScalingStep& step : steps) {
    const double px = x(step.threads);
    // A single run has no range to show.
    if (step.runs.size() > 1) {
      const KnpsSpread spread = SpreadOf(step.runs);
      const double low = axis.Y(static_cast<double>(spread.min)),
                   high = axis.Y(static_cast<double>(spread.max));
      // A bar in three strokes: lower cap, stem, upper cap. `low` is the slower speed and so the
      // larger y.
      Put(svg, "<path d=\"M", Number(px - 6), " ", Number(low), " H", Number(px + 6), " M", Number(px), " ",
          Number(low), " V", Number(high), " M", Number(px - 6), " ", Number(high), " H", Number(px + 6),
          "\" stroke=\"#d62728\" stroke-width=\"1.5\" fill=\"none\"/>\n");
    }
    // Adds exactly one point per step, which lets the loop below pair measured[i] with steps[i].
    measured.emplace_back(px, axis.Y(static_cast<double>(step.figures.knps)));
  }
  svg += Polyline(measured, "#1f77b4", false);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ScalingStep& step = steps[i];
    const auto [px, py] = measured[i];
    svg += Circle(px, py, "#1f77b4");
    std::string label = std::to_string(step.figures.knps);
    Put(label, " (", Number(SpeedUp(step.figures, one), 2), "x)");
    // Up and to the left of the point, where a rising curve leaves room.
    PutText(svg, px - 6, py - 10, "text-anchor=\"end\" font-size=\"12\"", label);
  }
  const double legendY = Top + 18;
  svg += Legend(Left + 16, legendY, "#1f77b4", false, "measured kN/s (speed-up)");
  svg += Legend(Left + 16, legendY + 20, "#999999", true, "ideal: one-thread speed per thread");
  if (RoundsOfSteps(steps) > 1) {
    // The sample bar stands at Left + 29, the middle of the line samples above it (16 + 26 / 2),
    // and its text starts at Left + 48, level with their labels.
    svg += "<path d=\"M" + Number(Left + 29) + " " + Number(legendY + 34) + " V" + Number(legendY + 46) +
           "\" stroke=\"#d62728\" stroke-width=\"1.5\"/>\n";
    svg += "<text x=\"" + Number(Left + 48) + "\" y=\"" + Number(legendY + 44) + "\">range of " +
           std::to_string(RoundsOfSteps(steps)) + " runs (median plotted)</text>\n";
  }
  return svg + "</svg>\n";
}

// Here the x axis is the order of the runs, which makes a drift from run to run visible beside the
// mean and its band.
std::string RunsChartSvg(const BenchSetup& setup, const std::vector<BenchRunFigures>& runs) {
  std::string svg =
      Header(setup, "Dravon benchmark: " + std::to_string(runs.size()) + " runs of " +
                        std::to_string(setup.seconds) + " s on " + std::to_string(setup.threads) +
                        (setup.threads == 1 ? " thread" : " threads"));
  // With no runs there is no spread and no maximum to scale by, so only the heading is returned.
  if (runs.empty()) return svg + "</svg>\n";
  const KnpsSpread spread = SpreadOf(runs);
  const Axis axis = AxisTo(static_cast<double>(spread.max));
  svg += Frame(axis, "kN/s (kilonodes per second)");
  const std::size_t n = runs.size();
  // The first and last run sit 30 inside the frame; a lone run is centred, as n - 1 would be 0.
  const auto x = [&](std::size_t i) {
    return n <= 1 ? Left + PlotWidth / 2 : Left + 30 + (PlotWidth - 60) * static_cast<double>(i) / (n - 1);
  };
  for (std::size_t i = 0; i < n; ++i)
    PutText(svg, x(i), Top + PlotHeight + 18, "text-anchor=\"middle\"", std::to_string(i + 1));
  svg += "<text x=\"" + Number(Left + PlotWidth / 2) + "\" y=\"" + Number(Height - 22) +
         "\" text-anchor=\"middle\">run</text>\n";

  const double bandHigh = axis.Y(spread.mean + spread.deviation),
               bandLow = axis.Y(spread.mean - spread.deviation);
  // The height is bandLow - bandHigh because y grows downwards. The minimum of 0.5 keeps a thin
  // band visible when the deviation is 0.
  svg += "<rect x=\"" + Number(Left) + "\" y=\"" + Number(bandHigh) + "\" width=\"" + Number(PlotWidth) +
         "\" height=\"" + Number(std::max(bandLow - bandHigh, 0.5)) +
         "\" fill=\"#ff7f0e\" fill-opacity=\"0.18\"/>\n";
  svg += Polyline({{Left, axis.Y(spread.mean)}, {Left + PlotWidth, axis.Y(spread.mean)}}, "#ff7f0e", true);
  std::vector<std::pair<double, double>> points;
  for (std::size_t i = 0; i < n; ++i) points.emplace_back(x(i), axis.Y(static_cast<double>(runs[i].knps)));
  // One point makes no line; its circle below is enough.
  if (n > 1) svg += Polyline(points, "#1f77b4", false);
  for (std::size_t i = 0; i < n; ++i) {
    svg += Circle(points[i].first, points[i].second, "#1f77b4");
    PutText(svg, points[i].first, points[i].second - 10, "text-anchor=\"middle\" font-size=\"12\"",
            std::to_string(runs[i].knps));
  }
  // The legend sits at the bottom, since the scale starts at 0 and runs close to the maximum lie
  // far above it.
  const double legendY = Top + PlotHeight - 62;
  svg += Legend(Left + 16, legendY, "#1f77b4", false, "kN/s of each run");
  svg += Legend(Left + 16, legendY + 20, "#ff7f0e", true,
                "mean " + Number(spread.mean) + " kN/s; band: one standard deviation (" +
                    Number(spread.deviation) + " kN/s, " + Number(spread.deviationPercent, 2) + " %)");
  svg += "<text x=\"" + Number(Left + 48) + "\" y=\"" + Number(legendY + 44) + "\">min " +
         std::to_string(spread.min) + " kN/s, max " + std::to_string(spread.max) + " kN/s</text>\n";
  return svg + "</svg>\n";
}

}  // namespace dravon
