#pragma once
// A configurator wired as the programs wire it, with a simulated device on
// the other end of a real pseudo-terminal and in-memory pages: the port, the
// receive loop routing bytes to the configurator, and the 50 ms poke timer
// stood in for by a thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "configurator/configurator.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"
#include "serial/receive_loop.h"
#include "serial/serial_channel.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/dtu_personality.h"
#include "sim/rtu_fixture.h"
#include "support/fake_seams.h"

class CConfiguratorRig {
 public:
  virtual ~CConfiguratorRig() { Stop(); }

  // The simulated device's AT side: values, faults, the commands it took.
  virtual devsim::CAtDevice& Device() = 0;
  std::string DeviceValue(const std::string& command) {
    std::string value;
    Device().GetValue(command, value);
    return value;
  }

  // Bounded wait for the worker to return to Idle (a hang fails the test).
  bool WaitIdle(int seconds = 60) {
    for (int i = 0; i < seconds * 200; ++i) {
      if (core->GetState() == CConfigurator::kIdle) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  bool Run(int action) {
    core->RequestAction(action);
    return WaitIdle();
  }

  // Reload, restart by pokes, enter and read.
  bool ReloadAndRead() {
    core->OnReloadButton();
    for (int i = 0; i < 2000 && core->GetState() == CConfigurator::kWaitRestart; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return WaitIdle();
  }

  // What the host wrote since the last call.
  std::string TakeWire() {
    std::string bytes = sim->HostBytes();
    sim->ClearHostBytes();
    return bytes;
  }

  int CountInLog(const std::string& text) {
    const std::string log = view.Log();
    int n = 0;
    for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }

  // Waits (bounded) for the next message box.
  std::string WaitMessage(std::size_t count) {
    for (int i = 0; i < 2000 && prompts.Messages().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto messages = prompts.Messages();
    return messages.size() >= count ? messages[count - 1] : std::string();
  }

  CTimingProfile timing = CTimingProfile::Short();
  CRecordingView view;
  CScriptedPrompts prompts;
  std::unique_ptr<devsim::CDevSim> sim;
  std::unique_ptr<CSerial> serial;
  std::unique_ptr<CConfigurator> core;
  std::unique_ptr<CReceiveLoop> loop;

 protected:
  void Start(devsim::CPersonality& personality, CConfiguratorProfile& profile, const CSerialVariant& variant) {
    sim = std::make_unique<devsim::CDevSim>(personality);
    if (!sim->Start()) ADD_FAILURE() << sim->LastError();
    serial = std::make_unique<CSerial>(variant, timing);
    if (!serial->OpenPort(sim->DevicePath(), 115200, 8, 0, 0)) ADD_FAILURE() << "cannot open " << sim->DevicePath();
    core = std::make_unique<CConfigurator>(profile, *serial, timing, view, prompts);
    loop = std::make_unique<CReceiveLoop>(
        *serial,
        [this](const char* data, int length) {
          if (core->WantsBytes()) core->OnConfiguratorBytes(data, length);
        },
        timing);
    loop->Start();
    core->InitConfigurator();
    poker_ = std::thread([this] {
      while (!stopPoking_.load()) {
        core->PokeStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(timing.pokePeriodMs));
      }
    });
  }

  // Derived rigs call this first in their destructors: the threads use their members.
  void Stop() {
    if (!poker_.joinable()) return;
    stopPoking_.store(true);
    poker_.join();
    loop.reset();  // the loop routes into the configurator: stop it first
    core.reset();
    serial.reset();
    sim->Stop();
  }

 private:
  std::atomic<bool> stopPoking_{false};
  std::thread poker_;
};

inline devsim::CAtDeviceOptions RigDeviceOptions(bool startInConfigMode) {
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = startInConfigMode;
  options.restartDelayMs = 20;
  return options;
}

class CRtuRig : public CConfiguratorRig {
 public:
  explicit CRtuRig(bool startInConfigMode = false, const CTimingProfile& withTiming = CTimingProfile::Short())
      : device(std::make_unique<devsim::CAtDevice>(devsim::RtuFixture(), RigDeviceOptions(startInConfigMode))) {
    timing = withTiming;
    Start(*device, profile, CSerialVariant::Rtu());
  }
  ~CRtuRig() override { Stop(); }
  devsim::CAtDevice& Device() override { return *device; }

  CRtuCatalogue catalogue;
  CMemoryPages pages;
  CRtuProfile profile{catalogue, pages};
  std::unique_ptr<devsim::CAtDevice> device;
};

// DTU pages: keys 14 and 15 are shown twice, on the network page (read back)
// and on the "Mqtt set" page, which "Save" copies from.
class CDtuMemoryPages : public CDtuPageFields {
 public:
  std::optional<std::string> ReadPageField(int key, int instance) override {
    if (CDtuCatalogue::FieldsOf(key).empty()) return std::nullopt;
    return fields.ReadPageField(key, instance);
  }
  void WritePageField(int key, int instance, const std::string& value) override {
    if (CDtuCatalogue::FieldsOf(key).empty()) return;
    fields.WritePageField(key, instance, value);
    if (key == CDtuCatalogue::kServerAddressKey || key == CDtuCatalogue::kServerPortKey) {
      std::lock_guard<std::mutex> lock(mutex_);
      mqtt_[key] = value;
    }
  }
  void CopyMqttServerFields() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, text] : mqtt_) fields.Edit(key, 0, text);
  }
  void EditMqtt(int key, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    mqtt_[key] = text;
  }

  CMemoryPages fields;

 private:
  std::mutex mutex_;
  std::map<int, std::string> mqtt_;
};

class CDtuRig : public CConfiguratorRig {
 public:
  explicit CDtuRig(bool startInConfigMode = false, const CTimingProfile& withTiming = CTimingProfile::Short())
      : dtu(std::make_unique<devsim::CDtuDevice>(RigDeviceOptions(startInConfigMode))) {
    timing = withTiming;
    Start(*dtu, profile, CSerialVariant::Dtu());
  }
  ~CDtuRig() override { Stop(); }

  devsim::CAtDevice& Device() override { return dtu->Device(); }

  CDtuCatalogue catalogue;
  CDtuMemoryPages pages;
  CDtuProfile profile{catalogue, pages};
  std::unique_ptr<devsim::CDtuDevice> dtu;
};
