#pragma once
// The simulated DTU: the generic AT device with the DTU fixture, plus the one
// habit of the DTU the generic device has not got: a serial format written in
// its short form ("AT+SERMODE=8N1") is kept and listed in the device's own
// form ("8-NON-1"). Fault switches, values and the command record are those
// of the generic device, reached through Device().

#include <chrono>
#include <string>

#include "sim/at_device.h"
#include "sim/personality.h"

namespace devsim {

class CDtuDevice : public CPersonality {
 public:
  explicit CDtuDevice(CAtDeviceOptions options = {});

  // CPersonality (device thread).
  void OnReceived(const std::string& bytes, CDeviceOutput& out) override;
  void OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) override;

  // Any thread.
  CAtDevice& Device() { return device_; }
  const CAtDevice& Device() const { return device_; }

 private:
  void KeepSerialFormatInDeviceForm();

  CAtDevice device_;
};

}  // namespace devsim
