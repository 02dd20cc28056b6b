// The debug terminal page on a real event loop, wired as a main window wires
// it: a device session on a pseudo-terminal whose device end the test plays,
// the page as the session's send listener, the receive loop's news handed to
// the page, prompts answered by a double and the save dialog by a path.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/gui_support.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "support/configurator_rig.h"
#include "support/fake_seams.h"
#include "support/pty_master.h"
#include "support/temp_files.h"
#include "terminal/page/debug_page.h"
#include "terminal/page/terminal_view.h"
#include "ui/file_dialogs.h"
#include "ui/prompt_double.h"
#include "ui/qt_ui_queue.h"

namespace {

// Runs the event loop until done() or the time is up.
void PumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// What the main window does with the session's news for the terminal.
class CMainWindowStandIn : public CSessionView {
 public:
  CDebug* page = nullptr;
  void OnPortClosed(const std::string&) override {
    PostToUi(page, [p = page] { p->OnSessionPortClosed(); });
  }
  void OnTerminalBytes() override { page->NotifyBytesReceived(); }
};

// Never written by the page: a needle that tells "nothing arrived" apart.
const std::string kNever("\xF7\xF6\xF5\xF4", 4);

class CPageRig {
 public:
  explicit CPageRig(bool dtu) {
    page = new CDebug(dtu ? CDebugPageProgram::kDtu : CDebugPageProgram::kRtu, prompts, dialogs, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.resize(660, 490);
    screen.page = page;
    CConfiguratorProfile* profile = nullptr;
    if (dtu) {
      dtuProfile = std::make_unique<CDtuProfile>(dtuCatalogue, dtuPages);
      profile = dtuProfile.get();
    } else {
      rtuProfile = std::make_unique<CRtuProfile>(rtuCatalogue, rtuPages);
      profile = rtuProfile.get();
    }
    session = std::make_unique<CDeviceSession>(
        dtu ? CSessionProgram::kDtu : CSessionProgram::kRtu, *profile,
        CSessionSeams{configuratorView, toolPrompts, downloadView, toolPrompts, *page, screen, &dispatch},
        CTimingProfile::Short());
    page->Initialise(session->Terminal());
    window.show();
  }
  ~CPageRig() {
    if (!session) return;
    // The page lets go, then the session goes: its sender thread reports
    // to the page until then.
    page->Detach();
    session.reset();
  }

  bool Open() {
    std::string reason;
    const bool ok = session->OpenPort(CLineSettings{pty.Path()}, reason);
    EXPECT_TRUE(ok) << reason;
    return ok;
  }

  template <typename T>
  T* Control(int id) const {
    T* control = page->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }
  QPushButton* Button(int id) const { return Control<QPushButton>(id); }
  QCheckBox* Check(int id) const { return Control<QCheckBox>(id); }
  QLineEdit* Edit(int id) const { return Control<QLineEdit>(id); }
  CTerminalView* Area() const { return Control<CTerminalView>(1067); }

  void StartReceiving() {
    Button(1068)->click();
    ASSERT_TRUE(page->IsReceiving());
  }
  // The device sends bytes; true once the receive area shows all of them.
  bool DeviceSends(const std::string& bytes) {
    const std::size_t before = Area()->Bytes().size();
    EXPECT_TRUE(pty.Write(bytes));
    return Pump([&] { return Area()->Bytes().size() >= before + bytes.size(); });
  }
  // Types into the send string box as the user does (one edit per key).
  void TypeSendString(const QString& text) {
    QLineEdit* box = Edit(1028);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }
  void TypePeriod(const QString& text) {
    QLineEdit* box = Edit(1073);
    box->selectAll();
    QTest::keyClicks(box, text);
  }
  // The counter box shows text, now or once the event loop got to it.
  bool CounterShows(int id, const QString& text) {
    const bool shown = Pump([&] { return Edit(id)->text() == text; });
    EXPECT_EQ(Edit(id)->text(), text);
    return shown;
  }
  // Nothing reached the device end within ms.
  bool DeviceHearsNothing(int ms = 300) {
    pty.ForgetSeen();
    pty.ReadUntil(kNever, ms);
    return pty.Seen().empty();
  }

  QWidget window;
  CQtUiQueue queue{&window};
  CBlockingDispatch dispatch{queue};
  CPromptDouble prompts{dispatch, queue};      // the page's boxes
  CPromptDouble toolPrompts{dispatch, queue};  // configurator and download boxes
  CScriptedFileDialogs dialogs;
  CDebug* page = nullptr;
  CMainWindowStandIn screen;
  CRecordingView configuratorView;
  CQuietScreen downloadView;
  CRtuCatalogue rtuCatalogue;
  CMemoryPages rtuPages;
  std::unique_ptr<CRtuProfile> rtuProfile;
  CDtuCatalogue dtuCatalogue;
  CDtuMemoryPages dtuPages;
  std::unique_ptr<CDtuProfile> dtuProfile;
  CPtyMaster pty;
  std::unique_ptr<CDeviceSession> session;
};

class DebugPage : public ::testing::Test {
 protected:
  CPageRig rig{false};
};

class DtuDebugPage : public ::testing::Test {
 protected:
  CPageRig rig{true};
};

// ---------------------------------------------------------------------------
// Controls and texts.

TEST_F(DebugPage, ControlsCarryTheirIdsAndCaptions) {
  EXPECT_EQ(rig.Button(1068)->text(), "Start Receive");
  EXPECT_EQ(rig.Button(1069)->text(), "Save");
  EXPECT_EQ(rig.Button(1070)->text(), "Clear");
  EXPECT_EQ(rig.Check(1071)->text(), "Hex Format");
  EXPECT_EQ(rig.Check(1072)->text(), "Auto Send:");
  EXPECT_EQ(rig.Edit(1073)->text(), "100");
  EXPECT_EQ(rig.Control<QLabel>(1166)->text(), "ms");
  EXPECT_EQ(rig.Button(1076)->text(), "Send");
  EXPECT_EQ(rig.Edit(1078)->text(), "S:0");
  EXPECT_EQ(rig.Edit(1079)->text(), "R:0");
  EXPECT_TRUE(rig.Edit(1078)->isReadOnly());
  EXPECT_TRUE(rig.Edit(1079)->isReadOnly());
  EXPECT_EQ(rig.Check(1074)->text(), "Hex Format");
  EXPECT_EQ(rig.Check(1075)->text(), "Attach \"enter\" for a newline");
  EXPECT_EQ(rig.Control<QGroupBox>(1164)->title(), "Receiving Area");
  EXPECT_EQ(rig.Control<QGroupBox>(1165)->title(), "Sending Area");
  auto* label = rig.Control<QLabel>(1167);
  EXPECT_EQ(label->text(), "Sending String:");
  EXPECT_EQ(label->buddy(), rig.Edit(1028));
  EXPECT_EQ(rig.Area()->accessibleName(), "Receive area");
}

TEST_F(DtuDebugPage, ControlsCarryTheDtuTexts) {
  EXPECT_EQ(rig.Button(1068)->text(), "Start Receive");
  EXPECT_EQ(rig.Check(1071)->text(), "HEX Format");
  EXPECT_EQ(rig.Check(1074)->text(), "HEX Format");
  EXPECT_EQ(rig.Check(1075)->text(), QString::fromUtf8("Attach \u201Center\u201D for a newline"));
  EXPECT_EQ(rig.Control<QGroupBox>(1193)->title(), "Receiving Area");
  EXPECT_EQ(rig.Control<QGroupBox>(1194)->title(), "Sending Area");
  EXPECT_EQ(rig.Control<QLabel>(1195)->text(), "Sending String:");
  EXPECT_EQ(rig.page->findChild<QLabel*>("1166"), nullptr);
  bool templateMs = false;
  for (QLabel* label : rig.page->findChildren<QLabel*>()) templateMs |= label->text() == QString::fromUtf8("ms/\u6B21");
  EXPECT_TRUE(templateMs);
}

// ---------------------------------------------------------------------------
// The receive toggle.

TEST_F(DebugPage, StartReceiveWithThePortClosedAsksToOpenIt) {
  QSignalSpy locks(rig.page, &CDebug::navigationLocked);
  rig.Button(1068)->click();
  EXPECT_EQ(rig.prompts.Records(), std::vector<std::string>{"Tips: Please open port"});
  EXPECT_EQ(rig.Button(1068)->text(), "Start Receive");
  EXPECT_FALSE(rig.page->IsReceiving());
  EXPECT_EQ(locks.count(), 0);
}

TEST_F(DtuDebugPage, StartReceiveWithThePortClosedAsksToOpenIt) {
  rig.Button(1068)->click();
  EXPECT_EQ(rig.prompts.LastRecord(), "\xE6\x8F\x90\xE7\xA4\xBA: \xE8\xAF\xB7\xE5\x85\x88\xE6\x89\x93\xE5\xBC\x80\xE4\xB8\xB2\xE5\x8F\xA3");  // 提示: 请先打开串口
}

TEST_F(DebugPage, ReceivingLocksTheNavigationTree) {
  ASSERT_TRUE(rig.Open());
  QSignalSpy locks(rig.page, &CDebug::navigationLocked);
  QTest::mouseClick(rig.Button(1068), Qt::LeftButton);
  EXPECT_EQ(rig.Button(1068)->text(), "Stop Receive");
  EXPECT_TRUE(rig.session->Terminal().Receive().IsReceiving());
  QTest::mouseClick(rig.Button(1068), Qt::LeftButton);
  EXPECT_EQ(rig.Button(1068)->text(), "Start Receive");
  EXPECT_FALSE(rig.session->Terminal().Receive().IsReceiving());
  ASSERT_EQ(locks.count(), 2);
  EXPECT_TRUE(locks.at(0).at(0).toBool());
  EXPECT_FALSE(locks.at(1).at(0).toBool());
  EXPECT_TRUE(rig.prompts.Records().empty());
}

TEST_F(DtuDebugPage, ReceiveToggleCaptionsAfterAClick) {
  ASSERT_TRUE(rig.Open());
  rig.Button(1068)->click();
  EXPECT_EQ(rig.Button(1068)->text(), QString::fromUtf8("\u5173\u95ED\u63A5\u6536"));  // 关闭接收
  rig.Button(1068)->click();
  EXPECT_EQ(rig.Button(1068)->text(), QString::fromUtf8("\u5F00\u542F\u63A5\u6536"));  // 开启接收
}

TEST_F(DebugPage, ClosingThePortWhileReceivingFreesTheTree) {
  ASSERT_TRUE(rig.Open());
  QSignalSpy locks(rig.page, &CDebug::navigationLocked);
  rig.StartReceiving();
  rig.session->ClosePort();
  ASSERT_TRUE(Pump([&] { return !rig.page->IsReceiving(); }));
  EXPECT_EQ(rig.Button(1068)->text(), "Start Receive");
  ASSERT_EQ(locks.count(), 2);
  EXPECT_FALSE(locks.at(1).at(0).toBool());
}

TEST_F(DebugPage, DeviceHangUpWhileReceivingFreesTheTree) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  rig.pty.Close();
  ASSERT_TRUE(Pump([&] { return !rig.page->IsReceiving(); }));
  EXPECT_EQ(rig.Button(1068)->text(), "Start Receive");
}

// ---------------------------------------------------------------------------
// Showing what arrives.

TEST_F(DebugPage, ReceivedBytesShowAsTextAndAsHex) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  ASSERT_TRUE(rig.DeviceSends(std::string("A\0B", 3)));
  EXPECT_EQ(rig.Area()->VisibleText(), "A#B");
  EXPECT_TRUE(rig.CounterShows(1079, "R:3"));
  const QImage textShot = rig.Area()->grab().toImage();
  EXPECT_FALSE(textShot.isNull());

