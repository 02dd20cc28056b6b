#include "download/page/download_page.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/log_text.h"
#include "download/download_engine.h"
#include "download/download_frame.h"
#include "ui/file_dialogs.h"
#include "ui/qt_ui_queue.h"

const CDownloadPageVariant CDownloadPageVariant::kRtu{"CRTUDownDlg", 1163};
const CDownloadPageVariant CDownloadPageVariant::kDtu{"CDTUDownDlg", 1197};

namespace {

// Lines are collected this long and appended at once, so a burst of block
// lines costs one repaint.
constexpr int kLogFlushMs = 50;
// The rate and the time left change at most this often.
constexpr int kRateRefreshMs = 250;
// The log empties itself at kLogResetSize characters and every line carries
// the 27-character time prefix, so the view never holds more lines than
// this; the bound only guards against a log that stops resetting.
constexpr int kMaxLogLines = static_cast<int>(CLogText::kLogResetSize / 27) + 1;

QString ObjectName(int id) { return QString::number(id); }

}  // namespace

CDownloadPage::CDownloadPage(const CDownloadPageVariant& variant, CFileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), variant_(variant), dialogs_(dialogs) {
  setObjectName(QString::fromLatin1(variant.pageClass));
  BuildControls();

  logFlush_.setSingleShot(true);
  logFlush_.setInterval(kLogFlushMs);
  connect(&logFlush_, &QTimer::timeout, this, &CDownloadPage::FlushLog);
  rateRefresh_.setInterval(kRateRefreshMs);
  connect(&rateRefresh_, &QTimer::timeout, this, &CDownloadPage::ShowRate);
  clock_.start();

  AttachEngine(nullptr);
  ApplyLook(false);
}

CDownloadPage::~CDownloadPage() = default;

void CDownloadPage::BuildControls() {
  programTypeBox_ = new QComboBox(this);
  programTypeBox_->setObjectName(ObjectName(kProgramTypeBoxId));
  programTypeBox_->setEditable(true);
  // A typed text ("BOOT") is the program type as it stands, not a new entry.
  programTypeBox_->setInsertPolicy(QComboBox::NoInsert);
  programTypeBox_->addItem(QStringLiteral("APP"));
  programTypeBox_->setCurrentIndex(0);

  programTypeLabel_ = new QLabel(QStringLiteral("Program Type:"), this);
  programTypeLabel_->setObjectName(ObjectName(variant_.programTypeLabelId));
  programTypeLabel_->setBuddy(programTypeBox_);

  loadButton_ = new QPushButton(QStringLiteral("Load"), this);
  loadButton_->setObjectName(ObjectName(kLoadButtonId));
  pathBox_ = new QLineEdit(this);
  pathBox_->setObjectName(ObjectName(kPathBoxId));
  pathBox_->setAccessibleName(QStringLiteral("Firmware file path"));

  downloadButton_ = new QPushButton(QStringLiteral("Download"), this);
  downloadButton_->setObjectName(ObjectName(kDownloadButtonId));
  clearButton_ = new QPushButton(QStringLiteral("Clear"), this);
  clearButton_->setObjectName(ObjectName(kClearButtonId));

  logView_ = new QPlainTextEdit(this);
  logView_->setObjectName(ObjectName(kLogViewId));
  logView_->setAccessibleName(QStringLiteral("Download log"));
  logView_->setReadOnly(true);
  logView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logView_->setMaximumBlockCount(kMaxLogLines);

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(ObjectName(kProgressBarId));
  progressBar_->setAccessibleName(QStringLiteral("Download progress"));
  progressBar_->setRange(0, 0);
  progressBar_->setValue(0);
  rateLabel_ = new QLabel(this);
  rateLabel_->setObjectName(QStringLiteral("transferRate"));
  rateLabel_->setAccessibleName(QStringLiteral("Transfer rate"));
  timeLeftLabel_ = new QLabel(this);
  timeLeftLabel_->setObjectName(QStringLiteral("timeLeft"));
  timeLeftLabel_->setAccessibleName(QStringLiteral("Time left"));
  // Hidden between downloads without the log box changing its size.
  for (QWidget* w : {static_cast<QWidget*>(progressBar_), static_cast<QWidget*>(rateLabel_),
                     static_cast<QWidget*>(timeLeftLabel_)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }

  // Left: program type, file, buttons, in the order the user needs them.
  auto* typeRow = new QFormLayout;
  typeRow->addRow(programTypeLabel_, programTypeBox_);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(loadButton_);
  fileRow->addWidget(pathBox_, 1);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(downloadButton_);
  buttonRow->addWidget(clearButton_);
  auto* left = new QVBoxLayout;
  left->addStretch(2);
  left->addLayout(typeRow);
  left->addSpacing(16);
  left->addLayout(fileRow);
  left->addSpacing(16);
  left->addLayout(buttonRow);
  left->addStretch(3);

  // Right: the log, the progress bar under it.
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progressBar_, 1);
  progressRow->addWidget(rateLabel_);
  progressRow->addWidget(timeLeftLabel_);
  auto* right = new QVBoxLayout;
  right->addWidget(logView_, 1);
  right->addLayout(progressRow);

  auto* grid = new QGridLayout(this);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 2);

  connect(loadButton_, &QPushButton::clicked, this, &CDownloadPage::OnLoadClicked);
  connect(downloadButton_, &QPushButton::clicked, this, &CDownloadPage::OnDownloadClicked);
  connect(clearButton_, &QPushButton::clicked, this, &CDownloadPage::OnClearClicked);
}

