// Charts of a benchmark's figures as plain SVG (text, no scripts, no fonts to
// fetch), which any browser shows: the scaling over thread counts and the
// spread of repeated runs. Each is labelled with the processor, the build and
// the date of its result.
#pragma once

#include <string>
#include <vector>

#include "frontend/bench_summary.h"

namespace dravon {

// kN/s against threads, with the speed-up on the right-hand axis (the same
// curve: speed-up is kN/s over the one-thread kN/s), the ideal line of a
// whole one-thread speed per thread and, for steps of several runs, each
// count's range.
std::string ScalingChartSvg(const BenchSetup& setup, const std::vector<ScalingStep>& steps);

// Each run's kN/s in order, with the mean and the band of one standard
// deviation around it.
std::string RunsChartSvg(const BenchSetup& setup, const std::vector<BenchRunFigures>& runs);

// Text made safe for SVG character data and attribute values.
std::string XmlEscaped(const std::string& text);

}  // namespace dravon