  rig.Check(1071)->click();
  EXPECT_EQ(rig.Area()->VisibleText(), "41 00 42 ");
  EXPECT_NE(rig.Area()->grab().toImage(), textShot);  // the pixels change with the form
  rig.Check(1071)->click();
  EXPECT_EQ(rig.Area()->VisibleText(), "A#B");
}

TEST_F(DebugPage, BytesThatArriveWhileNotReceivingAreNotShown) {
  ASSERT_TRUE(rig.Open());
  ASSERT_TRUE(rig.pty.Write("dropped"));
  PumpFor(100);
  EXPECT_EQ(rig.Area()->VisibleText(), "");
  EXPECT_EQ(rig.Edit(1079)->text(), "R:0");
}

TEST_F(DebugPage, LinesBecomeRowsAndTheAreaFollowsTheNewest) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(rig.DeviceSends(lines));
  CTerminalView* area = rig.Area();
  EXPECT_EQ(area->RowCount(), 201);  // and the empty row after the last line end
  const QStringList shown = area->VisibleText().split('\n');
  ASSERT_GE(shown.size(), 2);
  EXPECT_EQ(shown.last(), "");
  EXPECT_EQ(shown.at(shown.size() - 2), "line 199");
  EXPECT_TRUE(area->IsFollowingEnd());

  // The wheel turns up by three rows from the newest, even while the scroll
  // bar has not caught up with the rows yet.
  QWheelEvent wheel(QPointF(20, 20), area->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &wheel);
  EXPECT_FALSE(area->IsFollowingEnd());
  EXPECT_TRUE(area->VisibleText().endsWith("line 197")) << area->VisibleText().right(30).toStdString();

  // The user goes to the top: new bytes do not pull the view down.
  QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_FALSE(area->IsFollowingEnd());
  ASSERT_TRUE(rig.DeviceSends("more\r\n"));
  EXPECT_TRUE(area->VisibleText().startsWith("line 0\nline 1\n"));
  // Back at the end it follows again.
  QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(area->IsFollowingEnd());
  ASSERT_TRUE(rig.DeviceSends("last"));
  EXPECT_TRUE(area->VisibleText().endsWith("more\nlast"));
  // Dragging the scroll bar's handle to the bottom follows as well.
  QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  EXPECT_TRUE(area->IsFollowingEnd());
}