void CDownloadPage::AttachEngine(CDownloadEngine* engine) {
  engine_ = engine;
  downloadButton_->setEnabled(engine_ != nullptr);
  clearButton_->setEnabled(engine_ != nullptr);
}

// ---------------------------------------------------------------------------
// Buttons (UI thread).

void CDownloadPage::OnLoadClicked() {
  CFileDialogRequest request;
  request.title = "Open";
  request.filter = "*.bin";
  request.defaultSuffix = "bin";
  const std::string path = dialogs_.AskOpenPath(this, request);
  if (!path.empty()) pathBox_->setText(QString::fromStdString(path));
}

void CDownloadPage::OnDownloadClicked() {
  if (engine_ == nullptr) return;
  // A start blocks here in the restart prompt until the loader greets or the
  // user presses OK; the look changes arrive through the view meanwhile.
  engine_->PressDownloadButton(QFile::encodeName(pathBox_->text()).toStdString(),
                               programTypeBox_->currentText().toStdString());
}

void CDownloadPage::OnClearClicked() {
  if (engine_ != nullptr) engine_->ClearLog();
}

// ---------------------------------------------------------------------------
// The engine's calls: posted even on the UI thread, so they keep their order.

void CDownloadPage::OnLogCleared() {
  PostToUi(this, [this] {
    pendingLines_.clear();
    logFlush_.stop();
    logView_->clear();
  });
}

void CDownloadPage::OnLogAppended(const std::string& text) {
  PostToUi(this, [this, text] {
    QString line = QString::fromStdString(text);
    line.remove(QLatin1Char('\r'));
    if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
    pendingLines_.append(line);
    if (!logFlush_.isActive()) logFlush_.start();
  });
}

void CDownloadPage::SetProgressRange(int blocks) {
  PostToUi(this, [this, blocks] {
    progressBar_->setRange(0, blocks);
    progressBar_->setValue(0);
    rate_.Reset();
    ShowRate();
  });
}

void CDownloadPage::SetProgressPosition(int position) {
  PostToUi(this, [this, position] { ApplyPosition(position); });
}

void CDownloadPage::ShowDownloadingLook(bool downloading) {
  PostToUi(this, [this, downloading] { ApplyLook(downloading); });
}

// ---------------------------------------------------------------------------
// UI thread.

void CDownloadPage::ApplyLook(bool downloading) {
  downloadButton_->setText(downloading ? QStringLiteral("Cancel") : QStringLiteral("Download"));
  programTypeBox_->setEnabled(!downloading);
  loadButton_->setEnabled(!downloading);
  pathBox_->setEnabled(!downloading);
  progressBar_->setVisible(downloading);
  rateLabel_->setVisible(downloading);
  timeLeftLabel_->setVisible(downloading);
  rate_.Reset();
  ShowRate();
  if (downloading) {
    rateRefresh_.start();
  } else {
    rateRefresh_.stop();
  }
  if (downloading != downloadingLook_) {
    downloadingLook_ = downloading;
    emit navigationLocked(downloading);
  }
}

void CDownloadPage::ApplyPosition(int position) {
  progressBar_->setValue(position);
  // The stop step's 0 is no progress; a position that goes back otherwise
  // means the image is being sent again, which the meter starts afresh on.
  if (position > 0) rate_.AddPosition(clock_.elapsed(), position);
}

void CDownloadPage::ShowRate() {
  const int64_t now = clock_.elapsed();
  const std::optional<double> blocksPerSecond = rate_.BlocksPerSecond(now);
  const std::optional<int64_t> left = rate_.MillisecondsLeft(now, progressBar_->maximum());
  rateLabel_->setText(blocksPerSecond ? QString::fromStdString(FormatRate(*blocksPerSecond * kBlockSize))
                                      : QString());
  timeLeftLabel_->setText(left ? QString::fromStdString(FormatTimeLeft(*left)) : QString());
}

void CDownloadPage::FlushLog() {
  if (pendingLines_.isEmpty()) return;
  QScrollBar* bar = logView_->verticalScrollBar();
  // Follow the newest line unless the user scrolled up to read.
  const bool atEnd = bar->value() == bar->maximum();
  logView_->appendPlainText(pendingLines_.join(QLatin1Char('\n')));
  pendingLines_.clear();
  if (atEnd) bar->setValue(bar->maximum());
}
