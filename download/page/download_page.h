#pragma once
// The "Download Tool" page of both programs: program type, firmware file,
// Download/Cancel and Clear, the download log and a progress bar with the
// transfer rate and the time left. The download engine does the work; the
// page is its view (CDownloadView) and hands it the button presses.
//
// The session owns the engine and takes this page as its view by reference,
// so the page comes first and the engine is attached once the session
// exists:
//
//   auto* page = new CRTUDownDlg(fileDialogs, pageFrame);
//   session = std::make_unique<CDeviceSession>(..., CSessionSeams{..., *page, prompts, ...});
//   page->AttachEngine(&session->Download());
//   connect(page, &CDownloadPage::navigationLocked, tree, &QWidget::setDisabled);
//
// The page must outlive the engine (the session): the engine calls its view
// until it is destroyed. Every view call, from whatever thread, is posted to
// the page's thread and dropped if the page is gone by then.

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <string>

#include "download/download_view.h"
#include "download/page/transfer_rate.h"

class CDownloadEngine;
class CFileDialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// What differs between the RTU and the DTU page; the engine's variant
// brings the rest (banner, frames, time-outs).
struct CDownloadPageVariant {
  const char* pageClass;   // the page's class name, as the program knows it
  int programTypeLabelId;  // resource id of the "Program Type:" label

  static const CDownloadPageVariant kRtu;
  static const CDownloadPageVariant kDtu;
};

class CDownloadPage : public QWidget, public CDownloadView {
  Q_OBJECT

 public:
  // Resource ids of the controls; the label's id is in the variant.
  static constexpr int kProgramTypeBoxId = 1012;
  static constexpr int kPathBoxId = 1013;
  static constexpr int kLoadButtonId = 1014;
  static constexpr int kDownloadButtonId = 1015;
  static constexpr int kProgressBarId = 1016;
  static constexpr int kLogViewId = 1017;
  static constexpr int kClearButtonId = 1018;

  // The page starts idle, with Download and Clear disabled until an engine
  // is attached. The dialogs must outlive the page.
  CDownloadPage(const CDownloadPageVariant& variant, CFileDialogs& dialogs, QWidget* parent = nullptr);
  ~CDownloadPage() override;

  // UI thread. The engine whose view this page is; null detaches (before
  // the engine goes, if the page lives on).
  void AttachEngine(CDownloadEngine* engine);
  const CDownloadPageVariant& Variant() const { return variant_; }

  // CDownloadView and CLogSink: any thread, never block, post only.
  void OnLogCleared() override;
  void OnLogAppended(const std::string& text) override;
  void SetProgressRange(int blocks) override;
  void SetProgressPosition(int position) override;
  void ShowDownloadingLook(bool downloading) override;

 signals:
  // True while a download owns the port: the main window disables its
  // navigation tree, so the user cannot leave the page meanwhile.
  void navigationLocked(bool locked);

 private:
  void BuildControls();
  void OnLoadClicked();
  void OnDownloadClicked();
  void OnClearClicked();
  void ApplyLook(bool downloading);
  void ApplyPosition(int position);
  void FlushLog();
  void ShowRate();

  const CDownloadPageVariant& variant_;
  CFileDialogs& dialogs_;
  CDownloadEngine* engine_ = nullptr;

  QLabel* programTypeLabel_ = nullptr;
  QComboBox* programTypeBox_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QLineEdit* pathBox_ = nullptr;
  QPushButton* downloadButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* rateLabel_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  QPlainTextEdit* logView_ = nullptr;

  // UI thread only: lines waiting for the next log flush, the look shown.
  QStringList pendingLines_;
  QTimer logFlush_;
  bool downloadingLook_ = false;

  // UI thread only: the rate from the positions as they arrived.
  CTransferRate rate_;
  QElapsedTimer clock_;
  QTimer rateRefresh_;
};

// The page by the names the two programs give it.
class CRTUDownDlg : public CDownloadPage {
  Q_OBJECT

 public:
  explicit CRTUDownDlg(CFileDialogs& dialogs, QWidget* parent = nullptr)
      : CDownloadPage(CDownloadPageVariant::kRtu, dialogs, parent) {}
};

class CDTUDownDlg : public CDownloadPage {
  Q_OBJECT

 public:
  explicit CDTUDownDlg(CFileDialogs& dialogs, QWidget* parent = nullptr)
      : CDownloadPage(CDownloadPageVariant::kDtu, dialogs, parent) {}
};
