#pragma once
// The five DTU setting pages as the configurator sees them: every parameter
// field, bound by the DTU catalogue's data, behind one CFieldRouter. UI
// thread only; the worker reaches it through CDispatchedDtuPageFields.
//
// The main centre's address and port are one parameter each, shown on the
// network page and on the "Mqtt set" page: a value from the device fills
// both, a read takes the network page's, and "Save" first copies the
// "Mqtt set" page's texts over the network page's, so the "Mqtt set" page's
// texts are the ones written.

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"
#include "pages/common/field_router.h"
#include "pages/common/mqtt_page.h"
#include "pages/dtu/linden_pages.h"

class CLindenPageSet : public QObject, public CDtuPageFields {
  Q_OBJECT

 public:
  // The pages are made as hidden children of `pageParent`.
  explicit CLindenPageSet(QWidget* pageParent);

  CLindenDevDlg& Basic() const { return *basic_; }
  CLindenGprsDlg& Network() const { return *network_; }
  CLindenSmsDlg& Sms() const { return *sms_; }
  CLindenModbusDlg& Modbus() const { return *modbus_; }
  CmqttVedarad& Mqtt() const { return *mqtt_; }
  // The page of a tree item's text; nullptr for any other text.
  QWidget* Page(const QString& treeText) const;
  CFieldRouter& Router() { return router_; }
  // The control that shows a binding of the catalogue; nullptr when none does.
  QWidget* ControlOf(const CDtuFieldBinding& binding) const;

  // CDtuPageFields.
  std::optional<std::string> ReadPageField(int key, int instance) override;
  void WritePageField(int key, int instance, const std::string& value) override;
  void FillPageFields(const std::vector<CFieldValue>& values) override;
  std::vector<std::optional<std::string>> ReadPageFields(const std::vector<CFieldRef>& fields) override;
  void AcceptPageFields(const std::vector<CFieldValue>& values) override;
  void CopyMqttServerFields() override;

 private:
  const CControlSet* ControlsOf(const CDtuFieldBinding& binding) const;
  QString PageNameOf(EDtuPage page) const;
  void BindCatalogue();

  CFieldRouter router_;
  CLindenDevDlg* basic_ = nullptr;
  CLindenGprsDlg* network_ = nullptr;
  CLindenSmsDlg* sms_ = nullptr;
  CLindenModbusDlg* modbus_ = nullptr;
  CmqttVedarad* mqtt_ = nullptr;
};
