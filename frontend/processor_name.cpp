#include "frontend/processor_name.h"

#include <charconv>
#include <vector>

namespace dravon {

namespace {

// The value of a "key : value" line whose key starts with `key`, without the
// blanks after the colon; nothing when the line is another key's.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
  if (line.substr(0, key.size()) != key) return std::nullopt;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(colon + 1);
  const std::size_t first = value.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : value.substr(first);
}

// "0x41" (the kernel prints these numbers in hexadecimal).
std::optional<std::uint32_t> HexNumber(std::string_view text) {
  if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") text.remove_prefix(2);
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return number;
}

std::string Hex(std::uint32_t number) {
  char digits[8];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number, 16);
  (void)error;
  return "0x" + std::string(digits, end);
}

struct CoreKind {
  std::uint32_t implementer;
  std::uint32_t part;
  int count;
};

// The first "model name" line, as the x86 path has always read it: a line
// without a colon ends the search, a blank value is an unknown processor.
std::optional<std::string> ModelName(std::string_view cpuinfo) {
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
    if (line.substr(0, 10) != "model name") continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(colon + 1);
    const std::size_t first = name.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string("unknown processor")
                                           : std::string(name.substr(first));
  }
  return std::nullopt;
}

// Each processor's block names its implementer before its part; the kinds
// keep the order in which they first appear.
std::vector<CoreKind> CoreKinds(std::string_view cpuinfo) {
  std::vector<CoreKind> kinds;
  std::optional<std::uint32_t> implementer;
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
    if (const auto value = ValueOf(line, "CPU implementer")) {
      implementer = HexNumber(*value);
      continue;
    }
    const auto value = ValueOf(line, "CPU part");
    if (!value || !implementer) continue;
    const auto part = HexNumber(*value);
    if (!part) continue;
    bool counted = false;
    for (CoreKind& kind : kinds) {
      if (kind.implementer == *implementer && kind.part == *part) {
        ++kind.count;
        counted = true;
        break;
      }
    }
    if (!counted) kinds.push_back({*implementer, *part, 1});
  }
  return kinds;
}

std::string CoreName(const CoreKind& kind) {
  const std::string_view core = ArmCoreName(kind.implementer, kind.part);
  return core.empty() ? "part " + Hex(kind.part) : std::string(core);
}

}  // namespace

std::optional<std::string> ProcessorNameFromCpuinfo(std::string_view cpuinfo) {
  if (auto name = ModelName(cpuinfo)) return name;

  const std::vector<CoreKind> kinds = CoreKinds(cpuinfo);
  bool known = false;
  bool oneImplementer = true;
  for (const CoreKind& kind : kinds) {
    known = known || !ArmImplementerName(kind.implementer).empty();
    oneImplementer = oneImplementer && kind.implementer == kinds.front().implementer;
  }
  if (!known) return std::nullopt;

  // "Arm Neoverse N1"; "Arm Cortex-A55 x4 + Cortex-A76 x4" when the kinds
  // share their implementer, each with its own implementer when not.
  auto implementerName = [](std::uint32_t implementer) {
    const std::string_view name = ArmImplementerName(implementer);
    return name.empty() ? "implementer " + Hex(implementer) : std::string(name);
  };
  if (kinds.size() == 1) return implementerName(kinds.front().implementer) + " " + CoreName(kinds.front());
  std::string name;
  for (const CoreKind& kind : kinds) {
    if (name.empty()) {
      name = implementerName(kind.implementer) + " ";
    } else {
      name += oneImplementer ? " + " : " + " + implementerName(kind.implementer) + " ";
    }
    name += CoreName(kind) + " x" + std::to_string(kind.count);
  }
  return name;
}

std::string DeviceTreeModel(std::string_view property) {
  property = property.substr(0, property.find('\0'));
  const std::size_t first = property.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = property.find_last_not_of(" \t\n");
  return std::string(property.substr(first, last - first + 1));
}

}  // namespace dravon
