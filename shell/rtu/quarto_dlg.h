#pragma once
// The RTU program's main window: the navigation tree and the port panel on
// the left, the page frame with one visible tool page on the right, the
// node caption above the tree, the channel labels of the tree, and the log
// window kept against the right edge. It is also the session's view of the
// port: a port that goes away closes and the panel says why.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "session/device_session.h"
#include "terminal/page/log_dlg.h"

class CQuartoDlg : public QDialog, public CSessionView {
  Q_OBJECT

 public:
  static constexpr int kChannelCount = 30;

  // The tool pages; each may emit navigationLocked(bool) while it owns the port's input.
  struct CPages {
    QWidget* download = nullptr;
    QWidget* debug = nullptr;
    QWidget* configurator = nullptr;
    CLogDlg* logWindow = nullptr;  // top-level; kept against this window's right edge
  };

  CQuartoDlg(CPages pages, CPrompts& prompts, QWidget* parent = nullptr);
  ~CQuartoDlg() override;

  // UI thread, once the session exists: the port list (enumerated ports and
  // the one given on the command line) and the first port opened. False
  // when there is no port at all (the program then ends).
  bool Start(CDeviceSession* session, const std::vector<std::string>& ports);

  // The configuration view selected by a tree text ("Config", "Basic Setting",
  // "Chan05"...): the setting pages register here when they exist.
  std::function<void(const QString& text)> onSelectConfigView;
  // A channel's label as the channel page last showed it ("ADC3", "null"...);
  // the tree picks it up within 100 ms.
  void SetPendingChannelLabel(int channel, const std::string& label);
  // The tree item with this text holds unsaved edits (shown in bold).
  void MarkItemUnsaved(const QString& text, bool unsaved);

  // CSessionView: any thread; posted.
  void OnPortClosed(const std::string& reason) override;
  void OnTerminalBytes() override;
  // Any thread (the receive loop): the debug page's own coalescing notice.
  std::function<void()> onTerminalBytes;
  std::function<void()> onPortClosed;     // UI thread, once per close: the pages let go of the port
  // The log window, when it is made after this window.
  void SetLogWindow(CLogDlg* logWindow) {
    pages_.logWindow = logWindow;
    PlaceLogWindow();
  }

  QTreeWidget* Tree() const { return tree_; }
  QTreeWidgetItem* FindItem(const QString& text) const;
  QPushButton* PortButton() const { return portButton_; }
  QComboBox* PortBox() const { return portBox_; }
  QComboBox* BaudBox() const { return baudBox_; }
  QComboBox* ParityBox() const { return parityBox_; }
  QLineEdit* NodeCaption() const { return nodeCaption_; }
  QLabel* PortStatus() const { return portStatus_; }
  QWidget* VisiblePage() const { return stack_->currentWidget(); }

 private slots:
  void OnPageNavigationLock(bool locked);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildTree();
  void OnTreeSelection();
  void OnOpenClosePort();
  bool OpenSelectedPort();
  void UpdatePortPanel();
  void ApplyChannelLabels();
  void LockNavigation(QObject* page, bool locked);
  void PlaceLogWindow();

  CPages pages_;
  CPrompts& prompts_;
  CDeviceSession* session_ = nullptr;

  QLineEdit* nodeCaption_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QComboBox* portBox_ = nullptr;
  QComboBox* baudBox_ = nullptr;
  QComboBox* parityBox_ = nullptr;
  QPushButton* portButton_ = nullptr;
  QLabel* portStatus_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QTreeWidgetItem* channelRoot_ = nullptr;
  QTimer channelTimer_;
  std::array<std::string, kChannelCount> pendingLabels_;
  std::vector<QObject*> lockingPages_;  // pages that hold the tree now
};
