/*
 * Lays out the data centres page in three parts, each built from a control table in a widget of
 * its own and bound to catalogue keys: the top row (centre count and local port), five centre
 * blocks in a two-column grid, and the DNS pair in the cell after the last centre. Each part's
 * CControlSet is moved into parts_, which Control searches to find a widget by resource id. A
 * hidden red label below all parts carries the cache note until ShowCacheNote fills and shows it.
 */
#include "pages/rtu/sorrel_gprs_dlg.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "pages/common/page_layout.h"
#include "rtu_configurator/rtu_keys.h"

namespace {

using K = EControlKind;

const char* const kCentreCounts[] = {"0", "1", "2", "3", "4", "5"};
const char* const kProtocols[] = {"FTCP", "CTCP", "HTCP", "NUDP", "CUDP", "HUDP", "TCPSVR"};
const char* const kPorts[] = {"RS232-1", "RS485-0", "RS485-1"};

constexpr CFieldForm kIndex{valueform::EValueForm::kIndex};
constexpr CFieldForm kCheck{valueform::EValueForm::kCheckNumber};

// Per centre: caption and the resource ids of its controls.
struct CCentreIds {
  // The two port names are passed in the slot where the other rows pass nullptr, for the port
  // edits, which have no caption of their own.
  const char* caption;
  int protocol, port, cache, offline, mainAddress, mainPort, backAddress, backPort;
  const char* mainPortName;
  const char* backPortName;
};
// The array length is tied to kCentreCount, so changing the count needs a matching change in the
// number of rows here.
const CCentreIds kCentres[CSorrelGprsDlg::kCentreCount] = {
    {"Center 1", 1065, 1086, 1064, 1116, 1042, 1043, 1044, 1045, "Center 1 main port", "Center 1 backup port"},
    {"Center 2", 1066, 1085, 1069, 1117, 1046, 1047, 1052, 1053, "Center 2 main port", "Center 2 backup port"},
    {"Center 3", 1067, 1080, 1070, 1118, 1048, 1049, 1055, 1057, "Center 3 main port", "Center 3 backup port"},
    {"Center 4", 1068, 1081, 1071, 1119, 1050, 1051, 1058, 1059, "Center 4 main port", "Center 4 backup port"},
    {"Cneter 5", 1072, 1082, 1074, 1120, 1061, 1062, 1063, 1073, "Center 5 main port", "Center 5 backup port"},
};

const CControlDef kTop[] = {
    {"Data Center Number:", K::kEditableList, 1041, kCentreCounts},
    // Loaded and written like the rest; only a configuration file changes it.
    {"Local Port:", K::kEdit, 1060, {}, {}, nullptr, true, nullptr, true},
};
const CControlDef kDns[] = {
    {"Main DNS Server:", K::kEdit, 1054, {}, {}, nullptr, false, "DNS Server"},
    {"Back DNS Server(Can Be Empty):", K::kEdit, 1056, {}, {}, nullptr, false, "DNS Server"},
};

// A part of the page laid out from its table in a widget of its own.
CControlSet BuildPart(QWidget* parent, std::span<const CControlDef> rows, QWidget*& host) {
  // The host goes back through the reference so the caller can place it; zero margins keep a
  // part's grid flush with its neighbours.
  host = new QWidget(parent);
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  return BuildControls(host, grid, rows);
}

}  // namespace

