// The configurator's log window: an append-only mirror of the core's log fed
// from any thread, which empties when the log does and follows the end only
// while the user is there; its buttons against a real session and the
// simulated RTU; its place beside the main window; and what one more line
// costs the UI thread once the log holds 1 MB.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/gui_support.h"
#include "base/log_text.h"
#include "download/download_view.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"
#include "support/fake_seams.h"
#include "terminal/page/log_dlg.h"
#include "terminal/page/log_view.h"
#include "terminal/terminal_sender.h"
#include "ui/prompt_double.h"
#include "ui/qt_ui_queue.h"

namespace {

constexpr std::time_t kFixedTime = 1714558830;  // every line gets the same stamp
const std::string kBanner = "*****Configuration tool software version: V2.0.1******\r\n";

// Runs the event loop until done() or the time is up.
// What the view should hold for a log text: every CR LF a line break.
QString Displayed(const std::string& log) {
  std::string shown;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') continue;
    shown += log[i];
  }
  return QString::fromStdString(shown);
}

bool Shows(const CLogView& view, const std::string& log) { return view.toPlainText() == Displayed(log); }

CLogText::Clock FixedClock() {
  return [] { return kFixedTime; };
}

QPushButton* Button(QWidget& dlg, int id) { return dlg.findChild<QPushButton*>(QString::number(id)); }

// ---------------------------------------------------------------------------
// The view as a mirror of the core's log.

TEST(LogView, LinesFromTwoThreadsArriveInTheLogsOrder) {
  CLogView view;
  CLogText log(kBanner, FixedClock());
  log.SetSink(&view);
  auto writer = [&log](const char* who) {
    for (int i = 0; i < 400; ++i) log.Append(std::string(who) + std::to_string(i) + "\r\n\r\nOK\r\n");
  };
  std::thread worker(writer, "AT+VER");
  std::thread receiver(writer, "AT+CSQ");
  worker.join();
  receiver.join();
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && Shows(view, log.Text()); }))
      << view.toPlainText().size() << " of " << Displayed(log.Text()).size();
}

TEST(LogView, LineBreaksOfTheLogBecomeTheViewsLineBreaks) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"Set Success\r\n\r\n", "Set Success\n\n"},
      {"\r\nRTU V3.2.1\r\n\r\nOK\r\n", "\nRTU V3.2.1\n\nOK\n"},
      {"half a line", "half a line"},
      {"CR\ronly", "CR\nonly"},
      {"LF\nonly", "LF\nonly"},
  };
  for (const Case& c : cases) {
    CLogView view;
    CLogText log("", FixedClock());
    log.SetSink(&view);
    log.Append(c.message);
    ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && !view.toPlainText().isEmpty(); })) << c.message;
    EXPECT_EQ(view.toPlainText().toStdString(), CLogText::TimeStamp(kFixedTime) + c.shown) << c.message;
  }
}

TEST(LogView, EmptiesWhenTheLogIsClearedOrReset) {
  CLogView view;
  CLogText log(kBanner, FixedClock());
  log.SetSink(&view);
  log.Append("AT+VER\r\n");
  ASSERT_TRUE(Pump([&] { return Shows(view, log.Text()); }));

  log.Clear();
  ASSERT_TRUE(Pump([&] { return view.toPlainText().isEmpty(); }));
  log.Append("Set Success\r\n\r\n");
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && !view.toPlainText().isEmpty(); }));
  EXPECT_TRUE(Shows(view, log.Text()));
  EXPECT_EQ(view.toPlainText().toStdString(), CLogText::TimeStamp(kFixedTime) + "Set Success\n\n");

  // At 1048576 characters the log starts afresh with the next line.
  const std::string block(64 * 1024, 'x');
  while (log.Text().size() < 1048576) log.Append(block + "\r\n");
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && Shows(view, log.Text()); }));
  log.Append("Please restart device...\r\n");
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && view.document()->characterCount() < 100; }));
  EXPECT_EQ(view.toPlainText().toStdString(), CLogText::TimeStamp(kFixedTime) + "Please restart device...\n");
  EXPECT_TRUE(Shows(view, log.Text()));
}

// A flood is shown a slice per turn of the event loop: a timer that falls
// due in the middle still runs before the flood is all on screen.
TEST(LogView, AFloodDoesNotHoldTheEventLoop) {
  CLogView view;
  std::string flood;
  while (flood.size() < 2 * 1048576) flood += std::string(98, 'y') + "\r\n";
  int charsWhenTimerRan = -1;
  bool timerSet = false;
  QObject::connect(view.document(), &QTextDocument::contentsChange, [&](int, int, int) {
    if (timerSet) return;
    timerSet = true;
    QTimer::singleShot(0, [&] { charsWhenTimerRan = view.document()->characterCount(); });
  });
  view.OnLogAppended(flood);
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && view.toPlainText().size() == Displayed(flood).size(); }));
  EXPECT_GT(charsWhenTimerRan, 0);
  EXPECT_LT(charsWhenTimerRan, 1048576);
}

