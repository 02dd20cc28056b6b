// One simulated line with the firmware and its boot loader: restart pokes
// "S" reach the configurator's side, loader pokes reach the loader, and the
// firmware runs again once the new image is in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "sim/at_device.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"
#include "support/temp_files.h"

namespace {

class CHostEnd {
 public:
  explicit CHostEnd(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~CHostEnd() {
    if (fd_ >= 0) close(fd_);
  }
  void Write(const std::string& bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Pokes every 10 ms until the reply holds `needle`.
  bool PokeUntil(char poke, const std::string& needle) {
    for (int i = 0; i < 500; ++i) {
      if (poke != 0) Write(std::string(1, poke));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd_, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
      if (seen.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  std::string seen;

 private:
  int fd_;
};

TEST(DeviceWithLoader, RestartPokesReachTheFirmwareAndLoaderPokesTheLoader) {
  CTempDir dir;
  devsim::CAtDeviceOptions atOptions;
  atOptions.restartDelayMs = 20;
  devsim::CAtDevice firmware(devsim::RtuFixture(), atOptions);
  devsim::CLoaderOptions loaderOptions;
  loaderOptions.restartDelayMs = 20;
  devsim::CLoaderPersonality loader(devsim::ELoaderVariant::kRtu, dir.File("image.bin"), loaderOptions);
  devsim::CDeviceWithLoader whole(firmware, loader);
  devsim::CDevSim sim(whole);
  ASSERT_TRUE(sim.Start());
  CHostEnd host(sim.DevicePath());

  ASSERT_TRUE(host.PokeUntil('S', "CONFIGURE PROGRAM"));
  EXPECT_TRUE(firmware.InConfigMode());
  EXPECT_FALSE(loader.InLoader());

  host.seen.clear();
  ASSERT_TRUE(host.PokeUntil('P', "P"));
  EXPECT_TRUE(loader.InLoader());
  EXPECT_EQ(loader.Greetings(), 1);
  // One block, the last: 0x02, length 0x0001, data 0x41, XOR check 0x41, 0x03.
  host.seen.clear();
  host.Write(std::string("\x06", 1));
  host.Write(std::string("\x02\x00\x01\x41\x41\x03", 6));
  ASSERT_TRUE(host.PokeUntil(0, "\x05"));
  EXPECT_EQ(loader.ImagesCompleted(), 1);
  EXPECT_EQ(ReadWholeFile(dir.File("image.bin")), "A");
  EXPECT_TRUE(loader.RunsFirmware());
  sim.Stop();
}

}  // namespace
