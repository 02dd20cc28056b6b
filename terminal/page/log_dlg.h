#pragma once
// The configurator's log window: a top-level window owned by the main window
// and kept beside it, showing the configurator's running log with three
// shortcuts below it (version query, signal query, clear). One class serves
// both programs; what differs is the data in CLogDlgVariant.

#include <QDialog>
#include <string>

#include "base/log_text.h"

class CConfigurator;
class CLogView;
class QPushButton;
class QWidget;

struct CLogDlgVariant {
  int templateId;    // the window's resource id
  int widthUnits;    // first size, in dialog units
  int heightUnits;
  const char* clearCaption;
  // RTU: Clear empties the configurator's log as well. DTU: only the
  // display, so the next line brings the whole earlier log back.
  bool clearEmptiesLog;
  // DTU: Close and Escape hide the window. RTU: neither does anything; only
  // the configurator's "<<" / ">>" button hides it.
  bool userCanClose;

  static const CLogDlgVariant kRtu;
  static const CLogDlgVariant kDtu;
};

class CLogDlg : public QDialog, public CLogSink {
  Q_OBJECT

 public:
  static constexpr int kLogEditId = 1029;
  static constexpr int kVerInfoId = 1034;
  static constexpr int kSignalValueId = 1035;
  static constexpr int kClearId = 1033;

  // A top-level window owned by `owner` (the main window), with the
  // template's captions until InitCaptions.
  CLogDlg(const CLogDlgVariant& variant, QWidget* owner);

  // UI thread, once the configurator exists: the buttons act on it from now
  // on, with the captions the configurator gives them.
  void InitCaptions(CConfigurator& configurator);

  // Left edge at `window`'s right edge, top and bottom equal to its own,
  // width unchanged. The main window calls it whenever it moves.
  void PlaceBeside(const QWidget& window);

  // The configurator's log, any thread: forwarded to the view, which posts.
  void OnLogCleared() override;
  void OnLogAppended(const std::string& text) override;

  CLogView& View() { return *view_; }

 public slots:
  void reject() override;

 private:
  void OnVerInfo();
  void OnSignalValue();
  void OnClear();

  const CLogDlgVariant& variant_;
  CConfigurator* configurator_ = nullptr;
  CLogView* const view_;
  QPushButton* const verInfo_;
  QPushButton* const signalValue_;
  QPushButton* const clear_;
};
