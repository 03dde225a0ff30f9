/*
 * Defines the process-wide control word and run state, starting with no stop bits set.
 */
#include "engine/search/engine_state.h"

namespace dravon {

std::atomic<std::uint32_t> SearchControl{0};
EngineState Engine;

}  // namespace dravon
