// The search's signature: the nodes of a one-thread search of the benchmark
// position to a fixed depth from cleared tables. The table size is fixed as
// well, whatever the machine's memory: the entry count decides which positions
// share a bucket, so it is part of the tree. `dravon bench --depth 8` prints
// the figure and the signature test pins it.
#pragma once

#include <cstdint>

#include "frontend/hash_size.h"

namespace dravon {

constexpr int SignatureDepth = 8;
constexpr int SignatureHashMegabytes = DefaultHashMegabytes;
// The signature of this source: a change of the tree changes it here too,
// with the commit's "Bench:" line, and the signature test pins it.
constexpr std::uint64_t SignatureNodes = 708738;

}  // namespace dravon
