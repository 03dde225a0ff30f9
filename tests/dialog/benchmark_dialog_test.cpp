#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "engine/interface/engine.h"
#include "engine/interface/game_setup.h"
#include "frontend/dialog/about_box.h"
#include "frontend/dialog/benchmark_dialog.h"
#include "frontend/dialog/dialog_units.h"
#include "frontend/dialog/qt_text.h"

namespace dravon {
namespace {

// Processes events until `done` holds; the deadline only guards against a hang.
bool WaitFor(const std::function<bool()>& done, int deadlineMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > deadlineMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  QApplication::processEvents();
  return true;
}

DialogMachine Machine(int processors, PackageStatus status = HtNotCapable, std::uint32_t logical = 1,
                      std::uint32_t physical = 0, int* detections = nullptr) {
  DialogMachine machine;
  machine.processorCount = [processors] { return processors; };
  machine.detectPackages = [=](std::uint32_t& l, std::uint32_t& p) {
    if (detections) ++*detections;
    l = logical;
    p = physical;
    return status;
  };
  machine.hashMegabytes = [] { return 16; };  // the tests need no big tables
  return machine;
}

QString TextOf(QWidget& dialog, const char* name) {
  QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
  if (auto* box = qobject_cast<ThreadCountBox*>(w)) return box->TypedText();
  return QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

struct ControlCase {
  const char* name;
  int x, y, width, height;
  TextId text;  // Count: no fixed text to compare
};

const ControlCase Controls[] = {
    {"picture", 7, 7, 49, 50, TextId::Count},
    {"titleLine", 70, 15, 143, 10, TextId::TitleLine},
    {"publisherLine", 70, 30, 143, 10, TextId::PublisherLine},
    {"processorLine", 7, 65, 206, 10, TextId::Count},
    {"threadLabel", 7, 85, 80, 8, TextId::ThreadCountLabel},
    {"threadCount", 90, 82, 30, 14, TextId::Count},
    {"status", 7, 105, 206, 10, TextId::Count},
    {"progress", 7, 120, 206, 14, TextId::Count},
    {"heading", 7, 145, 206, 10, TextId::Count},
    {"relativeLabel", 7, 161, 100, 8, TextId::RelativeLabel},
    {"relative", 110, 160, 103, 10, TextId::Count},
    {"kpsLabel", 7, 176, 100, 8, TextId::KpsLabel},
    {"kps", 110, 175, 103, 10, TextId::Count},
    {"startStop", 7, 200, 50, 14, TextId::StartButton},
    {"about", 85, 200, 50, 14, TextId::AboutButton},
    {"close", 163, 200, 50, 14, TextId::CloseButton},
};

class DialogLanguageTest : public testing::TestWithParam<Language> {};

TEST_P(DialogLanguageTest, EveryControlWithItsTextAndDialogUnitRectangle) {
  const Language language = GetParam();
  BenchmarkDialog dialog(language, Machine(4));
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.size(), units.Size(220, 220));
  EXPECT_EQ(dialog.windowTitle(), QtText(language, TextId::DialogCaption));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.font().pointSize(), 10);
  for (const ControlCase& c : Controls) {
    QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->geometry(), units.Rect(c.x, c.y, c.width, c.height)) << c.name;
    if (c.text != TextId::Count) {
      EXPECT_EQ(TextOf(dialog, c.name), QtText(language, c.text)) << c.name;
    }
  }
  // Start-up replaces the placeholders.
  EXPECT_EQ(TextOf(dialog, "processorLine"), QtText(language, TextId::LogicalProcessorsFound) + ": 4");
  EXPECT_EQ(TextOf(dialog, "status"), QString());
  EXPECT_EQ(TextOf(dialog, "heading"), QtText(language, TextId::SpeedComparedTo) + " (480 " +
                                           QtText(language, TextId::KilonodesUnit) + ")");
  EXPECT_EQ(TextOf(dialog, "relative"), QString());
  EXPECT_EQ(TextOf(dialog, "kps"), QString());

  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startStop"));
  EXPECT_TRUE(start->isDefault());
  auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
  EXPECT_FALSE(progress->isTextVisible());
  EXPECT_EQ(progress->maximum(), 1000);
  auto* action = dialog.findChild<QAction*>(QStringLiteral("aboutAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QtText(language, TextId::SystemMenuAbout));
}

// Every text is drawn whole inside its control, in every language.
void ExpectNoTextClipped(QWidget& window) {
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    EXPECT_LE(metrics.horizontalAdvance(label->text()), room.width() - std::max(label->indent(), 0))
        << label->objectName().toStdString();
    EXPECT_LE(metrics.height(), room.height()) << label->objectName().toStdString();
  }
  for (QPushButton* button : window.findChildren<QPushButton*>())
    EXPECT_LT(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width())
        << button->objectName().toStdString();
}

TEST_P(DialogLanguageTest, NoTextIsClipped) {
  BenchmarkDialog dialog(GetParam(), Machine(4, HtEnabled, 2, 2));
  ExpectNoTextClipped(dialog);
  AboutBox about(GetParam());
  ExpectNoTextClipped(about);
}

TEST_P(DialogLanguageTest, AboutBoxTexts) {
  const Language language = GetParam();
  AboutBox about(language);
  const DialogUnits units(about.font());
  EXPECT_EQ(about.size(), units.Size(235, 60));
  EXPECT_EQ(about.windowTitle(), QtText(language, TextId::AboutCaption));
  EXPECT_EQ(TextOf(about, "aboutVersion"), QtText(language, TextId::AboutVersion));
  EXPECT_EQ(TextOf(about, "aboutOk"), QtText(language, TextId::AboutOk));
  EXPECT_EQ(about.findChild<QWidget*>(QStringLiteral("aboutCredits"))->geometry(),
            units.Rect(40, 40, language == Language::Chinese ? 154 : 139, 8));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLanguageTest,
                         testing::Values(Language::German, Language::Chinese, Language::English),
                         [](const testing::TestParamInfo<Language>& info) {
                           return info.param == Language::German    ? "German"
                                  : info.param == Language::Chinese ? "Chinese"
                                                                    : "English";
                         });

TEST(BenchmarkDialogTest, ThreadCountFollowsTheProcessors) {
  struct Case {
    int processors, threads;
    bool detects;
  };
  for (const Case& c : {Case{1, 1, false}, Case{3, 3, true}, Case{12, 8, true}}) {
    int detections = 0;
    BenchmarkDialog dialog(Language::German, Machine(c.processors, HtNotCapable, 1, 0, &detections));
    auto* box = dialog.findChild<ThreadCountBox*>(QStringLiteral("threadCount"));
    EXPECT_EQ(box->TypedText(), QString::number(c.threads));
    EXPECT_EQ(box->StepLowest(), 1);
    EXPECT_EQ(box->StepHighest(), c.threads);
    box->stepBy(5);
    EXPECT_EQ(box->TypedText(), QString::number(c.threads));
    box->stepBy(-20);
    EXPECT_EQ(box->TypedText(), QStringLiteral("1"));
    EXPECT_EQ(detections, c.detects ? 1 : 0) << c.processors;
    EXPECT_EQ(TextOf(dialog, "processorLine"),
              QStringLiteral("Logische Prozessoren gefunden: %1").arg(c.threads));
  }
}

TEST(BenchmarkDialogTest, ProcessorLineShowsPackagesOnlyForStatusOne) {
  BenchmarkDialog enabled(Language::German, Machine(4, HtEnabled, 2, 2));
  EXPECT_EQ(TextOf(enabled, "processorLine"),
            QStringLiteral("Logische Prozessoren gefunden: 2; CPUs gefunden: 2"));
  BenchmarkDialog disabled(Language::English, Machine(4, HtDisabled, 2, 4));
  EXPECT_EQ(TextOf(disabled, "processorLine"), QStringLiteral("Logical processors found: 4"));
}

class DialogRunTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<BenchmarkDialog>(Language::German, Machine(2));
    dialog->SetMessageSinkForTesting([this](const QString& text, const QString&) { messages << text; });
    start = dialog->findChild<QPushButton*>(QStringLiteral("startStop"));
    box = dialog->findChild<ThreadCountBox*>(QStringLiteral("threadCount"));
    ASSERT_EQ(EngineIsReady(), 1);
  }
  void TearDown() override {
    if (dialog) dialog->ClosePressed();
  }
  bool Idle() { return !dialog->Run().Active() && start->text() == QStringLiteral("Start"); }

  std::unique_ptr<BenchmarkDialog> dialog;
  QPushButton* start = nullptr;
  ThreadCountBox* box = nullptr;
  QStringList messages;
};

