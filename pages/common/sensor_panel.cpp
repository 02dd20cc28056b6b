/*
 * Holds the two control tables of a Modbus sensor record panel, one per variant, and builds a
 * panel from the chosen table into one grid with the shared control builder. The tables differ in
 * ids and in the data-format entries: three for the RTU, seven for the DTU. They also differ in
 * their last rows: the RTU ends with a COM port list, the DTU with two edits.
 */
#include "pages/common/sensor_panel.h"

#include <QGridLayout>

namespace {

using K = EControlKind;

const char* const kDataTypes[] = {
    "Unsigned 16bit AB",   "Unsigned 16bit BA",   "Signed 16bit AB",     "Signed 16bit BA",
    "Unsigned 32bit ABCD", "Unsigned 32bit BADC", "Unsigned 32bit CDAB", "Unsigned 32bit DCBA",
    "Signed 32bit ABCD",   "Signed 32bit BADC",   "Signed 32bit CDAB",   "Signed 32bit DCBA",
    "Float ABCD",          "Float BADC",          "Float CDAB",          "Float DCBA"};
const char* const kBauds[] = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                              "14400", "19200", "38400", "56000", "57600", "115200"};
const char* const kRtuFormats[] = {"8N1", "8E1", "8O1"};
// The DTU list adds four formats, so positions 3 to 6 fit only this variant; on the RTU list such
// a position shows no entry and reads back as given.
const char* const kDtuFormats[] = {"8N1", "8E1", "8O1", "7O1", "7E1", "7N1", "8N2"};
const char* const kPorts[] = {"RS2321", "RS4850", "RS4851"};

// Index form makes a list read as its selected entry's position, so choosing "9600" in kBauds
// reads as "5". A device value of 20 shows no entry and reads back as given until the user changes
// the list.
constexpr CFieldForm kIndex{valueform::EValueForm::kIndex};

// "Collect time<0-65535秒>:" and "COM：" with their own characters.
const char kCollectTime[] = "Collect time<0-65535\xE7\xA7\x92>:";
const char kCom[] = "COM\xEF\xBC\x9A";

const CControlDef kRtuControls[] = {
    {"Dev<1-255>:", K::kEdit, 1271},
    {"Fun<1-255>:", K::kEdit, 1050, {}, {}, nullptr, true},
    {"Reg Addr<0-65535>:", K::kEdit, 1054},
    {"Reg Num<1-255>:", K::kEdit, 1047, {}, {}, nullptr, true},
    {"Data Type:", K::kList, 1066, kDataTypes, kIndex},
    {"Dec:", K::kEdit, 1052, {}, {}, nullptr, true},
    {"Baud:", K::kList, 1272, kBauds, kIndex},
    {"Data format:", K::kList, 1067, kRtuFormats, kIndex, nullptr, true},
    {kCollectTime, K::kEdit, 1049},
    {"Report:", K::kEdit, 1048, {}, {}, nullptr, true},
    {kCom, K::kList, 1068, kPorts, kIndex},
};

const CControlDef kDtuControls[] = {
    {"Dev<1-255>:", K::kEdit, 1204},
    {"Fun<1-255>:", K::kEdit, 1205, {}, {}, nullptr, true},
    {"Reg Addr<0-65535>:", K::kEdit, 1028},
    {"Reg Num<1-255>:", K::kEdit, 1206, {}, {}, nullptr, true},
    {"Data Type:", K::kList, 1208, kDataTypes, kIndex},
    {"Dec:", K::kEdit, 1210, {}, {}, nullptr, true},
    {"Baud:", K::kList, 1211, kBauds, kIndex},
    {"Data format:", K::kList, 1212, kDtuFormats, kIndex, nullptr, true},
    {kCollectTime, K::kEdit, 1213},
    {"Report:", K::kEdit, 1214, {}, {}, nullptr, true},
    {"Para cfg:", K::kEdit, 1209},
    // Loaded and written like the others; the user cannot change it.
    {"InputFormat:", K::kEdit, 1215, {}, {}, nullptr, true, nullptr, true},
};

}  // namespace

// Any variant other than kDtu gets the RTU table.
std::span<const CControlDef> CModbusSensor::Controls(CSensorPanelVariant variant) {
  if (variant == CSensorPanelVariant::kDtu) return kDtuControls;
  return kRtuControls;
}

CModbusSensor::CModbusSensor(CSensorPanelVariant variant, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  controls_ = BuildControls(this, grid, Controls(variant));
  // An empty stretching row below the last control keeps the rows packed at the top when the panel
  // is taller than they need.
  grid->setRowStretch(grid->rowCount(), 1);
}
