/*
 * Turns the text of Linux status files into records, opening no file itself. The processor times
 * and load averages are cut up by NextField, which consumes its view from the front, so fields are
 * read strictly in order. The release name is found line by line instead.
 */
#include <charconv>
#include <cstdlib>
#include <string>

#include "engine/platform/system_info.h"

namespace dravon {

namespace {

// A newline ends a field but is not skipped, so at a line's end further calls keep returning an
// empty field.
std::string_view NextField(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  const std::size_t end = text.find_first_of(" \t\n");
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return field;
}

}  // namespace

ProcessorTimes ParseProcessorTimes(std::string_view procStat) {
  // "cpu  user nice system idle iowait irq softirq steal guest guest_nice";
  // the guest times are already counted in user and nice.
  ProcessorTimes times;
  std::string_view line = procStat.substr(0, procStat.find('\n'));
  if (NextField(line) != "cpu") return times;
  std::uint64_t fields[8] = {};
  int read = 0;
  for (; read < 8; ++read) {
    const std::string_view field = NextField(line);
    if (field.empty()) break;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), fields[read]);
    if (error != std::errc() || end != field.data() + field.size()) return times;
  }
  // Columns after idle may be absent and count as zero. With "cpu 10 0 5 80 5", idle is 85, busy
  // 15 and total 100.
  if (read < 4) return times;
  const std::uint64_t idle = fields[3] + fields[4];
  times.busy = fields[0] + fields[1] + fields[2] + fields[5] + fields[6] + fields[7];
  times.total = times.busy + idle;
  times.valid = times.total > 0;
  return times;
}

bool ParseLoadAverages(std::string_view loadavg, double (&averages)[3]) {
  for (double& average : averages) {
    // strtod needs a terminated string, which a view does not promise.
    const std::string field(NextField(loadavg));
    if (field.empty()) return false;
    char* end = nullptr;
    average = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size() || average < 0) return false;
  }
  return true;
}

std::string ParseOsReleaseName(std::string_view osRelease) {
  std::string name;
  while (!osRelease.empty()) {
    const std::size_t end = osRelease.find('\n');
    std::string_view line = osRelease.substr(0, end);
    // A last line without a newline empties the view; npos + 1 would wrap to 0 and loop forever.
    osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
    const bool pretty = line.starts_with("PRETTY_NAME=");
    if (!pretty && !line.starts_with("NAME=")) continue;
    line.remove_prefix(line.find('=') + 1);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
      line = line.substr(1, line.size() - 2);
    // PRETTY_NAME wins wherever it stands, while a NAME is only kept until the end.
    if (pretty) return std::string(line);
    name = std::string(line);
  }
  return name;
}

}  // namespace dravon
