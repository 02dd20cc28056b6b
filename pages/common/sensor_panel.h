#pragma once
// CModbusSensor: the panel of one Modbus sensor record, in the RTU's and the
// DTU's variant. The variants are data (their control tables below); the
// host binds the panel's controls to its catalogue by resource id.

#include <QWidget>
#include <span>

#include "pages/common/control_table.h"

enum class CSensorPanelVariant { kRtu, kDtu };

class CModbusSensor : public QWidget {
  Q_OBJECT

 public:
  // The controls of a variant, in the order they are laid out.
  static std::span<const CControlDef> Controls(CSensorPanelVariant variant);

  CModbusSensor(CSensorPanelVariant variant, QWidget* parent = nullptr);
  const CControlSet& ControlSet() const { return controls_; }

 private:
  CControlSet controls_;
};
