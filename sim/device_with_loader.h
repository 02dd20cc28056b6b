#pragma once
// A whole device on one line: its firmware (the AT personality) runs until
// a run of loader pokes ("B" or "P") restarts it into its boot loader, which
// then has the line until the new image is complete and the firmware runs
// again. So one simulated port serves the configurator and the download
// page, as a real device does.

#include <chrono>
#include <string>

#include "sim/loader_personality.h"
#include "sim/personality.h"

namespace devsim {

class CDeviceWithLoader : public CPersonality {
 public:
  // Both must outlive this object.
  CDeviceWithLoader(CPersonality& firmware, CLoaderPersonality& loader) : firmware_(firmware), loader_(loader) {}

  void OnReceived(const std::string& bytes, CDeviceOutput& out) override {
    if (!loader_.RunsFirmware()) {
      loader_.OnReceived(bytes, out);
      return;
    }
    // The loader counts its restart pokes while the firmware runs; it says
    // nothing then.
    CSilence silence;
    loader_.OnReceived(bytes, silence);
    if (loader_.RunsFirmware()) firmware_.OnReceived(bytes, out);
  }

  void OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) override {
    loader_.OnTick(now, out);
    if (loader_.RunsFirmware()) firmware_.OnTick(now, out);
  }

 private:
  class CSilence : public CDeviceOutput {
   public:
    void Send(const std::string&) override {}
  };

  CPersonality& firmware_;
  CLoaderPersonality& loader_;
};

}  // namespace devsim