TEST(LogView, FollowsTheEndOnlyWhileTheUserIsThere) {
  CLogView view;
  view.resize(300, 150);
  view.show();
  CLogText log(kBanner, FixedClock());
  log.SetSink(&view);
  for (int i = 0; i < 300; ++i) log.Append("AT+VER\r\n");
  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && Shows(view, log.Text()); }));
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  // The user scrolled up to read: new lines leave the view where it is.
  bar->setValue(10);
  const int topBlock = view.cursorForPosition(QPoint(0, 0)).blockNumber();
  const int maximumBefore = bar->maximum();
  for (int i = 0; i < 20; ++i) log.Append("AT+CSQ\r\n");
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && Shows(view, log.Text()); }));
  EXPECT_GT(bar->maximum(), maximumBefore);
  EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).blockNumber(), topBlock);

  // Back at the end: the view follows again.
  bar->setValue(bar->maximum());
  for (int i = 0; i < 20; ++i) log.Append("Set Success\r\n\r\n");
  ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && Shows(view, log.Text()); }));
  EXPECT_EQ(bar->value(), bar->maximum());
}

// One more line after a 1 MB log: the UI thread's share is taking the posted
// call, inserting the line and repainting. The figure is printed; the bound
// is generous for a loaded machine.
TEST(LogView, OneLineAfterAMegabyteIsCheap) {
  const std::string message = "AT+VER\r\n\r\nRTU V3.2.1 2024-03-18\r\n\r\nOK\r\n";
  const std::size_t lineSize = CLogText::TimeStamp(kFixedTime).size() + message.size();
  constexpr int kSamples = 25;

  auto measure = [&](std::size_t fill, qint64& medianNs, qint64& worstNs) {
    CLogView view;
    view.resize(400, 600);
    view.show();
    CLogText log("", FixedClock());
    log.SetSink(&view);
    for (std::size_t size = 0; size + lineSize <= fill; size += lineSize) log.Append(message);
    ASSERT_TRUE(Pump([&] { return view.PendingChars() == 0 && Shows(view, log.Text()); }, 60000));
    view.viewport()->repaint();
    std::vector<qint64> samples;
    for (int i = 0; i < kSamples; ++i) {
      QElapsedTimer timer;
      timer.start();
      log.Append(message);
      QCoreApplication::sendPostedEvents(&view);
      view.FlushPending();
      view.viewport()->repaint();
      samples.push_back(timer.nsecsElapsed());
    }
    EXPECT_TRUE(Shows(view, log.Text()));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    std::sort(samples.begin(), samples.end());
    medianNs = samples[kSamples / 2];
    worstNs = samples.back();
  };

  // Empty, a view already scrolling, and the full log: past the first
  // screenful the figure must not grow with the log.
  qint64 emptyMedian = 0, emptyWorst = 0, partMedian = 0, partWorst = 0, fullMedian = 0, fullWorst = 0;
  measure(0, emptyMedian, emptyWorst);
  measure(128 * 1024, partMedian, partWorst);
  // Just under the size at which the log starts afresh, room left for the samples.
  measure(1048576 - (kSamples + 1) * lineSize, fullMedian, fullWorst);
  auto report = [](const char* what, qint64 median, qint64 worst) {
    std::cout << "[ figures  ] one line on " << what << ": median " << median / 1000 << " us, worst " << worst / 1000
              << " us\n";
  };
  report("an empty log", emptyMedian, emptyWorst);
  report("a 128 KB log", partMedian, partWorst);
  report("a 1 MB log", fullMedian, fullWorst);
  ::testing::Test::RecordProperty("append_after_1MB_median_us", static_cast<int>(fullMedian / 1000));
  ::testing::Test::RecordProperty("append_after_1MB_worst_us", static_cast<int>(fullWorst / 1000));
  EXPECT_LE(fullMedian, 5 * partMedian + 2'000'000);
  EXPECT_LE(fullMedian, 20'000'000);
}

// ---------------------------------------------------------------------------
// The window.

