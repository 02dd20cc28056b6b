#pragma once
// The debug terminal page, CDebug, of both programs ("Debug Tool" in the
// navigation tree). The core (CDebugTerminal) keeps the receive buffer, the
// send settings and the sender thread; this page shows them and turns the
// user's clicks into the core's steps. The programs differ only in data
// (CDebugPageProgram: texts and a few resource ids).
//
// Wiring, in the main window:
//   1. create the page (it is the session's CTerminalSendListener);
//   2. create the CDeviceSession with the page as terminalListener;
//   3. page->Initialise(session->Terminal());
//   4. CSessionView::OnTerminalBytes -> page->NotifyBytesReceived() (any
//      thread; posts at most one call until the page has looked);
//   5. CSessionView::OnPortClosed, once on the UI thread -> page->OnSessionPortClosed();
//   6. navigationLocked(bool) -> disable / enable the navigation tree;
//   7. at the end: page->Detach(), then destroy the session, then the page.
// The session must be destroyed before the page (the sender thread calls
// the page as its listener until the session's terminal is gone), and the
// page must let go of the terminal before that (calls posted earlier, the
// repaint timer and the buttons would reach a terminal that is gone).
//
// Threads: everything runs on the UI thread except NotifyBytesReceived and
// the two listener calls, which only post to it.

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "base/prompts.h"
#include "terminal/debug_terminal.h"
#include "terminal/receive_buffer.h"
#include "terminal/terminal_sender.h"
#include "terminal/terminal_texts.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class CFileDialogs;
class CTerminalView;

// What differs between the two programs' pages.
struct CDebugPageProgram {
  const CTerminalTexts& texts;
  int receivingGroupId;      // "Receiving Area" group box
  int sendingGroupId;        // "Sending Area" group box
  int msLabelId;             // the "ms" label; 0: it has no resource id
  int sendingStringLabelId;  // the "Sending String:" label

  static const CDebugPageProgram kRtu;
  static const CDebugPageProgram kDtu;
};

class CDebug : public QWidget, public CTerminalSendListener {
  Q_OBJECT

 public:
  // Resource ids of the controls, shared by both programs (objectName in decimal).
  static constexpr int kReceiveAreaId = 1067;
  static constexpr int kReceiveToggleId = 1068;
  static constexpr int kSaveId = 1069;
  static constexpr int kClearId = 1070;
  static constexpr int kHexDisplayId = 1071;
  static constexpr int kAutoSendId = 1072;
  static constexpr int kPeriodId = 1073;
  static constexpr int kHexSendId = 1074;
  static constexpr int kNewlineId = 1075;
  static constexpr int kSendId = 1076;
  static constexpr int kSentCounterId = 1078;
  static constexpr int kReceiveCounterId = 1079;
  static constexpr int kSendStringId = 1028;
  // The repaint period while bytes arrive (20 Hz: smooth enough to read, and the
  // cost of a repaint, not of a byte, is what a flood costs).
  static constexpr int kRepaintPeriodMs = 50;
  // While bytes keep arriving the "R:%d" counter changes at most this often;
  // it shows the exact fill whenever the flow pauses.
  static constexpr int kCounterPeriodMs = 200;

  // prompts and dialogs must outlive the page; messages are shown on the UI thread.
  CDebug(const CDebugPageProgram& program, CPrompts& prompts, CFileDialogs& dialogs, QWidget* parent = nullptr);
  ~CDebug() override;

  // Once, after the session exists. Until then the buttons do nothing.
  void Initialise(CDebugTerminal& terminal);
  // UI thread, before the session goes: the page forgets the terminal; the
  // buttons and anything still posted do nothing from now on.
  void Detach();

  // Any thread (the session's receive loop): the receive buffer took bytes.
  // Cheap and never blocks: one posted call until the page has looked,
  // after which the page repaints at most every kRepaintPeriodMs while
  // bytes keep coming.
  void NotifyBytesReceived();

  // UI thread: the port was closed (the session already stopped receiving).
  // The toggle shows "Start Receive" again and the navigation tree is freed.
  void OnSessionPortClosed();

  // UI thread: what the receive toggle shows as receiving.
  bool IsReceiving() const { return receivingShown_; }
  CTerminalView* ReceiveArea() const { return view_; }

 signals:
  // True while receiving: the user may not leave the page through the tree.
  void navigationLocked(bool locked);

 private:
  // CTerminalSendListener, from the sender thread (also from the UI thread
  // on Clear): post and return.
  void OnSentCounterChanged(int32_t sent) override;
  void OnPortClosed() override;

  void BuildControls();
  void OnReceiveToggle();
  void ShowReceiving(bool receiving);
  void OnSave();
  void OnClear();
  void OnHexDisplay(bool hex);
  void OnSendStringEdited(const QString& text);
  void OnHexSend(bool hex);
  void OnNewline(bool on);
  void OnSend();
  void OnAutoSend(bool checked);
  void OnPeriodEdited(const QString& text);
  void OnPeriodFinished();
  void ShowPortClosedMessage();
  void ShowMessage(const std::string& text);

  // Posted by NotifyBytesReceived; then the repaint timer's ticks.
  void OnBytesPosted();
  void OnRepaintTick();
  // Takes what the buffer holds beyond the mark into the view; false when
  // nothing changed.
  bool ShowUpdate();
  void ShowReceiveCounter();

  const CDebugPageProgram& program_;
  const CTerminalTexts& texts_;
  CPrompts& prompts_;
  CFileDialogs& dialogs_;
  CDebugTerminal* terminal_ = nullptr;

  CDisplayMark mark_;
  int32_t fill_ = 0;        // the receive fill at the last update
  int32_t fillShown_ = 0;   // what the "R:%d" counter shows
  QElapsedTimer counterShown_;
  bool receivingShown_ = false;
  uint32_t period_ = 100;  // the period in force
  // True from a posted look until the page finds nothing new: while it is
  // set, the receive loop posts nothing.
  std::atomic<bool> updatePending_{false};

  CTerminalView* view_ = nullptr;
  QGroupBox* receivingGroup_ = nullptr;
  QPushButton* receiveToggle_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* clear_ = nullptr;
  QCheckBox* hexDisplay_ = nullptr;
  QGroupBox* sendingGroup_ = nullptr;
  QCheckBox* autoSend_ = nullptr;
  QLineEdit* periodEdit_ = nullptr;
  QLabel* msLabel_ = nullptr;
  QPushButton* send_ = nullptr;
  QLineEdit* sentCounter_ = nullptr;
  QLineEdit* receiveCounter_ = nullptr;
  QCheckBox* hexSend_ = nullptr;
  QCheckBox* newline_ = nullptr;
  QLabel* sendStringLabel_ = nullptr;
  QLineEdit* sendString_ = nullptr;
  QTimer* repaintTimer_ = nullptr;
};