CSorrelGprsDlg::CSorrelGprsDlg(CFieldRouter& router, const QString& pageName, QWidget* parent) : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  QWidget* top = nullptr;
  CControlSet topSet = BuildPart(this, kTop, top);
  const CBindingDef topBindings[] = {{kKeyServerCount, 0, 1041}, {kKeyLocalFixedPort, 0, 1060}};
  topSet.BindAll(router, pageName, topBindings, this);
  // BuildPart gave the top host a QGridLayout, so the cast yields that grid; column 2 then takes
  // the row's spare width.
  qobject_cast<QGridLayout*>(top->layout())->setColumnStretch(2, 1);
  rows->addWidget(top);
  parts_.push_back(std::move(topSet));
  auto* centres = new QGridLayout;
  rows->addLayout(centres);
  constexpr int kCentresPerRow = 2;
  for (int c = 0; c < kCentreCount; ++c) {
    // Each pass builds one centre's table and bindings from its row of ids, so all five blocks
    // share one layout.
    const CCentreIds& ids = kCentres[c];
    const CControlDef defs[] = {
        {"Protocol:", K::kList, ids.protocol, kProtocols, kIndex, nullptr, false, ids.caption},
        {"Com Select:", K::kList, ids.port, kPorts, kIndex, nullptr, false, ids.caption},
        {"Cache(KB):", K::kEdit, ids.cache, {}, {}, nullptr, false, ids.caption},
        {"Offline Data Storage", K::kCheck, ids.offline, {}, kCheck, nullptr, false, ids.caption},
        {"Main Addr+Port:", K::kEdit, ids.mainAddress, {}, {}, nullptr, false, ids.caption},
        {nullptr, K::kEdit, ids.mainPort, {}, {}, ids.mainPortName, true, ids.caption},
        {"Back Addr+Port:", K::kEdit, ids.backAddress, {}, {}, nullptr, false, ids.caption},
        {nullptr, K::kEdit, ids.backPort, {}, {}, ids.backPortName, true, ids.caption},
    };
    QWidget* host = nullptr;
    CControlSet set = BuildPart(this, defs, host);
    // Backup address and port use instances c + kCentreCount of the same keys as the main ones:
    // centre 2 (c = 1) reads main from instance 1 and backup from instance 6.
    const CBindingDef bindings[] = {
        {kKeyTransferMode, c, ids.protocol},     {kKeyServerComType, c, ids.port},
        {kKeyServerSaveLength, c, ids.cache},    {kKeyServerSaveOff, c, ids.offline},
        {kKeyMultiServer, c, ids.mainAddress},   {kKeyMultiPort, c, ids.mainPort},
        {kKeyMultiServer, c + kCentreCount, ids.backAddress}, {kKeyMultiPort, c + kCentreCount, ids.backPort},
    };
    set.BindAll(router, pageName, bindings, this);
    // Ports are short numbers; the address takes the room.
    for (int port : {ids.mainPort, ids.backPort}) set.Control(port)->setMaximumWidth(60);
    // With two centres per row, centre c goes to row c / 2, column c % 2: centres 0..4 fill (0,0),
    // (0,1), (1,0), (1,1), (2,0).
    centres->addWidget(host, c / kCentresPerRow, c % kCentresPerRow);
    parts_.push_back(std::move(set));
  }

  QWidget* dns = nullptr;
  CControlSet dnsSet = BuildPart(this, kDns, dns);
  const CBindingDef dnsBindings[] = {{kKeyMultiDns, 0, 1054}, {kKeyMultiDns, 1, 1056}};
  // With five centres, 5 / 2 = 2 and 5 % 2 = 1 place the DNS part at row 2, column 1 with a span
  // of 2 - 1 = 1; with an even count it would open a new row spanning both columns.
  dnsSet.BindAll(router, pageName, dnsBindings, this);
  // In the free cell after the last centre.
  centres->addWidget(dns, kCentreCount / kCentresPerRow, kCentreCount % kCentresPerRow,
                     1, kCentresPerRow - kCentreCount % kCentresPerRow, Qt::AlignTop);
  parts_.push_back(std::move(dnsSet));

  note_ = new QLabel(this);
  note_->setObjectName("1162");
  // Plain text format makes any reply text show literally, never as markup.
  note_->setTextFormat(Qt::PlainText);
  note_->setAccessibleName("Cache note");
  // The palette is copied, given red window text and set back, so only this label turns red.
  QPalette red = note_->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  note_->setPalette(red);
  note_->hide();
  rows->addWidget(note_);
  rows->addStretch(1);
}

// Parts are searched in the order they were added (top, centres, DNS); the first match wins, and
// null comes back when no part has the id.
QWidget* CSorrelGprsDlg::Control(int id) const {
  for (const CControlSet& set : parts_)
    if (QWidget* control = set.Control(id)) return control;
  return nullptr;
}

// Each call replaces the text and shows the label; nothing here hides it again.
void CSorrelGprsDlg::ShowCacheNote(const std::string& text) {
  note_->setText(QString::fromStdString(text));
  note_->show();
}
