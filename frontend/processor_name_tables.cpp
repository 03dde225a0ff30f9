// Implementer and part numbers of 64-bit ARM cores as the main ID register
// reports them (and /proc/cpuinfo prints them), from the cores' technical
// reference manuals.
#include <algorithm>
#include <iterator>

#include "frontend/processor_name.h"

namespace dravon {

namespace {

// The name views a string literal, so it stays valid for the whole run and callers may keep the
// returned view without copying it.
struct Implementer {
  std::uint32_t number;
  std::string_view name;
};

// A part number means something only together with its implementer, because vendors number their
// cores independently: 0xD49 is "Neoverse N2" under 0x41 but "Azure Cobalt 100" under 0x6D.
struct Core {
  std::uint32_t implementer;
  std::uint32_t part;
  std::string_view name;
};

// clang-format off
constexpr Implementer Implementers[] = {
    {0x41, "Arm"},      {0x42, "Broadcom"}, {0x43, "Cavium"},    {0x46, "Fujitsu"},
    {0x48, "HiSilicon"}, {0x4E, "NVIDIA"},  {0x50, "Applied Micro"}, {0x51, "Qualcomm"},
    {0x53, "Samsung"},  {0x61, "Apple"},    {0x6D, "Microsoft"}, {0xC0, "Ampere"},
};

// The search is linear and takes the first match, so rows may stand in any order, but a second row
// with the same implementer and part would never be found. Rows are grouped by implementer only
// for reading.
constexpr Core Cores[] = {
    {0x41, 0xD03, "Cortex-A53"},   {0x41, 0xD04, "Cortex-A35"},   {0x41, 0xD05, "Cortex-A55"},
    {0x41, 0xD06, "Cortex-A65"},   {0x41, 0xD07, "Cortex-A57"},   {0x41, 0xD08, "Cortex-A72"},
    {0x41, 0xD09, "Cortex-A73"},   {0x41, 0xD0A, "Cortex-A75"},   {0x41, 0xD0B, "Cortex-A76"},
    {0x41, 0xD0C, "Neoverse N1"},  {0x41, 0xD0D, "Cortex-A77"},   {0x41, 0xD0E, "Cortex-A76AE"},
    {0x41, 0xD40, "Neoverse V1"},  {0x41, 0xD41, "Cortex-A78"},   {0x41, 0xD42, "Cortex-A78AE"},
    {0x41, 0xD43, "Cortex-A65AE"}, {0x41, 0xD44, "Cortex-X1"},    {0x41, 0xD46, "Cortex-A510"},
    {0x41, 0xD47, "Cortex-A710"},  {0x41, 0xD48, "Cortex-X2"},    {0x41, 0xD49, "Neoverse N2"},
    {0x41, 0xD4A, "Neoverse E1"},  {0x41, 0xD4B, "Cortex-A78C"},  {0x41, 0xD4C, "Cortex-X1C"},
    {0x41, 0xD4D, "Cortex-A715"},  {0x41, 0xD4E, "Cortex-X3"},    {0x41, 0xD4F, "Neoverse V2"},
    {0x41, 0xD80, "Cortex-A520"},  {0x41, 0xD81, "Cortex-A720"},  {0x41, 0xD82, "Cortex-X4"},
    {0x41, 0xD83, "Neoverse V3AE"}, {0x41, 0xD84, "Neoverse V3"}, {0x41, 0xD85, "Cortex-X925"},
    {0x41, 0xD87, "Cortex-A725"},  {0x41, 0xD8E, "Neoverse N3"},
    {0x42, 0x100, "Brahma B53"},   {0x42, 0x516, "Vulcan"},
    {0x43, 0x0A1, "ThunderX"},     {0x43, 0x0A2, "ThunderX 81xx"}, {0x43, 0x0A3, "ThunderX 83xx"},
    {0x43, 0x0AF, "ThunderX2"},
    {0x46, 0x001, "A64FX"},
    {0x48, 0xD01, "TaiShan v110"}, {0x48, 0xD02, "HIP09"},
    {0x4E, 0x003, "Denver"},     {0x4E, 0x004, "Carmel"},       {0x4E, 0x010, "Olympus"},
    {0x50, 0x000, "X-Gene"},
    {0x51, 0x001, "Oryon"},        {0x51, 0x200, "Kryo"},         {0x51, 0x800, "Kryo 2xx Gold"},
    {0x51, 0x801, "Kryo 2xx Silver"}, {0x51, 0x802, "Kryo 3xx Gold"}, {0x51, 0x803, "Kryo 3xx Silver"},
    {0x51, 0x804, "Kryo 4xx Gold"}, {0x51, 0x805, "Kryo 4xx Silver"}, {0x51, 0xC00, "Falkor"},
    {0x61, 0x022, "M1 Icestorm"},  {0x61, 0x023, "M1 Firestorm"},
    {0x61, 0x024, "M1 Pro Icestorm"}, {0x61, 0x025, "M1 Pro Firestorm"},
    {0x61, 0x028, "M1 Max Icestorm"}, {0x61, 0x029, "M1 Max Firestorm"},
    {0x61, 0x032, "M2 Blizzard"},  {0x61, 0x033, "M2 Avalanche"},
    {0x61, 0x034, "M2 Pro Blizzard"}, {0x61, 0x035, "M2 Pro Avalanche"},
    {0x61, 0x038, "M2 Max Blizzard"}, {0x61, 0x039, "M2 Max Avalanche"},
    {0x6D, 0xD49, "Azure Cobalt 100"},
    {0xC0, 0xAC3, "AmpereOne"},    {0xC0, 0xAC4, "AmpereOne A"},
};
// clang-format on

}  // namespace

// Scans the table from the front: 0x41 gives "Arm", and a number without a row gives an empty
// view.
std::string_view ArmImplementerName(std::uint32_t implementer) {
  const auto* found = std::find_if(std::begin(Implementers), std::end(Implementers),
                                   [&](const Implementer& entry) { return entry.number == implementer; });
  // The end pointer lies one past the last row, so it must be ruled out before name is read.
  return found == std::end(Implementers) ? std::string_view() : found->name;
}

// Both numbers have to match in the same row. 0x48 with 0xD01 gives "TaiShan v110", while 0x41
// with 0xD01 gives an empty view although each number occurs in the table. An empty result
// therefore does not mean that the implementer is unknown too; ArmImplementerName may still have a
// name for it.
std::string_view ArmCoreName(std::uint32_t implementer, std::uint32_t part) {
  const auto* found = std::find_if(std::begin(Cores), std::end(Cores), [&](const Core& entry) {
    return entry.implementer == implementer && entry.part == part;
  });
  // An empty view is the only sign of a miss, so a row added with an empty name would look like an
  // unknown core.
  return found == std::end(Cores) ? std::string_view() : found->name;
}

}  // namespace dravon