TEST_F(DialogRunTest, StartThenStop) {
  dialog->SetRunLengthForTesting(60000);
  start->click();
  ASSERT_TRUE(WaitFor([&] { return start->text() == QStringLiteral("Stopp"); }));
  ASSERT_TRUE(WaitFor([&] { return dialog->Run().Snapshot().nodes > 0; })) << "the engine searches";
  EXPECT_EQ(EngineIsRunning(), 1);
  start->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(dialog->Run().Snapshot().outcome, RunOutcome::Stopped);
  EXPECT_EQ(TextOf(*dialog, "status"), QStringLiteral("Test gestoppt"));
  EXPECT_EQ(TextOf(*dialog, "kps"), QString());
  EXPECT_EQ(TextOf(*dialog, "relative"), QString());
  EXPECT_EQ(EngineIsRunning(), 0);
}

TEST_F(DialogRunTest, FullRunShowsResultsAndTheNextStartClearsThem) {
  dialog->SetRunLengthForTesting(1500);
  start->click();
  ASSERT_TRUE(WaitFor([&] { return Idle() && dialog->Run().Snapshot().outcome != RunOutcome::Running; }));
  const RunSnapshot s = dialog->Run().Snapshot();
  ASSERT_EQ(s.outcome, RunOutcome::Completed);
  EXPECT_EQ(TextOf(*dialog, "status"), QStringLiteral("Test beendet"));
  EXPECT_GT(s.nodes, 0u);
  EXPECT_GT(s.depth, 0);
  EXPECT_GE(s.elapsedMs, 1500u);
  EXPECT_EQ(TextOf(*dialog, "kps"), QString::number(static_cast<qlonglong>(s.nodes / s.elapsedMs)));
  EXPECT_FALSE(TextOf(*dialog, "relative").isEmpty());
  EXPECT_EQ(dialog->findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 1000);

  start->click();
  ASSERT_TRUE(WaitFor([&] { return TextOf(*dialog, "kps").isEmpty(); }));
  start->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
}