TEST_F(DebugPage, SelectionCopiesTheBytesInTheShownForm) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  ASSERT_TRUE(rig.DeviceSends(std::string("A\0B\r\nC", 6)));
  CTerminalView* area = rig.Area();
  area->SetSelection(0, 6);
  area->setFocus();
  QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "A#B\r\nC");
  rig.Check(1071)->click();
  area->SetSelection(1, 3);
  QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "00 42 ");
  QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(area->SelectedText(), "41 00 42 0D 0A 43 ");
}

TEST_F(DebugPage, DraggingSelectsBytes) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  ASSERT_TRUE(rig.DeviceSends("hello world"));
  CTerminalView* area = rig.Area();
  QWidget* viewport = area->viewport();
  const QFontMetrics metrics(area->font());
  const int y = metrics.lineSpacing() / 2;
  const int cell = metrics.horizontalAdvance(QLatin1Char('0'));
  // From the left edge to the middle of the row's sixth cell.
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
  QTest::mouseMove(viewport, QPoint(3 + 5 * cell + cell / 4, y));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(3 + 5 * cell + cell / 4, y));
  EXPECT_EQ(area->SelectedText(), "hello");
}

// With CFG_SCREENSHOTS=<folder> the page is saved as a picture in both
// forms with a selection, to be looked at (under xvfb-run for real fonts).
TEST_F(DebugPage, Screenshots) {
  const QString folder = qEnvironmentVariable("CFG_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "CFG_SCREENSHOTS not set";
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  std::string text;
  for (int i = 0; i < 40; ++i) text += "+CSQ: " + std::to_string(i) + ",99\r\nOK\r\n";
  text += std::string("NUL\0here \xE4\xB8\xAD\xE6\x96\x87 ", 16);
  ASSERT_TRUE(rig.DeviceSends(text));
  rig.TypeSendString("AT+CSQ");
  rig.Area()->SetSelection(static_cast<int32_t>(text.size()) - 40, static_cast<int32_t>(text.size()) - 5);
  PumpFor(50);
  EXPECT_TRUE(rig.window.grab().save(folder + "/debug_page_text.png"));
  rig.Check(1071)->click();
  PumpFor(50);
  EXPECT_TRUE(rig.window.grab().save(folder + "/debug_page_hex.png"));
}

// ---------------------------------------------------------------------------
// Sending.

TEST_F(DebugPage, HexSendWritesTheParsedBytes) {
  ASSERT_TRUE(rig.Open());
  rig.Check(1074)->click();
  EXPECT_FALSE(rig.Check(1075)->isEnabled());
  rig.TypeSendString("01 02 a0 FF");
  EXPECT_TRUE(rig.prompts.Records().empty());
  rig.Button(1076)->click();
  ASSERT_TRUE(rig.pty.ReadUntil("\x01\x02\xA0\xFF"));
  EXPECT_EQ(rig.pty.Seen(), "\x01\x02\xA0\xFF");
  EXPECT_TRUE(Pump([&] { return rig.Edit(1078)->text() == "S:4"; }));

  rig.TypeSendString("0 1 0 2");
  rig.pty.ForgetSeen();
  rig.Button(1076)->click();
  ASSERT_TRUE(rig.pty.ReadUntil("\x01\x02"));
  EXPECT_EQ(rig.pty.Seen(), "\x01\x02");

  rig.TypeSendString("010");  // a lone high digit at the end is dropped
  rig.pty.ForgetSeen();
  rig.Button(1076)->click();
  ASSERT_TRUE(rig.pty.ReadUntil("\x01"));
  EXPECT_TRUE(rig.DeviceHearsNothing(100));
  EXPECT_TRUE(Pump([&] { return rig.Edit(1078)->text() == "S:7"; }));
}

TEST_F(DebugPage, HexSendRefusesAnythingButDigitsAndSpaces) {
  ASSERT_TRUE(rig.Open());
  rig.Check(1074)->click();
  rig.TypeSendString("0x01");
  ASSERT_FALSE(rig.prompts.Records().empty());
  EXPECT_EQ(rig.prompts.Records().front(), "Tips: Invalid Character");
  rig.Button(1076)->click();
  EXPECT_TRUE(rig.DeviceHearsNothing());
  EXPECT_EQ(rig.Edit(1078)->text(), "S:0");
}

TEST_F(DtuDebugPage, HexSendRefusalsInChinese) {
  rig.Check(1074)->click();
  rig.TypeSendString("0x");
  EXPECT_EQ(rig.prompts.LastRecord(), "\xE6\x8F\x90\xE7\xA4\xBA: \xE6\x97\xA0\xE6\x95\x88\xE5\xAD\x97\xE7\xAC\xA6");  // 提示: 无效字符
}

TEST_F(DebugPage, HexSendTooLong) {
  rig.Check(1074)->click();
  QLineEdit* box = rig.Edit(1028);
  box->setText(QString(10240, QLatin1Char('a')));
  QTest::keyClick(box, Qt::Key_End);
  QTest::keyClick(box, Qt::Key_B);  // 10241 digits: one more than 5120 bytes
  EXPECT_EQ(rig.prompts.LastRecord(), "Tips: Too long");
}

TEST_F(DebugPage, TextWithNewlineWritesCrLfAndCountsIt) {
  ASSERT_TRUE(rig.Open());
  rig.TypeSendString("AT");
  rig.Check(1075)->click();
  rig.Button(1076)->click();
  ASSERT_TRUE(rig.pty.ReadUntil("AT\r\n"));
  EXPECT_EQ(rig.pty.Seen(), "AT\r\n");
  EXPECT_TRUE(Pump([&] { return rig.Edit(1078)->text() == "S:4"; }));
}

TEST_F(DebugPage, EachSendModeShowsItsOwnLastContent) {
  rig.TypeSendString("AT");
  rig.Check(1074)->click();
  EXPECT_EQ(rig.Edit(1028)->text(), "");
  rig.TypeSendString("1 2 3 4");
  EXPECT_EQ(rig.Edit(1028)->text(), "1 2 3 4");
  rig.Check(1074)->click();
  EXPECT_EQ(rig.Edit(1028)->text(), "AT");
  EXPECT_TRUE(rig.Check(1075)->isEnabled());
  rig.Check(1074)->click();
  EXPECT_EQ(rig.Edit(1028)->text(), "12 34 ");
}

TEST_F(DebugPage, SendWithThePortClosedAsksToOpenIt) {
  rig.TypeSendString("AT");
  rig.Button(1076)->click();
  ASSERT_TRUE(Pump([&] { return !rig.prompts.Records().empty(); }));
  EXPECT_EQ(rig.prompts.Records(), std::vector<std::string>{"Tips: Please open port"});
  EXPECT_EQ(rig.Edit(1078)->text(), "S:0");
}

TEST_F(DebugPage, TimedSendingWithPeriodZeroSendsNothingAndAShortPeriodRepeats) {
  ASSERT_TRUE(rig.Open());
  rig.TypeSendString("AT");
  rig.TypePeriod("0");
  rig.Check(1072)->click();
  EXPECT_TRUE(rig.DeviceHearsNothing());

  rig.TypePeriod("20");
  ASSERT_TRUE(rig.pty.ReadUntil("ATATATAT"));
  EXPECT_TRUE(Pump([&] { return rig.Edit(1078)->text() != "S:0"; }));

  rig.Check(1072)->click();  // unchecked: the ticks stop
  rig.pty.ReadUntil(kNever, 100);  // one tick may have been under way
  EXPECT_TRUE(rig.DeviceHearsNothing(200));
}

TEST_F(DebugPage, APeriodThatIsNoWholeNumberKeepsThePreviousOne) {
  rig.TypePeriod("5x");
  rig.Edit(1073)->editingFinished();
  EXPECT_EQ(rig.prompts.LastRecord(), "Tips: \xE8\xAF\xB7\xE8\xBE\x93\xE5\x85\xA5\xE4\xB8\x80\xE4\xB8\xAA\xE6\x95\xB4\xE6\x95\xB0\xE3\x80\x82");
  EXPECT_EQ(rig.Edit(1073)->text(), "5");  // the last whole number typed is in force
}

TEST_F(DebugPage, TimedSendingOnAClosedPortShowsOneMessage) {
  rig.TypeSendString("AT");
  rig.prompts.HoldMessages(true);
  rig.TypePeriod("10");
  // Inside the open box's nested loop, after ticks went by: one box only.
  std::size_t whileOpen = 0;
  int openBoxes = 0;
  QTimer::singleShot(200, [&] {
    whileOpen = rig.prompts.Records().size();
    openBoxes = rig.prompts.MessagesOpen();
    rig.prompts.HoldMessages(false);
    rig.prompts.AnswerMessages();
  });
  rig.Check(1072)->click();
  ASSERT_TRUE(Pump([&] { return rig.prompts.Records().size() >= 2; }));  // after OK the ticks go on
  rig.Check(1072)->click();
  EXPECT_EQ(whileOpen, 1u);
  EXPECT_EQ(openBoxes, 1);
  EXPECT_EQ(rig.prompts.Records().front(), "Tips: Please open port");
}

// ---------------------------------------------------------------------------
// Save and Clear.

TEST_F(DebugPage, SaveWritesExactlyTheRawBytes) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  ASSERT_TRUE(rig.DeviceSends(std::string("A\0B", 3)));
  rig.Check(1071)->click();  // the hex rendering is never saved
  CTempDir dir;
  const std::string path = dir.File("log.txt");
  rig.dialogs.Queue(path);
  rig.Button(1069)->click();
  EXPECT_EQ(ReadWholeFile(path), std::string("A\0B", 3));
  ASSERT_EQ(rig.dialogs.Asked().size(), 1u);
  EXPECT_EQ(rig.dialogs.Asked()[0].defaultName, "log");
  EXPECT_EQ(rig.dialogs.Asked()[0].defaultSuffix, "txt");
  EXPECT_NE(rig.dialogs.Asked()[0].filter.find("(*.txt)"), std::string::npos);

  rig.Button(1069)->click();  // cancelled: nothing happens
  EXPECT_TRUE(rig.prompts.Records().empty());
}

