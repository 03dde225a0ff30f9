#include "engine/search/history.h"

namespace dravon {

std::uint8_t History[64][64];

}  // namespace dravon
