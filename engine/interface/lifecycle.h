// The interface's own engine-wide words: whether the engine is initialised,
// ready and busy, the thread limit as asked, and whether the learned tables
// are clean. No search reads them; what a run sets up for the search is in
// engine/search/engine_state.h.
#pragma once

#include <atomic>
#include <cstdint>

namespace dravon {

struct EngineLifecycle {
  // 1 from the start of EngineInit until EngineShutdown; taken by exchange so
  // that only one initialisation can run.
  std::atomic<std::uint32_t> initLock{0};
  // 1 once initialisation has completed: the engine may be used.
  std::atomic<std::uint32_t> ready{0};
  std::atomic<std::uint32_t> busy{0};  // 1 while EngineRun executes

  // The thread limit as asked at initialisation, before threads without
  // buffers lowered Engine.maxThreads.
  std::uint32_t threadLimit = 1;
  std::uint32_t tablesClean = 0;  // learned tables cleared and unused since
  bool firstInitDone = false;     // the evaluation tables are transformed once per process
};

extern EngineLifecycle Lifecycle;

}  // namespace dravon
