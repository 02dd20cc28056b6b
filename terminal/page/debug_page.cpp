#include "terminal/page/debug_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "terminal/page/terminal_view.h"
#include "ui/file_dialogs.h"
#include "ui/qt_ui_queue.h"

const CDebugPageProgram CDebugPageProgram::kRtu{CTerminalTexts::kRtu, 1164, 1165, 1166, 1167};
const CDebugPageProgram CDebugPageProgram::kDtu{CTerminalTexts::kDtu, 1193, 1194, 0, 1195};

namespace {

// Texts both programs share (set by code over the Chinese template captions,
// except the "ms/次" label, which the DTU program leaves as it is).
constexpr const char* kReceivingArea = "Receiving Area";
constexpr const char* kSave = "Save";
constexpr const char* kClear = "Clear";
constexpr const char* kSendingArea = "Sending Area";
constexpr const char* kAutoSend = "Auto Send:";
constexpr const char* kMsTemplate = "ms/\xE6\xAC\xA1";  // ms/次
constexpr const char* kSend = "Send";
constexpr const char* kSendingString = "Sending String:";
// The toolkit's standard prompt for a box that must hold an unsigned whole number.
constexpr const char* kNotAWholeNumber = "\xE8\xAF\xB7\xE8\xBE\x93\xE5\x85\xA5\xE4\xB8\x80\xE4\xB8\xAA"
                                         "\xE6\x95\xB4\xE6\x95\xB0\xE3\x80\x82";  // 请输入一个整数。
// The save dialog: default name "log.txt", text files first.
constexpr const char* kSaveFilter =
    "\xE6\x96\x87\xE6\x9C\xAC\xE6\x96\x87\xE4\xBB\xB6(*.txt);;"  // 文本文件(*.txt)
    "Word\xE6\x96\x87\xE4\xBB\xB6(*.doc);;"                      // Word文件(*.doc)
    "\xE6\x89\x80\xE6\x9C\x89\xE6\x96\x87\xE4\xBB\xB6(*.*)";     // 所有文件(*.*)

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

QString Id(int id) { return QString::number(id); }

// An unsigned 32-bit whole number, blanks around it allowed, as the period
// box takes it.
std::optional<uint32_t> ParsePeriod(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar c : trimmed) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qulonglong value = trimmed.toULongLong(&ok);
  if (!ok || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

CDebug::CDebug(const CDebugPageProgram& program, CPrompts& prompts, CFileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), program_(program), texts_(program.texts), prompts_(prompts), dialogs_(dialogs) {
  BuildControls();
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setInterval(kRepaintPeriodMs);
  connect(repaintTimer_, &QTimer::timeout, this, &CDebug::OnRepaintTick);
}

CDebug::~CDebug() = default;

void CDebug::BuildControls() {
  view_ = new CTerminalView(this);
  view_->setObjectName(Id(kReceiveAreaId));
  view_->setAccessibleName(QStringLiteral("Receive area"));

  receivingGroup_ = new QGroupBox(Text(kReceivingArea), this);
  receivingGroup_->setObjectName(Id(program_.receivingGroupId));
  receiveToggle_ = new QPushButton(Text(CTerminalTexts::kInitialReceiveCaption), receivingGroup_);
  receiveToggle_->setObjectName(Id(kReceiveToggleId));
  receiveToggle_->setDefault(true);
  save_ = new QPushButton(Text(kSave), receivingGroup_);
  save_->setObjectName(Id(kSaveId));
  clear_ = new QPushButton(Text(kClear), receivingGroup_);
  clear_->setObjectName(Id(kClearId));
  hexDisplay_ = new QCheckBox(Text(texts_.hexFormat), receivingGroup_);
  hexDisplay_->setObjectName(Id(kHexDisplayId));
  auto* receivingRow = new QHBoxLayout(receivingGroup_);
  receivingRow->addWidget(receiveToggle_);
  receivingRow->addStretch(1);
  receivingRow->addWidget(save_);
  receivingRow->addStretch(1);
  receivingRow->addWidget(clear_);
  receivingRow->addStretch(1);
  receivingRow->addWidget(hexDisplay_);

  sendingGroup_ = new QGroupBox(Text(kSendingArea), this);
  sendingGroup_->setObjectName(Id(program_.sendingGroupId));
  autoSend_ = new QCheckBox(Text(kAutoSend), sendingGroup_);
  autoSend_->setObjectName(Id(kAutoSendId));
  periodEdit_ = new QLineEdit(QString::number(period_), sendingGroup_);
  periodEdit_->setObjectName(Id(kPeriodId));
  periodEdit_->setAccessibleName(QStringLiteral("Auto send period in milliseconds"));
  periodEdit_->setMaximumWidth(90);
  msLabel_ = new QLabel(Text(texts_.msLabel ? texts_.msLabel : kMsTemplate), sendingGroup_);
  if (program_.msLabelId != 0) msLabel_->setObjectName(Id(program_.msLabelId));
  msLabel_->setBuddy(periodEdit_);
  send_ = new QPushButton(Text(kSend), sendingGroup_);
  send_->setObjectName(Id(kSendId));
  sentCounter_ = new QLineEdit(QStringLiteral("S:0"), sendingGroup_);
  sentCounter_->setObjectName(Id(kSentCounterId));
  sentCounter_->setReadOnly(true);
  sentCounter_->setAccessibleName(QStringLiteral("Bytes sent"));
  sentCounter_->setMaximumWidth(90);
  receiveCounter_ = new QLineEdit(QStringLiteral("R:0"), sendingGroup_);
  receiveCounter_->setObjectName(Id(kReceiveCounterId));
  receiveCounter_->setReadOnly(true);
  receiveCounter_->setAccessibleName(QStringLiteral("Bytes received"));
  receiveCounter_->setMaximumWidth(90);
  hexSend_ = new QCheckBox(Text(texts_.hexFormat), sendingGroup_);
  hexSend_->setObjectName(Id(kHexSendId));
  newline_ = new QCheckBox(Text(texts_.attachNewline), sendingGroup_);
  newline_->setObjectName(Id(kNewlineId));
  sendStringLabel_ = new QLabel(Text(kSendingString), sendingGroup_);
  sendStringLabel_->setObjectName(Id(program_.sendingStringLabelId));
  sendString_ = new QLineEdit(sendingGroup_);
  sendString_->setObjectName(Id(kSendStringId));
  sendStringLabel_->setBuddy(sendString_);

  auto* sending = new QVBoxLayout(sendingGroup_);
  auto* timedRow = new QHBoxLayout;
  timedRow->addWidget(autoSend_);
  timedRow->addWidget(periodEdit_);
  timedRow->addWidget(msLabel_);
  timedRow->addSpacing(20);
  timedRow->addWidget(send_);
  timedRow->addStretch(1);
  timedRow->addWidget(sentCounter_);
  timedRow->addWidget(receiveCounter_);
  auto* formRow = new QHBoxLayout;
  formRow->addWidget(hexSend_);
  formRow->addWidget(newline_);
  formRow->addStretch(1);
  auto* stringRow = new QHBoxLayout;
  stringRow->addWidget(sendStringLabel_);
  stringRow->addWidget(sendString_, 1);
  sending->addLayout(timedRow);
  sending->addLayout(formRow);
  sending->addLayout(stringRow);

  auto* page = new QVBoxLayout(this);
  page->addWidget(view_, 1);
  page->addWidget(receivingGroup_);
  page->addWidget(sendingGroup_);

  connect(receiveToggle_, &QPushButton::clicked, this, &CDebug::OnReceiveToggle);
  connect(save_, &QPushButton::clicked, this, &CDebug::OnSave);
  connect(clear_, &QPushButton::clicked, this, &CDebug::OnClear);
  connect(hexDisplay_, &QCheckBox::toggled, this, &CDebug::OnHexDisplay);
  connect(autoSend_, &QCheckBox::toggled, this, &CDebug::OnAutoSend);
  connect(periodEdit_, &QLineEdit::textEdited, this, &CDebug::OnPeriodEdited);
  connect(periodEdit_, &QLineEdit::editingFinished, this, &CDebug::OnPeriodFinished);
  connect(send_, &QPushButton::clicked, this, &CDebug::OnSend);
  connect(hexSend_, &QCheckBox::toggled, this, &CDebug::OnHexSend);
  connect(newline_, &QCheckBox::toggled, this, &CDebug::OnNewline);
  // User edits only: a refill on a change of the send mode is not new input.
  connect(sendString_, &QLineEdit::textEdited, this, &CDebug::OnSendStringEdited);
}

void CDebug::Initialise(CDebugTerminal& terminal) {
  terminal_ = &terminal;
  mark_ = CDisplayMark{};
  receivingShown_ = false;
  receiveToggle_->setText(Text(CTerminalTexts::kInitialReceiveCaption));
  sentCounter_->setText(QStringLiteral("S:%1").arg(terminal.SentCounter()));
  fill_ = fillShown_ = 0;
  receiveCounter_->setText(QStringLiteral("R:0"));
  // The core starts as the controls do: text mode, no newline, empty string.
  newline_->setEnabled(terminal.IsNewlineEnabled());
  ShowUpdate();
}

void CDebug::Detach() {
  terminal_ = nullptr;
  repaintTimer_->stop();
}

// ---------------------------------------------------------------------------
// Receiving.

void CDebug::NotifyBytesReceived() {
  // Once set, the flag stays set until the UI thread finds nothing new, so a
  // flood of reads costs one posted call, not one per read.
  if (updatePending_.exchange(true)) return;
  PostToUi(this, [this] { OnBytesPosted(); });
}

void CDebug::OnBytesPosted() {
  if (terminal_ == nullptr || repaintTimer_->isActive()) return;  // detached, or the next tick looks
  // The first bytes after a pause show at once; later ones at the timer's pace.
  ShowUpdate();
  repaintTimer_->start();
}

void CDebug::OnRepaintTick() {
  if (ShowUpdate()) return;
  ShowReceiveCounter();  // exact whenever the flow pauses
  // Nothing new since the last tick: let the receive loop post again. Bytes
  // that came just before the flag was cleared are looked for once more; any
  // later ones find the flag clear and post.
  updatePending_.store(false);
  if (ShowUpdate()) {
    updatePending_.store(true);
    return;
  }
  repaintTimer_->stop();
}

bool CDebug::ShowUpdate() {
  if (terminal_ == nullptr) return false;
  CDisplayUpdate update = terminal_->Receive().TakeDisplayUpdate(mark_);
  mark_ = update.mark;
  if (update.change == EDisplayChange::kNone) return false;
  fill_ = update.fill;
  // A counter that changes 30 times a second is read by nobody, and each
  // change repaints its box and the group around it.
  if (update.change == EDisplayChange::kRedraw || !counterShown_.isValid() ||
      counterShown_.elapsed() >= kCounterPeriodMs)
    ShowReceiveCounter();
  if (update.change == EDisplayChange::kAppend) {
    view_->AppendBytes(update.bytes);
  } else {
    view_->SetBytes(update.bytes);
  }
  return true;
}

void CDebug::ShowReceiveCounter() {
  counterShown_.start();
  if (fill_ == fillShown_) return;
  fillShown_ = fill_;
  receiveCounter_->setText(QStringLiteral("R:%1").arg(fill_));
}

void CDebug::OnReceiveToggle() {
  if (terminal_ == nullptr) return;
  if (receivingShown_ && !terminal_->Receive().IsReceiving()) {
    // The port closed and the session stopped receiving before the main
    // window told the page: the click only catches up.
    ShowReceiving(false);
    return;
  }
  switch (terminal_->ToggleReceive()) {
    case CDebugTerminal::EReceiveToggle::kStarted:
      ShowReceiving(true);
      break;
    case CDebugTerminal::EReceiveToggle::kStopped:
      ShowReceiving(false);
      ShowUpdate();
      break;
    case CDebugTerminal::EReceiveToggle::kPortClosed:
      ShowMessage(texts_.portClosed);
      break;
  }
}

void CDebug::ShowReceiving(bool receiving) {
  receivingShown_ = receiving;
  receiveToggle_->setText(Text(receiving ? texts_.stopReceive : texts_.startReceive));
  emit navigationLocked(receiving);
}

void CDebug::OnSessionPortClosed() {
  if (receivingShown_) ShowReceiving(false);
  ShowUpdate();
}

void CDebug::OnSave() {
  if (terminal_ == nullptr) return;
  const CFileDialogRequest request{"Save As", kSaveFilter, "log", "txt"};
  const std::string path = dialogs_.AskSavePath(this, request);
  if (path.empty()) return;
  std::string error;
  if (!terminal_->Receive().Save(path, error)) ShowMessage("Unable to create the file " + path + ": " + error);
}

void CDebug::OnClear() {
  if (terminal_ == nullptr) return;
  terminal_->Clear();
  sentCounter_->setText(QStringLiteral("S:0"));
  fill_ = 0;
  ShowReceiveCounter();
  ShowUpdate();
}

void CDebug::OnHexDisplay(bool hex) {
  // The view keeps the bytes it shows, so a new form needs no copy of the
  // buffer: it lays the same bytes out again.
  view_->SetForm(hex ? EDisplayForm::kHex : EDisplayForm::kText);
  ShowUpdate();
}

// ---------------------------------------------------------------------------
// Sending.

void CDebug::OnSendStringEdited(const QString& text) {
  if (terminal_ == nullptr) return;
  const EHexParseResult result = terminal_->EditSendString(text.toStdString());
  if (const char* message = texts_.ParseMessage(result)) ShowMessage(message);
}

void CDebug::OnHexSend(bool hex) {
  if (terminal_ == nullptr) return;
  const std::string shown = terminal_->SetHexSendMode(hex);
  sendString_->setText(QString::fromStdString(shown));
  newline_->setEnabled(terminal_->IsNewlineEnabled());
}

void CDebug::OnNewline(bool on) {
  if (terminal_ != nullptr) terminal_->SetNewline(on);
}

void CDebug::OnSend() {
  // A closed port is reported by the sender (OnPortClosed).
  if (terminal_ != nullptr) terminal_->Send();
}

void CDebug::OnAutoSend(bool checked) {
  if (terminal_ == nullptr) return;
  if (checked) {
    if (const std::optional<uint32_t> period = ParsePeriod(periodEdit_->text())) {
      period_ = *period;
    } else {
      OnPeriodFinished();
    }
  }
  terminal_->SetAutoSend(checked, period_);
}

void CDebug::OnPeriodEdited(const QString& text) {
  const std::optional<uint32_t> period = ParsePeriod(text);
  if (!period) return;  // told when the user leaves the box
  period_ = *period;
  if (terminal_ != nullptr && autoSend_->isChecked()) terminal_->ChangePeriod(period_);
}

void CDebug::OnPeriodFinished() {
  if (ParsePeriod(periodEdit_->text())) return;
  // The period in force stays; the box shows it again before the message
  // takes the focus (which finishes the edit once more).
  periodEdit_->setText(QString::number(period_));
  ShowMessage(kNotAWholeNumber);
}

void CDebug::OnSentCounterChanged(int32_t sent) {
  PostToUi(this, [this, sent] { sentCounter_->setText(QStringLiteral("S:%1").arg(sent)); });
}

void CDebug::OnPortClosed() {
  PostToUi(this, [this] { ShowPortClosedMessage(); });
}

void CDebug::ShowPortClosedMessage() {
  ShowMessage(texts_.portClosed);
  // Timed sends pause while the message is open and go on after it.
  if (terminal_ != nullptr) terminal_->AcknowledgePortClosed();
}

void CDebug::ShowMessage(const std::string& text) { prompts_.ShowMessage(text, texts_.tipsCaption); }
