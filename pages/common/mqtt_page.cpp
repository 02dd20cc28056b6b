/*
 * Declares the MQTT page's two control tables and builds one of them into a grid. The QoS list
 * maps its entries to device codes through the coded-list form; the other rows keep the default
 * form. The constructor lays out the chosen table, adds a stretching empty row beneath it and lets
 * the control column take the width.
 */
#include "pages/common/mqtt_page.h"

#include <QGridLayout>

namespace {

using K = EControlKind;

// The entries are the same texts as kQosCodes, so the text of a shown code finds its list entry by
// exact match.
const char* const kQosEntries[] = {"Qos0", "Qos1", "Qos2"};
const valueform::CCodedEntry kQosCodes[] = {{"0", "Qos0"}, {"1", "Qos1"}, {"2", "Qos2"}};
const char* const kRtuFormats[] = {"json", "Transparent"};
// The DTU's list sorts its entries.
const char* const kDtuFormats[] = {"Transparent", "json"};

constexpr CFieldForm kQos{valueform::EValueForm::kCodedList, kQosCodes};

// Captions with a full-width colon.
const char kRtuClientId[] = "client ID\xEF\xBC\x9A";
const char kDtuClientId[] = "Client ID\xEF\xBC\x9A";
const char kDataFormat[] = "Data Format\xEF\xBC\x9A";
const char kTopicUpTime[] = "Topic Up Time\xEF\xBC\x9A";

// Resource ids belong to each variant: 1262 is UserName here but Server Address in the DTU table.
const CControlDef kRtuControls[] = {
    {"UserName:", K::kEdit, 1262},
    {"Password:", K::kEdit, 1251},
    {"Subscribe Topic:", K::kEdit, 1253},
    {"Publish Topic:", K::kEdit, 1255},
    {nullptr, K::kEditableList, 1068, kQosEntries, kQos, "Publish QoS", true},
    {kRtuClientId, K::kEdit, 1257},
    {kDataFormat, K::kEditableList, 1263, kRtuFormats},
    {kTopicUpTime, K::kEdit, 1261},
};

const CControlDef kDtuControls[] = {
    {"Server Address:", K::kEdit, 1262},
    {"Port:", K::kEdit, 1275},
    {"UserName:", K::kEdit, 1264},
    {"Password:", K::kEdit, 1267},
    {"Subscribe Topic:", K::kEdit, 1268},
    {"Publish Topic:", K::kEdit, 1269},
    {nullptr, K::kEditableList, 1270, kQosEntries, kQos, "Publish QoS", true},
    {kDtuClientId, K::kEdit, 1274},
    {kDataFormat, K::kEditableList, 1288, kDtuFormats},
    {kTopicUpTime, K::kEdit, 1289},
};

}  // namespace

std::span<const CControlDef> CmqttVedarad::Controls(CMqttPageVariant variant) {
  // Any variant other than the DTU one gets the RTU table.
  if (variant == CMqttPageVariant::kDtu) return kDtuControls;
  return kRtuControls;
}

std::span<const valueform::CCodedEntry> CmqttVedarad::QosCodes() { return kQosCodes; }

CmqttVedarad::CmqttVedarad(CMqttPageVariant variant, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  controls_ = BuildControls(this, grid, Controls(variant));
  // rowCount() is the first unused row, so the stretch sits below the last control and keeps the
  // controls at the top.
  grid->setRowStretch(grid->rowCount(), 1);
  grid->setColumnStretch(1, 1);
}
