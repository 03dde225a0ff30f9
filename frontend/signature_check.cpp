/*
 * Runs one fixed-depth search through BenchmarkRun with a view that shows nothing, and returns the
 * node count beside the expected one; comparing the two is left to SignatureCheck::Valid().
 */
#include "frontend/signature_check.h"

#include "frontend/benchmark_run.h"
#include "frontend/signature.h"

namespace dravon {

namespace {

class SilentView final : public UndisplayedView {
 public:
  void ShowError(std::string_view text, std::string_view) override {
    // The first message wins: later ones do not replace it.
    if (error.empty()) error = std::string(text);
  }
  std::string error;
};

}  // namespace

SignatureCheck RunSignatureCheck() {
  SignatureCheck check;
  check.expected = SignatureNodes;
  RunSettings settings;
  settings.runMilliseconds = 0;
  settings.mode = ModeDepth;
  settings.depth = SignatureDepth;
  // Declared before run, so it is destroyed after the run that reports to it.
  SilentView view;
  BenchmarkRun run(view, Language::English, settings);
  // Set before the set-up, so a refused engine reads as a failed check, not a skipped one.
  check.ran = true;
  if (run.InitEngine(SignatureHashMegabytes) != EngineInitialised) {
    check.failure = "the engine could not be set up";
    return check;
  }
  // Another table size would give another tree: no check without the full table.
  if (run.HashKilobytes() / 1024 < static_cast<std::uint32_t>(SignatureHashMegabytes)) {
    run.Close();
    check.failure = "could not get " + std::to_string(SignatureHashMegabytes) + " MB of hash memory";
    return check;
  }
  run.StartStopPressed(1);
  run.WaitForRun();
  const RunSnapshot snapshot = run.Snapshot();
  run.Close();
  if (!view.error.empty()) check.failure = view.error;
  check.nodes = snapshot.nodes;
  check.elapsedMs = snapshot.elapsedMs;
  // A message from the view is kept over this general one.
  if (check.failure.empty() && snapshot.outcome != RunOutcome::EndedEarly &&
      snapshot.outcome != RunOutcome::Completed)
    check.failure = "the signature search did not finish";
  return check;
}

}  // namespace dravon