TEST_F(DialogRunTest, TypedCountsAreValidatedWithTheStandardMessages) {
  struct Case {
    const char* typed;
    const char* message;
    const char* shown;
  };
  for (const Case& c : {Case{"12", "Please enter an integer between 1 and 8.", "12"},
                        Case{"0", "Please enter an integer between 1 and 8.", "0"},
                        Case{"", "Please enter an integer.", "0"}, Case{"2", nullptr, "2"}}) {
    messages.clear();
    box->SetTypedText(QString::fromLatin1(c.typed));
    start->click();
    // The run starts all the same; the engine keeps the count within its processors.
    if (c.message) {
      ASSERT_EQ(messages.size(), 1) << c.typed;
      EXPECT_EQ(messages.front(), QString::fromLatin1(c.message));
    } else {
      EXPECT_TRUE(messages.isEmpty());
    }
    EXPECT_EQ(box->TypedText(), QString::fromLatin1(c.shown)) << c.typed;
    if (dialog->Run().Stoppable()) start->click();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  }
}

TEST_F(DialogRunTest, CloseDuringARunStopsAndReleasesTheEngine) {
  dialog->SetRunLengthForTesting(60000);
  start->click();
  dialog->ClosePressed();
  EXPECT_EQ(EngineIsRunning(), 0);
  EXPECT_EQ(EngineIsReady(), 0);
  EXPECT_FALSE(dialog->Run().Active());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(TextOf(*dialog, "kps"), QString());
  dialog.reset();
}

