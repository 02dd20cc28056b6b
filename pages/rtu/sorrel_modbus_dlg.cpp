/*
 * Builds the Modbus page: an editable chooser above a frame holding kRecordCount sensor panels,
 * each bound to instance `record` of the eleven consecutive keys starting at kKeySensorDevAddr.
 * Only the panel whose object name equals the chooser's current text is visible, and panel 0
 * starts shown.
 */
#include "pages/rtu/sorrel_modbus_dlg.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/common/page_layout.h"
#include "rtu_configurator/rtu_keys.h"

namespace {

const char kSensorName[] = "sensor";
const char kChooserCaption[] = "\xE9\x87\x87\xE9\x9B\x86\xE5\x99\xA8\xEF\xBC\x9A";  // "采集器："

// The RTU panel's controls in the order of the eleven sensor keys 44..54.
const int kControlOfKey[] = {1271, 1050, 1054, 1047, 1066, 1052, 1272, 1067, 1049, 1048, 1068};

}  // namespace

CSorrelModbusDlg::CSorrelModbusDlg(CFieldRouter& router, const QString& pageName, QWidget* parent) : QWidget(parent) {
  chooser_ = new QComboBox(this);
  chooser_->setObjectName("sensorChooser");
  chooser_->setEditable(true);
  // Typed text is never added as a new item.
  chooser_->setInsertPolicy(QComboBox::NoInsert);
  // Item n reads "sensor" followed by n, the same text panel n gets as its object name;
  // OnSensorChosen relies on this match.
  for (int n = 0; n < kRecordCount; ++n) chooser_->addItem(QString("%1%2").arg(kSensorName).arg(n));
  chooser_->setCurrentIndex(0);
  frame_ = new QGroupBox(this);
  frame_->setObjectName("1270");
  frame_->setAccessibleName("Sensor record");
  auto* frameLayout = new QVBoxLayout(frame_);

  auto* rows = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(pagelayout::MakeCaption(this, kChooserCaption, chooser_));
  top->addWidget(chooser_);
  top->addStretch(1);
  rows->addLayout(top);
  rows->addWidget(frame_);
  rows->addStretch(1);

  for (int record = 0; record < kRecordCount; ++record) {
    auto* panel = new CModbusSensor(CSensorPanelVariant::kRtu, frame_);
    panel->setObjectName(QString("%1%2").arg(kSensorName).arg(record));
    for (int i = 0; i < static_cast<int>(std::size(kControlOfKey)); ++i)
      panel->ControlSet().Bind(router, pageName, kKeySensorDevAddr + i, record, kControlOfKey[i], panel);
    frameLayout->addWidget(panel);
    panel->setVisible(record == 0);
    panels_.push_back(panel);
  }
  // Only a change of index triggers the switch; text typed without changing the index leaves the
  // shown panel as it is.
  connect(chooser_, &QComboBox::currentIndexChanged, this, [this] { OnSensorChosen(); });
}

void CSorrelModbusDlg::OnSensorChosen() {
  const QString chosen = chooser_->currentText();
  // Visibility follows the name match, so a text that matches no panel hides every panel.
  for (CModbusSensor* panel : panels_) panel->setVisible(panel->objectName() == chosen);
}
