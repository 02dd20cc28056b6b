/*
 * Builds the dial-up and link page from two static tables: kControls gives each control's caption,
 * kind, resource id, list items and value form, and kBindings ties each resource id to a catalogue
 * key at instance 0. The constructor lays the controls out in one grid and then binds them through
 * the router under the page name, so an id used in kBindings must also appear in kControls.
 */
#include "pages/rtu/sorrel_gprs1_dlg.h"

#include <QGridLayout>

#include "rtu_configurator/rtu_keys.h"

namespace {

using K = EControlKind;

// The items keep their array order in the list; with kIndex form, reordering them changes which
// text each stored position refers to.
const char* const kAuthentications[] = {"None", "PAP", "CHAP"};
const char* const kNetworks[] = {"Auto",      "GSM only", "TD-SCDMA only", "WCDMA only",     "CDMA only",
                                 "HDR only",  "LTE only", "NB-IOT only",   "LTE CAT M1 only"};
const char* const kNoYes[] = {"No", "Yes"};
const char* const kStringHex[] = {"String", "Hex"};

constexpr CFieldForm kIndex{valueform::EValueForm::kIndex};
const char kDial[] = "Dail Setting";

// Only the first five rows pass kDial as their group caption; the remaining rows end after the
// form or the list and take the defaults for the trailing fields.
const CControlDef kControls[] = {
    {"APN:", K::kEdit, 1028, {}, {}, nullptr, false, kDial},
    {"Useranme:", K::kEdit, 1029, {}, {}, nullptr, false, kDial},
    {"Password:", K::kEdit, 1030, {}, {}, nullptr, false, kDial},
    {"Call Center:", K::kEdit, 1031, {}, {}, nullptr, false, kDial},
    {"Authentication:", K::kList, 1157, kAuthentications, kIndex, nullptr, false, kDial},
    {"Network Selection:", K::kList, 1158, kNetworks, kIndex},
    {"FTCP Transfer Meaning:", K::kList, 1159, kNoYes, kIndex},
    {"Custom Login Data(<=100):", K::kEdit, 1032},
    {"Custom Login Data Type:", K::kList, 1160, kStringHex, kIndex},
    {"Custom Heartbeat Data(<=100):", K::kEdit, 1033},
    // The heartbeat's type keeps the caption it has always had.
    {"Custom Login Data ype:", K::kList, 1161, kStringHex, kIndex},
    {"Heartbeat Interval(Seconds):", K::kEdit, 1061},
    {"Reconnect Time Interval(Seconds):", K::kEdit, 1070},
    {"TCP Keepalive(Minutes):", K::kEdit, 1072},
};

// Every binding uses instance 0, because each key on this page has a single instance in the
// catalogue.
const CBindingDef kBindings[] = {
    {kKeyApn, 0, 1028},          {kKeyUserName, 0, 1029},         {kKeyUserPassword, 0, 1030},
    {kKeyCallNo, 0, 1031},       {kKeyPppAuth, 0, 1157},          {kKeyNetMode, 0, 1158},
    {kKeyConvert, 0, 1159},      {kKeySelfLogin, 0, 1032},        {kKeySelfHeart, 0, 1033},
    {kKeySelfLoginHex, 0, 1160}, {kKeySelfHeartHex, 0, 1161},     {kKeyHeartSecond, 0, 1061},
    {kKeyReconnectSecond, 0, 1070}, {kKeyKeepAliveMinute, 0, 1072},
};

}  // namespace

CSorrelGprs1Dlg::CSorrelGprs1Dlg(CFieldRouter& router, const QString& pageName, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  controls_ = BuildControls(this, grid, kControls);
  controls_.BindAll(router, pageName, kBindings, this);
  // The stretch row after the last used row keeps the controls packed at the top, and only column
  // 1 takes spare width.
  grid->setRowStretch(grid->rowCount(), 1);
  grid->setColumnStretch(1, 1);
}
