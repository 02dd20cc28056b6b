#pragma once
// The RTU program's seven setting pages in the configurator's frame, one
// visible at a time, and their fields as the configurator reads and writes
// them (UI thread; the worker goes through a dispatch). Each page is named
// after the tree item that shows it, which also carries its unsaved mark.

#include <QGroupBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "pages/common/field_router.h"
#include "pages/common/mqtt_page.h"
#include "pages/common/page_stack.h"
#include "pages/rtu/sorrel_chn_dlg.h"
#include "pages/rtu/sorrel_com_trans_dlg.h"
#include "pages/rtu/sorrel_dev_dlg.h"
#include "pages/rtu/sorrel_gprs1_dlg.h"
#include "pages/rtu/sorrel_gprs_dlg.h"
#include "pages/rtu/sorrel_modbus_dlg.h"

class CRtuPages : public QObject {
  Q_OBJECT

 public:
  // Tree items whose page holds the unsaved mark.
  static constexpr const char* kBasicPage = "Basic Setting";
  static constexpr const char* kNetworkPage = "Network Address";
  static constexpr const char* kDialPage = "Other Settings";
  static constexpr const char* kComPage = "Com Setting";
  static constexpr const char* kChannelPage = "Channel setting";
  static constexpr const char* kModbusPage = "MODBUS";
  static constexpr const char* kMqttPage = "MQTT";

  // The pages are made in `frame` (the configurator window's page frame).
  explicit CRtuPages(QGroupBox* frame);

  CFieldRouter& Fields() { return router_; }

  // The configuration view for a tree item's text ("Config": no page;
  // "Chan05": the channel page on channel 5).
  void SelectView(const QString& text);
  QWidget* VisiblePage() const { return stack_->Shown(); }

  void ShowCacheNote(const std::string& text) { network_->ShowCacheNote(text); }
  void EnableClockControls(bool enable) { basic_->Clock().EnableControls(enable); }

  CSorrelDevDlg& Basic() const { return *basic_; }
  CSorrelGprsDlg& Network() const { return *network_; }
  CSorrelGprs1Dlg& Dial() const { return *dial_; }
  CSorrelComTransDlg& Com() const { return *com_; }
  CSorrelChnDlg& Channels() const { return *channels_; }
  CSorrelModbusDlg& Modbus() const { return *modbus_; }
  CmqttVedarad& Mqtt() const { return *mqtt_; }

 private:
  CFieldRouter router_;
  std::unique_ptr<CPageStack> stack_;
  CSorrelDevDlg* basic_ = nullptr;
  CSorrelGprsDlg* network_ = nullptr;
  CSorrelGprs1Dlg* dial_ = nullptr;
  CSorrelComTransDlg* com_ = nullptr;
  CSorrelChnDlg* channels_ = nullptr;
  CSorrelModbusDlg* modbus_ = nullptr;
  CmqttVedarad* mqtt_ = nullptr;
};
