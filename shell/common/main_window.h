#pragma once
// The main window of both programs: the navigation tree and the port panel
// on the left, the page frame with one visible tool page on the right, the
// item caption above the tree, the about item, and the log window kept
// against the right edge. It is also the session's view of the port: a port
// that goes away closes and the panel says why. What differs between the
// programs (title, tree items, port panel boxes, insets) is a table; the
// RTU's channel items are its own.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "session/device_session.h"
#include "terminal/page/log_dlg.h"

// One box of the port panel; the first is the port box.
struct CLineBoxDef {
  const char* caption;
  int labelId;
  int boxId;
  std::span<const char* const> entries;
  const char* shown;  // the text shown at start; nullptr: the first port found
};

struct CMainWindowDef {
  const char* title;
  const char* aboutItem;
  const char* aboutCaption;
  const char* aboutVersion;
  const char* configRoot;                  // the configurator's branch of the tree
  std::span<const char* const> configItems;  // its items, after any the program adds first
  bool selectRoot;                         // choosing the branch itself selects a (blank) view
  std::span<const CLineBoxDef> lineBoxes;
  const char* initialPortCaption;  // the port button before the first open
  bool redCaption;                 // the item caption above the tree in red
  QMargins frameMargins;
};

class CMainWindow : public QDialog, public CSessionView {
  Q_OBJECT

 public:
  // The tool pages; each may emit navigationLocked(bool) while it owns the port's input.
  struct CPages {
    QWidget* download = nullptr;
    QWidget* debug = nullptr;
    QWidget* configurator = nullptr;
    CLogDlg* logWindow = nullptr;  // top-level; kept against this window's right edge
  };

  ~CMainWindow() override;

  // UI thread, once the session exists: the port list (enumerated ports and
  // the ones given on the command line) and the first port opened. False
  // when there is no port at all (the program then ends).
  bool Start(CDeviceSession* session, const std::vector<std::string>& ports);

  // The configuration view a tree item selects ("Basic Setting"...).
  std::function<void(const QString& text)> onSelectConfigView;
  // Every selection, before the page it names is shown.
  std::function<void()> onAnySelection;
  // The tree item with this text holds unsaved edits (shown in bold).
  void MarkItemUnsaved(const QString& text, bool unsaved);

  // CSessionView: any thread; posted.
  void OnPortClosed(const std::string& reason) override;
  void OnTerminalBytes() override;
  // Any thread (the receive loop): the debug page's own coalescing notice.
  std::function<void()> onTerminalBytes;
  std::function<void()> onPortClosed;  // UI thread, once per close: the pages let go of the port
  // The log window, when it is made after this window.
  void SetLogWindow(CLogDlg* logWindow) {
    pages_.logWindow = logWindow;
    PlaceLogWindow();
  }

  QTreeWidget* Tree() const { return tree_; }
  QTreeWidgetItem* FindItem(const QString& text) const;
  QPushButton* PortButton() const { return portButton_; }
  QComboBox* PortBox() const { return LineBox(0); }
  QComboBox* LineBox(int index) const { return lineBoxes_.at(index); }
  QLineEdit* NodeCaption() const { return nodeCaption_; }
  QLabel* PortStatus() const { return portStatus_; }
  QWidget* VisiblePage() const { return stack_->currentWidget(); }

 protected:
  CMainWindow(const CMainWindowDef& def, CPages pages, CPrompts& prompts, QWidget* parent);
  // Builds the tree; called by the derived constructor, which may add
  // items of its own under the configurator's branch first.
  void BuildTree();
  virtual void AddConfigItems(QTreeWidgetItem* root) { (void)root; }
  // The view a configurator item selects (the item's text unless the program says otherwise).
  virtual QString ConfigViewText(QTreeWidgetItem* item) const { return item->text(0); }
  // The port panel's boxes as line settings.
  virtual CLineSettings ReadLineSettings() const = 0;

  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void OnPageNavigationLock(bool locked);

 private:
  void OnTreeSelection();
  void OnOpenClosePort();
  bool OpenSelectedPort();
  void UpdatePortPanel();
  void PlaceLogWindow();

  const CMainWindowDef& def_;
  CPages pages_;
  CPrompts& prompts_;
  CDeviceSession* session_ = nullptr;

  QLineEdit* nodeCaption_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QTreeWidgetItem* configRoot_ = nullptr;
  std::vector<QComboBox*> lineBoxes_;
  QPushButton* portButton_ = nullptr;
  QLabel* portStatus_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::vector<QObject*> lockingPages_;  // pages that hold the tree now
};
