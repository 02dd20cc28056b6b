#pragma once
// CmqttVedarad: the MQTT settings page in the RTU's and the DTU's variant.
// The variants are data (their control tables); the host binds the
// controls to its catalogue by resource id. The DTU variant also shows the
// main server address and port, which the DTU's network page shows too.

#include <QWidget>
#include <span>

#include "pages/common/control_table.h"

enum class CMqttPageVariant { kRtu, kDtu };

class CmqttVedarad : public QWidget {
  Q_OBJECT

 public:
  static std::span<const CControlDef> Controls(CMqttPageVariant variant);
  // The QoS list's entries and their device codes.
  static std::span<const valueform::CCodedEntry> QosCodes();

  CmqttVedarad(CMqttPageVariant variant, QWidget* parent = nullptr);
  const CControlSet& ControlSet() const { return controls_; }

 private:
  CControlSet controls_;
};