TEST_F(DebugPage, SaveToAPlaceThatCannotBeWrittenSaysSo) {
  rig.dialogs.Queue("/nonexistent-folder/log.txt");
  rig.Button(1069)->click();
  ASSERT_EQ(rig.prompts.Records().size(), 1u);
  EXPECT_EQ(rig.prompts.Records()[0].rfind("Tips: ", 0), 0u);
}

TEST_F(DebugPage, ClearZeroesBothCountersAndEmptiesTheArea) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  ASSERT_TRUE(rig.DeviceSends("hello\r\n"));
  rig.TypeSendString("AT");
  rig.Button(1076)->click();
  ASSERT_TRUE(Pump([&] { return rig.Edit(1078)->text() == "S:2"; }));
  EXPECT_TRUE(rig.CounterShows(1079, "R:7"));

  rig.Button(1070)->click();
  EXPECT_EQ(rig.Edit(1078)->text(), "S:0");
  EXPECT_EQ(rig.Edit(1079)->text(), "R:0");
  EXPECT_EQ(rig.Area()->VisibleText(), "");
  EXPECT_TRUE(rig.Area()->Bytes().empty());
  PumpFor(50);  // the counter's posted news keeps it at 0
  EXPECT_EQ(rig.Edit(1078)->text(), "S:0");

  ASSERT_TRUE(rig.DeviceSends("again"));
  EXPECT_EQ(rig.Area()->VisibleText(), "again");
  EXPECT_TRUE(rig.CounterShows(1079, "R:5"));
}

