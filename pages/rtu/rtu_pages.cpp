/*
 * Builds the RTU program's seven setting pages in one page stack inside the configurator's frame
 * and maps a tree item's text to the page to show. Six pages register their fields with the shared
 * router under their page names as they are made; the MQTT page, made without the router, is bound
 * afterwards through its control set.
 */
#include "pages/rtu/rtu_pages.h"


#include "rtu_configurator/rtu_keys.h"

namespace {

const char kConfig[] = "Config";
const char kChannelPrefix[] = "Chan";

// Key, instance and control id of each MQTT field; every instance is 0 because the page holds one
// set.
const CBindingDef kMqttBindings[] = {
    {kKeyMqttUserName, 0, 1262}, {kKeyMqttPassword, 0, 1251},   {kKeyMqttSubTopic, 0, 1253},
    {kKeyMqttPubTopic, 0, 1255}, {kKeyMqttQos, 0, 1068},        {kKeyMqttClientId, 0, 1257},
    {kKeyMqttDataFormat, 0, 1263}, {kKeyMqttTopicUpTime, 0, 1261},
};

}  // namespace

CRtuPages::CRtuPages(QGroupBox* frame) : QObject(frame) {
  // A field the user never touched and no read filled has no value to send.
  router_.SetUntouchedReadsEmpty(true);
  stack_ = std::make_unique<CPageStack>(frame, QMargins(4, 4, 4, 4));

  basic_ = new CSorrelDevDlg(router_, kBasicPage);
  basic_->setObjectName("CSorrelDevDlg");
  network_ = new CSorrelGprsDlg(router_, kNetworkPage);
  network_->setObjectName("CSorrelGprsDlg");
  dial_ = new CSorrelGprs1Dlg(router_, kDialPage);
  dial_->setObjectName("CSorrelGprs1Dlg");
  com_ = new CSorrelComTransDlg(router_, kComPage);
  com_->setObjectName("CSorrelComTransDlg");
  channels_ = new CSorrelChnDlg(router_, kChannelPage);
  channels_->setObjectName("CSorrelChnDlg");
  modbus_ = new CSorrelModbusDlg(router_, kModbusPage);
  modbus_->setObjectName("CSorrelModbusDlg");
  mqtt_ = new CmqttVedarad(CMqttPageVariant::kRtu);
  mqtt_->setObjectName("CmqttVedarad");
  mqtt_->ControlSet().BindAll(router_, kMqttPage, kMqttBindings, mqtt_);
  const std::pair<QWidget*, const char*> pages[] = {
      {basic_, kBasicPage},       {network_, kNetworkPage}, {dial_, kDialPage}, {com_, kComPage},
      {channels_, "Channel"}, {modbus_, kModbusPage},   {mqtt_, kMqttPage}};
  for (const auto& [page, title] : pages) stack_->Add(page, QString(title) + " page");
}

void CRtuPages::SelectView(const QString& text) {
  QWidget* page = nullptr;
  // The "Channel setting" item itself shows the basic page; only a numbered "ChanNN" item shows
  // the channel page.
  if (text == kBasicPage || text == kChannelPage) page = basic_;
  else if (text == kNetworkPage) page = network_;
  else if (text == kDialPage) page = dial_;
  else if (text == kComPage) page = com_;
  else if (text == kMqttPage) page = mqtt_;
  else if (text == kModbusPage) page = modbus_;
  else if (text.startsWith(kChannelPrefix) && text.size() == 6) {
    bool ok = false;
    // "Chan05" gives "05" and channel 5, shown as 0-based channel 4; a value outside 1..30 or not
    // a number leaves page null, so Show gets nullptr.
    const int channel = text.mid(4).toInt(&ok);
    if (ok && channel >= 1 && channel <= CSorrelChnDlg::kChannelCount) {
      channels_->ShowChannel(channel - 1);
      page = channels_;
    }
  } else if (text != kConfig) {
    return;
  }
  stack_->Show(page);
}
