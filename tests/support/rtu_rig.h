#pragma once
// The RTU configurator wired as the program wires it, with the simulated RTU
// on the other end of a real pseudo-terminal and in-memory pages: the port,
// the receive loop routing bytes to the configurator, and the 50 ms poke
// timer stood in for by a thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "configurator/configurator.h"
#include "configurator/rtu_catalogue.h"
#include "configurator/rtu_profile.h"
#include "serial/receive_loop.h"
#include "serial/serial_channel.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"
#include "support/fake_seams.h"

class CRtuRig {
 public:
  explicit CRtuRig(bool startInConfigMode = false) {
    devsim::CAtDeviceOptions options;
    options.startInConfigMode = startInConfigMode;
    options.restartDelayMs = 20;
    device = std::make_unique<devsim::CAtDevice>(devsim::RtuFixture(), options);
    sim = std::make_unique<devsim::CDevSim>(*device);
    if (!sim->Start()) ADD_FAILURE() << sim->LastError();
    serial = std::make_unique<CSerial>(CSerialVariant::Rtu(), timing);
    if (!serial->OpenPort(sim->DevicePath(), 115200, 8, 0, 0)) ADD_FAILURE() << "cannot open " << sim->DevicePath();
    core = std::make_unique<CConfigurator>(profile, *serial, timing, view, prompts, clock);
    loop = std::make_unique<CReceiveLoop>(
        *serial,
        [this](const char* data, int length) {
          if (core->WantsBytes()) core->OnConfiguratorBytes(data, length);
        },
        timing);
    loop->Start();
    core->InitConfigurator();
    poker = std::thread([this] {
      while (!stopPoking.load()) {
        core->PokeStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(timing.pokePeriodMs));
      }
    });
  }

  ~CRtuRig() {
    stopPoking.store(true);
    poker.join();
    loop.reset();  // the loop routes into the configurator: stop it first
    core.reset();
    serial.reset();
    sim->Stop();
  }

  // Bounded wait for the worker to return to Idle (a hang fails the test).
  bool WaitIdle(int seconds = 60) {
    for (int i = 0; i < seconds * 200; ++i) {
      if (core->GetState() == CConfigurator::kIdle) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Runs an action to its end.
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

  // Command lines the device took since the last call, joined with CR LF.
  std::string TakeWire() {
    std::string bytes = sim->HostBytes();
    sim->ClearHostBytes();
    return bytes;
  }

  std::string DeviceValue(const std::string& command) {
    std::string value;
    device->GetValue(command, value);
    return value;
  }

  int CountInLog(const std::string& text) {
    const std::string log = view.Log();
    int n = 0;
    for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }

  CTimingProfile timing = CTimingProfile::Short();
  CRtuCatalogue catalogue;
  CMemoryPages pages;
  CRecordingView view;
  CScriptedPrompts prompts;
  CPendingClock clock;
  CRtuProfile profile{catalogue, pages};
  std::unique_ptr<devsim::CAtDevice> device;
  std::unique_ptr<devsim::CDevSim> sim;
  std::unique_ptr<CSerial> serial;
  std::unique_ptr<CConfigurator> core;
  std::unique_ptr<CReceiveLoop> loop;
  std::atomic<bool> stopPoking{false};
  std::thread poker;
};