// ---------------------------------------------------------------------------
// The end of the session.

// As the program ends: news posted by the receive loop and the sender just
// before the session went still arrive, and the page's buttons are still
// there; none of it reaches the terminal that is gone.
TEST_F(DebugPage, AfterDetachNothingReachesTheTerminal) {
  ASSERT_TRUE(rig.Open());
  rig.StartReceiving();
  ASSERT_TRUE(rig.DeviceSends("before"));
  rig.TypeSendString("AT");
  rig.Check(1072)->click();  // timed sends at 100 ms keep the listener busy
  ASSERT_TRUE(rig.pty.Write("late bytes"));
  rig.page->Detach();
  rig.session.reset();  // the loop and the sender may have posted news
  PumpFor(100);
  for (int id : {1068, 1069, 1070, 1076}) rig.Button(id)->click();
  rig.Check(1071)->click();
  rig.Check(1072)->click();
  rig.Check(1074)->click();
  rig.TypeSendString("01");
  PumpFor(50);
  EXPECT_TRUE(rig.dialogs.Asked().empty());
  EXPECT_EQ(rig.Area()->Bytes(), "before");  // what was shown stays, nothing more came
}

// ---------------------------------------------------------------------------
// The receive area on a full buffer.

TEST_F(DebugPage, AFullBufferInHexIsLaidOutByRows) {
  ASSERT_TRUE(rig.Open());
  rig.Check(1071)->click();
  rig.StartReceiving();
  std::string bytes(CTerminalReceiveBuffer::kReceiveBufferSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i & 0xFF);
  ASSERT_TRUE(rig.DeviceSends(bytes));
  CTerminalView* area = rig.Area();
  const int perRow = area->BytesPerRow();
  ASSERT_GT(perRow, 0);
  EXPECT_EQ(area->RowCount(), (static_cast<int>(bytes.size()) + perRow - 1) / perRow);
  const QStringList rows = area->VisibleText().split('\n');
  EXPECT_LT(rows.size(), 100);
  EXPECT_TRUE(rows.last().endsWith("FE FF "));
  EXPECT_TRUE(rig.CounterShows(1079, "R:524288"));

  // One more read restarts the buffer with it.
  ASSERT_TRUE(rig.pty.Write("\x01\x02"));
  ASSERT_TRUE(Pump([&] { return rig.Area()->Bytes().size() == 2; }));
  EXPECT_EQ(area->VisibleText(), "01 02 ");
  EXPECT_TRUE(rig.CounterShows(1079, "R:2"));
}

