/*
 * Builds the log window from a CLogDlgVariant. The constructor lays out the log view above a row
 * of three buttons and sizes the window from dialog units. InitCaptions then hands it the
 * configurator that the buttons act on, and the CLogSink calls pass the log straight to the view.
 * Until InitCaptions runs, the version and signal buttons do nothing and Clear only empties the
 * display. Whether the user can close the window, and whether Clear empties the configurator's
 * log, come from the variant alone.
 */
#include "terminal/page/log_dlg.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QPushButton>
#include <algorithm>

#include "configurator/configurator.h"
#include "terminal/page/log_view.h"

// The fields are template id, width and height in dialog units, Clear caption, clearEmptiesLog and
// userCanClose: RTU empties the log itself but cannot be closed by the user, and DTU is the
// reverse.
const CLogDlgVariant CLogDlgVariant::kRtu{156, 245, 326, "Clear", true, false};
const CLogDlgVariant CLogDlgVariant::kDtu{140, 263, 365, "Clear Output", false, true};

namespace {

QPushButton* MakeButton(int id, const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  // The id is kept as objectName in decimal, the same form the window and the log view use.
  button->setObjectName(QString::number(id));
  // Return in this window must not fire the first button by surprise.
  button->setAutoDefault(false);
  return button;
}

Qt::WindowFlags WindowFlagsFor(const CLogDlgVariant& variant) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint;
  // Without the close button hint the title bar shows no close button; Escape is handled
  // separately in reject.
  if (variant.userCanClose) flags |= Qt::WindowCloseButtonHint;
  return flags;
}

}  // namespace

CLogDlg::CLogDlg(const CLogDlgVariant& variant, QWidget* owner)
    : QDialog(owner, WindowFlagsFor(variant)),
      variant_(variant),
      view_(new CLogView(this)),
      verInfo_(MakeButton(kVerInfoId, "设备版本", this)),
      signalValue_(MakeButton(kSignalValueId, "设备信号", this)),
      clear_(MakeButton(kClearId, "清除日志", this)) {
  setObjectName(QString::number(variant.templateId));
  // Non-modal, so the main window stays usable while the log is shown.
  setModal(false);
  view_->setObjectName(QString::number(kLogEditId));
  view_->setAccessibleName(QStringLiteral("Log"));
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(verInfo_);
  buttons->addWidget(signalValue_);
  buttons->addWidget(clear_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);

  // Dialog units: a quarter of the average character width across, an
  // eighth of the character height down.
  const QFontMetrics metrics(font());
  // For example, kRtu's 245 width units with an average character width of 8 pixels give 245 * 8 /
  // 4 = 490 pixels.
  resize(variant.widthUnits * metrics.averageCharWidth() / 4, variant.heightUnits * metrics.height() / 8);

  connect(verInfo_, &QPushButton::clicked, this, &CLogDlg::OnVerInfo);
  connect(signalValue_, &QPushButton::clicked, this, &CLogDlg::OnSignalValue);
  connect(clear_, &QPushButton::clicked, this, &CLogDlg::OnClear);
}

void CLogDlg::InitCaptions(CConfigurator& configurator) {
  configurator_ = &configurator;
  verInfo_->setText(QStringLiteral("Ver Info"));
  signalValue_->setText(QStringLiteral("Signal Value"));
  clear_->setText(QString::fromUtf8(variant_.clearCaption));
}

void CLogDlg::PlaceBeside(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  // The frame adds the title bar and borders to the height, so the outer frames line up: an outer
  // height of 600 with a 30-pixel frame leaves 570 for this window's client area, clamped at zero.
  const int frameHeight = frameGeometry().height() - height();
  move(outer.x() + outer.width(), outer.y());
  resize(width(), std::max(0, outer.height() - frameHeight));
}

void CLogDlg::OnLogCleared() { view_->OnLogCleared(); }

void CLogDlg::OnLogAppended(const std::string& text) { view_->OnLogAppended(text); }

// Escape and the close request both arrive here; when the variant forbids closing they are
// swallowed and the window stays shown.
void CLogDlg::reject() {
  if (variant_.userCanClose) QDialog::reject();
}

void CLogDlg::OnVerInfo() {
  // Before InitCaptions, configurator_ is null and the click is ignored.
  if (configurator_) configurator_->RequestAction(kActionVersion);
}

void CLogDlg::OnSignalValue() {
  if (configurator_) configurator_->RequestAction(kActionSignal);
}

void CLogDlg::OnClear() {
  if (variant_.clearEmptiesLog && configurator_) {
    // The view empties itself when the cleared log reaches it.
    configurator_->Exchange().ClearLog();
  } else {
    // Only the display empties here; the view keeps the old text and shows it again with the next
    // line.
    view_->ClearDisplay();
  }
}