TEST(LogDlg, ControlsAndTheirPlaces) {
  QWidget mainWindow;
  CLogDlg dlg(CLogDlgVariant::kRtu, &mainWindow);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(dlg.isWindow());
  EXPECT_EQ(dlg.parentWidget(), &mainWindow);
  EXPECT_FALSE(dlg.isModal());
  auto* edit = dlg.findChild<CLogView*>("1029");
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->accessibleName().isEmpty());
  EXPECT_TRUE(edit->isReadOnly());
  QPushButton* row[] = {Button(dlg, 1034), Button(dlg, 1035), Button(dlg, 1033)};
  for (QPushButton* button : row) {
    ASSERT_NE(button, nullptr);
    EXPECT_GT(button->y(), edit->geometry().bottom());
  }
  EXPECT_LT(row[0]->x(), row[1]->x());
  EXPECT_LT(row[1]->x(), row[2]->x());
}

TEST(LogDlg, ClosingDependsOnTheProgram) {
  struct Case {
    const CLogDlgVariant& variant;
    bool closable;
  };
  const Case cases[] = {{CLogDlgVariant::kRtu, false}, {CLogDlgVariant::kDtu, true}};
  for (const Case& c : cases) {
    QWidget mainWindow;
    CLogDlg dlg(c.variant, &mainWindow);
    EXPECT_EQ(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint), c.closable);
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.isVisible(), !c.closable);
    dlg.show();
    dlg.close();
    EXPECT_EQ(dlg.isVisible(), !c.closable);
    dlg.show();  // the "<<" / ">>" button shows it again
    EXPECT_TRUE(dlg.isVisible());
  }
}

TEST(LogDlg, StaysAgainstTheRightEdgeOfTheWindowGiven) {
  QWidget mainWindow;
  mainWindow.setGeometry(100, 80, 500, 400);
  mainWindow.show();
  CLogDlg dlg(CLogDlgVariant::kRtu, &mainWindow);
  dlg.show();
  const int width = dlg.width();
  for (const QPoint to : {QPoint(100, 80), QPoint(260, 40)}) {
    mainWindow.move(to);
    dlg.PlaceBeside(mainWindow);
    const QRect main = mainWindow.frameGeometry();
    const QRect log = dlg.frameGeometry();
    EXPECT_EQ(log.left(), main.right() + 1);
    EXPECT_EQ(log.top(), main.top());
    EXPECT_EQ(log.bottom(), main.bottom());
    EXPECT_EQ(dlg.width(), width);
  }
}

// DTU: Clear empties the display only; the log is untouched, so the next
// line brings the whole earlier log back.
TEST(LogDlg, DtuClearEmptiesTheDisplayOnly) {
  QWidget mainWindow;
  CLogDlg dlg(CLogDlgVariant::kDtu, &mainWindow);
  CLogText log("*****Configuration tool software version: V1.2.5******\r\n", FixedClock());
  log.SetSink(&dlg);
  log.Append("AT+VER\r\n");
  ASSERT_TRUE(Pump([&] { return dlg.View().PendingChars() == 0 && Shows(dlg.View(), log.Text()); }));
  const std::string before = log.Text();

  QTest::mouseClick(Button(dlg, 1033), Qt::LeftButton);
  EXPECT_TRUE(dlg.View().toPlainText().isEmpty());
  QTest::mouseClick(Button(dlg, 1033), Qt::LeftButton);  // twice: still the same log to come back
  EXPECT_EQ(log.Text(), before);

  log.Append("AT+CSQ\r\n");
  ASSERT_TRUE(Pump([&] { return dlg.View().PendingChars() == 0 && !dlg.View().toPlainText().isEmpty(); }));
  EXPECT_TRUE(Shows(dlg.View(), log.Text()));
  EXPECT_TRUE(dlg.View().toPlainText().startsWith("*****Configuration tool software version: V1.2.5******\n"));
}

// ---------------------------------------------------------------------------
// The buttons against a real RTU session.

// The configurator window as far as the log goes: it hands the log to the
// log window.
class CLogWindowView : public CConfiguratorView {
 public:
  explicit CLogWindowView(CLogDlg& dlg) : dlg_(dlg) {}
  void OnLogCleared() override { dlg_.OnLogCleared(); }
  void OnLogAppended(const std::string& text) override { dlg_.OnLogAppended(text); }
  void ApplyButtonMode(EButtonMode) override {}
  void ShowCacheNote(const std::string&) override {}
  void EnableClockControls(bool) override {}
  void ShowProgress(int, int) override {}

 private:
  CLogDlg& dlg_;
};

devsim::CAtDeviceOptions InConfigMode() {
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  return options;
}