TEST(TerminalView, TextRowsWrapAtTheWidthWithoutSplittingCharacters) {
  CTerminalView view;
  view.resize(200, 200);
  view.show();
  const int columns = view.BytesPerRow();
  ASSERT_GT(columns, 4);
  std::string line(static_cast<std::size_t>(columns - 1), 'x');
  line += "\xE4\xB8\xAD";  // 中 straddles the width
  line += "y\r\n";
  view.SetBytes(line);
  ASSERT_EQ(view.RowCount(), 3);
  EXPECT_EQ(view.RowText(0), QString(columns - 1, QLatin1Char('x')));
  EXPECT_EQ(view.RowText(1), QString::fromUtf8("\u4E2Dy"));
  EXPECT_EQ(view.RowText(2), "");

  // A line exactly as wide as the view leaves no empty row; appending byte by
  // byte lays out the same rows as all at once.
  const std::string exact = std::string(static_cast<std::size_t>(columns), 'z') + "\r\nnext";
  CTerminalView byByte;
  byByte.resize(200, 200);
  byByte.show();
  for (char c : exact) byByte.AppendBytes(std::string_view(&c, 1));
  view.SetBytes(exact);
  ASSERT_EQ(view.RowCount(), 2);
  ASSERT_EQ(byByte.RowCount(), 2);
  EXPECT_EQ(byByte.RowText(1), "next");
  EXPECT_EQ(view.RowText(1), "next");
}

