// The fixture of the UCI adapter's tests: an adapter whose answers are
// collected line by line, with a small hash so that each test starts fast.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/uci.h"

namespace dravon {

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

class UciFixture : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override { adapter_.reset(); }

  // A new adapter with the default options.
  void Restart() {
    adapter_.reset();
    adapter_ = std::make_unique<UciAdapter>([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    });
    Send("setoption name Hash value 16");
  }

  // Sends a line and waits for the hash work it started (a resize, a clear),
  // so that its answers are in before the next look.
  void Send(const std::string& line) {
    adapter_->Handle(line);
    adapter_->WaitForTables();
  }

  // The lines answered since the last call.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end());
    taken_ = lines_.size();
    return taken;
  }

  // Sends a go and waits for the search to end (a guard against a hang, not a timing test).
  std::vector<std::string> GoAndWait(const std::string& go) {
    Send(go);
    adapter_->WaitForSearch();
    return Take();
  }

  std::unique_ptr<UciAdapter> adapter_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
};

}  // namespace dravon
