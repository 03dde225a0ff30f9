// Park and wake between threads must never lose a wake-up: a waker changes
// the word and wakes while the waiter may be anywhere between its last look
// at the word and its sleep. Many rapid handoffs make that window come up
// often; a lost wake-up leaves a waiter asleep on a word that has changed.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/platform/wait_word.h"

namespace dravon {
namespace {

// One pair of threads handing a turn back and forth through two words, the
// pool's pattern: bump the other side's word, wake it, park on your own.
struct Handoff {
  WaitWord ping{0};
  WaitWord pong{0};
  std::atomic<std::uint32_t> done{0};  // handoffs completed, for the watchdog
};

void Server(Handoff& h, std::uint32_t rounds) {
  for (std::uint32_t n = 0; n < rounds; ++n) {
    WaitWhileEquals(h.ping, n);
    h.pong.fetch_add(1, std::memory_order_release);
    WakeOne(h.pong);
  }
}

void Client(Handoff& h, std::uint32_t rounds) {
  for (std::uint32_t n = 0; n < rounds; ++n) {
    h.ping.fetch_add(1, std::memory_order_release);
    WakeOne(h.ping);
    WaitWhileEquals(h.pong, n);
    h.done.store(n + 1, std::memory_order_relaxed);
  }
}

TEST(PlatformWaitWord, ReturnsAtOnceWhenTheWordDiffers) {
  WaitWord word{7};
  WaitWhileEquals(word, 6);
  WakeOne(word);  // nobody waits: no effect
  EXPECT_EQ(word.load(), 7u);
}

TEST(PlatformWaitWord, RapidHandoffsNeverLoseAWakeUp) {
  constexpr int Pairs = 4;
  constexpr std::uint32_t Rounds = 20000;
  // A watchdog, not a timer of the verdict: only a pair that makes no progress
  // at all for this long counts as hung. It then wakes both words by hand, so
  // a lost wake-up fails the test instead of stalling the run.
  constexpr auto HangTimeout = std::chrono::seconds(20);

  std::array<Handoff, Pairs> pairs;
  std::vector<std::thread> threads;
  for (Handoff& h : pairs) {
    threads.emplace_back(Server, std::ref(h), Rounds);
    threads.emplace_back(Client, std::ref(h), Rounds);
  }

  int hangs = 0;
  std::array<std::uint32_t, Pairs> last{};
  auto lastProgress = std::chrono::steady_clock::now();
  for (;;) {
    bool finished = true, moved = false;
    for (int p = 0; p < Pairs; ++p) {
      const std::uint32_t done = pairs[p].done.load(std::memory_order_relaxed);
      finished = finished && done == Rounds;
      moved = moved || done != last[p];
      last[p] = done;
    }
    if (finished) break;
    const auto now = std::chrono::steady_clock::now();
    if (moved) {
      lastProgress = now;
    } else if (now - lastProgress > HangTimeout) {
      ++hangs;
      for (Handoff& h : pairs) {
        WakeOne(h.ping);
        WakeOne(h.pong);
      }
      lastProgress = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(hangs, 0) << "a waiter slept on a word that had changed";
  for (const Handoff& h : pairs) {
    EXPECT_EQ(h.ping.load(), Rounds);
    EXPECT_EQ(h.pong.load(), Rounds);
  }
}

}  // namespace
}  // namespace dravon