TEST_F(DialogRunTest, ARefusedRequestIsShownWithTheEnginesCaption) {
  QStringList captions;
  dialog->SetMessageSinkForTesting([&](const QString& text, const QString& caption) {
    messages << text;
    captions << caption;
  });
  // The engine reports on the run's thread; the box opens on the dialog's.
  std::thread engineSide([] {
    ReportRefusedMove(InterfaceMove{25, 28, 0, 0});
    ReportRefusedBoard(BoardFault::KingCount);
  });
  engineSide.join();
  ASSERT_TRUE(WaitFor([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[0], QStringLiteral("Error: d2d5"));
  EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Error: "))) << messages[1].toStdString();
  EXPECT_EQ(captions, QStringList({QStringLiteral("Dravon"), QStringLiteral("Dravon")}));
}

// A stand-in search that reports a growing node count until it is stopped,
// so the dialog's whole cycle runs before the engine can search.
struct CountingEngine {
  std::atomic<bool> running{false}, stop{false}, ready{false};
  EngineOperations Operations() {
    EngineOperations ops;
    ops.init = [this](auto...) {
      ready = true;
      return EngineInitialised;
    };
    ops.run = [this](EngineRequest*) {
      running = true;
      NodesReport report{};
      while (!stop.exchange(false)) {
        report.nodes += 50'000;
        OnEngineReport(ReportMessage::ReportNodes, 0, 0, &report.header);
        QThread::msleep(5);
      }
      running = false;
    };
    ops.stop = [this] {
      if (running) stop = true;
    };
    ops.isRunning = [this] { return running ? 1 : 0; };
    ops.isReady = [this] { return ready ? 1 : 0; };
    ops.newGame = [] {};
    ops.reportNodes = [] {};
    ops.shutdown = [this] { ready = false; };
    return ops;
  }
};

TEST(BenchmarkDialogTest, StartResultsStartCycleWithAStandInSearch) {
  CountingEngine engine;
  DialogMachine machine = Machine(2);
  machine.engine = engine.Operations();
  BenchmarkDialog dialog(Language::German, machine);
  dialog.SetRunLengthForTesting(600);
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startStop"));
  start->click();
  ASSERT_TRUE(WaitFor([&] { return TextOf(dialog, "status") == QStringLiteral("Test beendet"); }));
  ASSERT_TRUE(WaitFor([&] { return !dialog.Run().Active() && start->text() == QStringLiteral("Start"); }));
  const RunSnapshot s = dialog.Run().Snapshot();
  EXPECT_GE(s.elapsedMs, 600u);
  EXPECT_EQ(TextOf(dialog, "kps"), QString::number(static_cast<qlonglong>(s.nodes / s.elapsedMs)));
  EXPECT_FALSE(TextOf(dialog, "relative").isEmpty());
  EXPECT_EQ(dialog.findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 1000);

  dialog.SetRunLengthForTesting(60000);
  start->click();  // the next run clears the results and starts over
  ASSERT_TRUE(WaitFor([&] { return start->text() == QStringLiteral("Stopp"); }));
  EXPECT_EQ(TextOf(dialog, "kps"), QString());
  EXPECT_EQ(TextOf(dialog, "status"), QStringLiteral("Test läuft..."));
  start->click();
  ASSERT_TRUE(WaitFor([&] { return !dialog.Run().Active() && start->text() == QStringLiteral("Start"); }));
  EXPECT_EQ(TextOf(dialog, "status"), QStringLiteral("Test gestoppt"));
  EXPECT_EQ(TextOf(dialog, "kps"), QString());
  dialog.ClosePressed();
  EXPECT_FALSE(engine.ready);
}

TEST(BenchmarkDialogTest, AboutButtonAndMenuItemOpenTheSameBox) {
  BenchmarkDialog dialog(Language::English, Machine(2));
  QStringList captions;
  auto closeWhenOpen = [&] {
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget())) {
        captions << box->windowTitle();
        box->accept();
      }
    });
  };
  closeWhenOpen();
  dialog.findChild<QPushButton*>(QStringLiteral("about"))->click();
  closeWhenOpen();
  dialog.findChild<QAction*>(QStringLiteral("aboutAction"))->trigger();
  EXPECT_EQ(captions, QStringList({QStringLiteral("About Dravon Chess Benchmark"),
                                   QStringLiteral("About Dravon Chess Benchmark")}));
}

}  // namespace
}  // namespace dravon
