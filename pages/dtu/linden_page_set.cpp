/*
 * Makes the five DTU pages and binds every catalogue field whose control exists to a CBoundField
 * registered with one router. Each CDtuPageFields call goes straight to that router. Sensor record
 * bindings resolve to the record panels inside the Modbus page and are listed under that page's
 * name. Before a save, the "Mqtt set" page's two server texts are copied onto the network page's
 * matching edits.
 */
#include "pages/dtu/linden_page_set.h"

#include "pages/common/page_layout.h"

namespace {

// The main centre's address and port: network page control, "Mqtt set" page control.
struct CServerPair {
  int networkId;
  int mqttId;
};
const CServerPair kServerPairs[] = {{1042, 1262}, {1043, 1275}};

}  // namespace

CLindenPageSet::CLindenPageSet(QWidget* pageParent) : QObject(pageParent) {
  basic_ = new CLindenDevDlg(pageParent);
  network_ = new CLindenGprsDlg(pageParent);
  sms_ = new CLindenSmsDlg(pageParent);
  modbus_ = new CLindenModbusDlg(pageParent);
  mqtt_ = new CmqttVedarad(CMqttPageVariant::kDtu, pageParent);
  for (QWidget* page : {static_cast<QWidget*>(basic_), static_cast<QWidget*>(network_), static_cast<QWidget*>(sms_),
                        static_cast<QWidget*>(modbus_), static_cast<QWidget*>(mqtt_)})
    page->hide();
  // Bound after the pages set their first contents ("auto", "0", "Vol"):
  // those are what the fields read until a value arrives, not edits.
  BindCatalogue();
}

QWidget* CLindenPageSet::Page(const QString& treeText) const {
  if (treeText == lindenpage::kBasic) return basic_;
  if (treeText == lindenpage::kNetwork) return network_;
  if (treeText == lindenpage::kSms) return sms_;
  if (treeText == lindenpage::kModbus) return modbus_;
  if (treeText == lindenpage::kMqtt) return mqtt_;
  return nullptr;
}

const CControlSet* CLindenPageSet::ControlsOf(const CDtuFieldBinding& binding) const {
  switch (binding.page) {
    case EDtuPage::kBasic: return &basic_->ControlSet();
    case EDtuPage::kNetwork: return &network_->ControlSet();
    case EDtuPage::kSms: return &sms_->ControlSet();
    case EDtuPage::kModbus: return &modbus_->ControlSet();
    case EDtuPage::kMqtt: return &mqtt_->ControlSet();
    case EDtuPage::kSensorRecord:
      // Record numbers start at 1: record 1 is RecordPage(0). A record of 0 or above kRecordCount
      // gives nullptr, and BindCatalogue then skips the binding.
      if (binding.record < 1 || binding.record > CLindenModbusDlg::kRecordCount) return nullptr;
      return &modbus_->RecordPage(binding.record - 1)->ControlSet();
    case EDtuPage::kNone: break;
  }
  return nullptr;
}

QString CLindenPageSet::PageNameOf(EDtuPage page) const {
  switch (page) {
    case EDtuPage::kBasic: return lindenpage::kBasic;
    case EDtuPage::kNetwork: return lindenpage::kNetwork;
    case EDtuPage::kSms: return lindenpage::kSms;
    case EDtuPage::kModbus:
    // Record panels live inside the Modbus page, so their fields are listed under its name.
    case EDtuPage::kSensorRecord: return lindenpage::kModbus;
    case EDtuPage::kMqtt: return lindenpage::kMqtt;
    case EDtuPage::kNone: break;
  }
  // kNone gives an empty name.
  return QString();
}

QWidget* CLindenPageSet::ControlOf(const CDtuFieldBinding& binding) const {
  const CControlSet* controls = ControlsOf(binding);
  return controls ? controls->Control(binding.controlId) : nullptr;
}

void CLindenPageSet::BindCatalogue() {
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    for (const CDtuFieldBinding& binding : CDtuCatalogue::FieldsOf(key)) {
      const CControlSet* controls = ControlsOf(binding);
      // A binding whose page or control is missing gets no field, so that parameter has no control
      // to read or fill.
      if (!controls || !controls->Control(binding.controlId)) continue;
      // Only the form and codes come from the catalogue; no fallback code and no space stripping
      // are set here.
      const CFieldForm form{binding.form, binding.codes};
      // Every field is registered as instance 0. A key listed with several bindings gets one field
      // per control, all under the same (key, 0).
      pagelayout::Bind(router_, PageNameOf(binding.page), key, 0, controls->Control(binding.controlId), form,
                       controls->Caption(binding.controlId), this);
    }
  }
}

std::optional<std::string> CLindenPageSet::ReadPageField(int key, int instance) {
  return router_.ReadPageField(key, instance);
}

void CLindenPageSet::WritePageField(int key, int instance, const std::string& value) {
  router_.WritePageField(key, instance, value);
}

void CLindenPageSet::FillPageFields(const std::vector<CFieldValue>& values) { router_.FillPageFields(values); }

std::vector<std::optional<std::string>> CLindenPageSet::ReadPageFields(const std::vector<CFieldRef>& fields) {
  return router_.ReadPageFields(fields);
}

void CLindenPageSet::AcceptPageFields(const std::vector<CFieldValue>& values) { router_.AcceptPageFields(values); }

void CLindenPageSet::CopyMqttServerFields() {
  for (const CServerPair& pair : kServerPairs) {
    auto* onNetwork = qobject_cast<QLineEdit*>(network_->ControlSet().Control(pair.networkId));
    auto* onMqtt = qobject_cast<QLineEdit*>(mqtt_->ControlSet().Control(pair.mqttId));
    // Only a differing text is written, so equal texts leave the network edit untouched. A written
    // text differs from the network field's last given display, so that field then counts as an
    // edit. A pair whose control is missing or is not a line edit is skipped.
    if (onNetwork && onMqtt && onNetwork->text() != onMqtt->text()) onNetwork->setText(onMqtt->text());
  }
}