class LogDlgSession : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<CDeviceSession>(CSessionProgram::kRtu, profile,
                                               CSessionSeams{view, prompts, quiet, prompts, quiet, quiet, &dispatch},
                                               CTimingProfile::Short());
    dlg.InitCaptions(Core());
    dlg.show();
  }
  void TearDown() override {
    session.reset();
    sim.Stop();
  }

  CConfigurator& Core() { return session->Configurator(); }
  bool OpenDevice() {
    if (!sim.Start()) return false;
    std::string reason;
    const bool open = session->OpenPort(CLineSettings{sim.DevicePath()}, reason);
    EXPECT_TRUE(open) << reason;
    return open;
  }
  void Click(int id) { QTest::mouseClick(Button(dlg, id), Qt::LeftButton); }
  // The action ran to its end and the window shows the whole log.
  bool Settled() {
    return Pump([&] {
      return Core().GetState() == CConfigurator::kIdle && dlg.View().PendingChars() == 0 &&
             Shows(dlg.View(), Core().Exchange().LogText());
    });
  }

  QWidget mainWindow;
  CQtUiQueue queue{&mainWindow};
  CBlockingDispatch dispatch{queue};
  CPromptDouble prompts{dispatch, queue};
  CLogDlg dlg{CLogDlgVariant::kRtu, &mainWindow};
  CLogWindowView view{dlg};
  CQuietScreen quiet;
  CMemoryPages pages;
  CRtuCatalogue catalogue;
  CRtuProfile profile{catalogue, pages};
  devsim::CAtDevice device{devsim::RtuFixture(), InConfigMode()};
  devsim::CDevSim sim{device};
  std::unique_ptr<CDeviceSession> session;
};

TEST_F(LogDlgSession, CaptionsComeFromTheConfigurator) {
  struct Case {
    const CLogDlgVariant& variant;
    const char* clear;
  };
  const Case cases[] = {{CLogDlgVariant::kRtu, "Clear"}, {CLogDlgVariant::kDtu, "Clear Output"}};
  for (const Case& c : cases) {
    CLogDlg window(c.variant, &mainWindow);
    EXPECT_EQ(Button(window, 1034)->text(), QString::fromUtf8("设备版本"));
    EXPECT_EQ(Button(window, 1035)->text(), QString::fromUtf8("设备信号"));
    EXPECT_EQ(Button(window, 1033)->text(), QString::fromUtf8("清除日志"));
    window.InitCaptions(Core());
    EXPECT_EQ(Button(window, 1034)->text(), "Ver Info");
    EXPECT_EQ(Button(window, 1035)->text(), "Signal Value");
    EXPECT_EQ(Button(window, 1033)->text(), c.clear);
  }
}

TEST_F(LogDlgSession, QueriesWithThePortClosedAskToOpenIt) {
  for (int id : {1034, 1035}) {
    Click(id);
    EXPECT_EQ(prompts.LastRecord(), "Tips: Please open port") << id;
    EXPECT_EQ(Core().GetState(), CConfigurator::kIdle);
    EXPECT_EQ(Core().PendingAction(), 0);
  }
  EXPECT_EQ(prompts.Records().size(), 2u);
}

TEST_F(LogDlgSession, QueriesSendTheirCommandAndTheReplyShowsInTheLog) {
  struct Case {
    int id;
    const char* sent;
    const char* reply;
  };
  const Case cases[] = {
      {1034, "AT+VER\r\n", "RTU V3.2.1 2024-03-18"},
      {1035, "AT+CSQ\r\n", "+CSQ: 23,99"},
  };
  ASSERT_TRUE(OpenDevice());
  ASSERT_TRUE(Settled());
  for (const Case& c : cases) {
    Click(c.id);
    ASSERT_TRUE(Pump([&] { return dlg.View().toPlainText().contains(c.reply); })) << c.sent;
    EXPECT_NE(sim.HostBytes().find(c.sent), std::string::npos);
    EXPECT_TRUE(Settled());
  }
  EXPECT_TRUE(prompts.Records().empty());
}

// RTU: Clear empties the configurator's log too; the next line stands alone.
TEST_F(LogDlgSession, RtuClearStartsAFreshLog) {
  ASSERT_TRUE(OpenDevice());
  Click(1034);
  ASSERT_TRUE(Pump([&] { return dlg.View().toPlainText().contains("RTU V3.2.1 2024-03-18"); }));
  ASSERT_TRUE(Settled());

  Click(1033);
  ASSERT_TRUE(Pump([&] { return dlg.View().toPlainText().isEmpty(); }));
  EXPECT_EQ(Core().Exchange().LogText(), "");

  Click(1035);
  ASSERT_TRUE(Pump([&] { return dlg.View().toPlainText().contains("+CSQ: 23,99"); }));
  ASSERT_TRUE(Settled());
  const QString shown = dlg.View().toPlainText();
  EXPECT_FALSE(shown.contains("V3.2.1"));
  EXPECT_FALSE(shown.contains("Configuration tool software version"));
}

}  // namespace