TEST(TerminalView, ANarrowerViewRelaysHexRows) {
  CTerminalView view;
  view.resize(600, 200);
  view.show();
  view.SetForm(EDisplayForm::kHex);
  view.SetBytes(std::string(1000, 'A'));
  const int wide = view.BytesPerRow();
  view.resize(300, 200);
  QApplication::processEvents();
  EXPECT_LT(view.BytesPerRow(), wide);
  EXPECT_EQ(view.RowCount(), (1000 + view.BytesPerRow() - 1) / view.BytesPerRow());
  EXPECT_TRUE(view.IsFollowingEnd());
}

// The row index grows as bytes arrive: any split of the same bytes into
// appends lays out the same rows as one block, in both forms and widths.
TEST(TerminalView, AppendsInAnySplitLayOutTheSameRows) {
  std::mt19937 random(20240613);
  const std::vector<std::string> pieces = {"a", "b", "\r", "\n", "\r\n", std::string(1, '\0'), "\t",
                                           "\xE4\xB8\xAD", "\xE4", "\xB8", "\xFF", "\xC3\xA9", "\x7F"};
  std::string bytes;
  while (bytes.size() < 6000) bytes += pieces[random() % pieces.size()];
  for (const int width : {120, 333}) {
    for (const EDisplayForm form : {EDisplayForm::kText, EDisplayForm::kHex}) {
      CTerminalView whole;
      CTerminalView split;
      for (CTerminalView* view : {&whole, &split}) {
        view->resize(width, 200);
        view->show();
        view->SetForm(form);
      }
      whole.SetBytes(bytes);
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + random() % 40);
        split.AppendBytes(std::string_view(bytes).substr(at, length));
        at += length;
      }
      ASSERT_EQ(split.RowCount(), whole.RowCount()) << width;
      for (int row = 0; row < whole.RowCount(); ++row) ASSERT_EQ(split.RowText(row), whole.RowText(row)) << row;
      EXPECT_EQ(split.VisibleText(), whole.VisibleText());
    }
  }
}

}  // namespace
