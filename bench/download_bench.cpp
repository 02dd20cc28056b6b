// Firmware download over a paced pseudo-terminal: the engine with the
// programs' own timing against the simulated boot loader. Prints, per
// variant and line rate, the line efficiency of the transfer (ideal wire time
// of all frame bytes / measured time from the first frame's first byte to the
// last frame's last byte; the handshake is not counted) and the turnaround
// (acknowledgement handed to the line -> first byte of the next frame at the
// loader), median, 99th percentile and maximum.
//
//   download_bench [rtu|dtu|both] [baud ...]     default: both 115200 921600

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/download_rig.h"

namespace {

constexpr std::size_t kImageLength = 1048575;  // the largest image a page accepts
constexpr double kBitsPerByte = 10.0;          // start, 8 data bits, stop

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool RunOnce(const CDownloadVariant& variant, int baud) {
  CDownloadRigSetup setup;
  setup.variant = &variant;
  setup.timing = CTimingProfile::Specified();
  setup.baud = baud;
  CDownloadRig rig(setup);
  if (!rig.Started()) {
    std::printf("%-4s %7d  cannot start the simulated loader: %s\n", variant.name, baud,
                rig.sim.LastError().c_str());
    return false;
  }
  std::string image(kImageLength, '\0');
  uint32_t x = 12345;
  for (auto& b : image) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<char>(x >> 24);
  }
  rig.RecordReads(true);
  const auto started = std::chrono::steady_clock::now();
  if (rig.engine.StartDownload(rig.WriteImage(image), "APP") != CDownloadEngine::kStarted) {
    std::printf("%-4s %7d  the engine refused to start\n", variant.name, baud);
    return false;
  }
  if (!rig.WaitIdle()) {
    std::printf("%-4s %7d  the download did not end\n", variant.name, baud);
    return false;
  }
  const auto timings = rig.loader.Timings();
  const bool exact = rig.ReadReceived() == image;
  if (timings.empty() || !exact) {
    std::printf("%-4s %7d  download failed (%zu frames, image %s)\n", variant.name, baud,
                timings.size(), exact ? "exact" : "wrong");
    return false;
  }
  const auto reads = rig.ReadTimes();
  const auto writes = rig.port.FrameWrites();
  std::size_t frameBytes = 0;
  std::vector<double> turnarounds;
  std::vector<double> toHost;    // acknowledgement handed to the line -> the host's read of it
  std::vector<double> inHost;    // that read -> the next frame's write begins
  std::vector<double> toLoader;  // that write -> its first byte at the loader
  for (std::size_t i = 0; i < timings.size(); ++i) {
    frameBytes += timings[i].frameBytes;
    if (i + 1 < timings.size() && timings[i].acknowledged) {
      turnarounds.push_back(Ms(timings[i + 1].firstByte - timings[i].answered));
      auto read = std::lower_bound(reads.begin(), reads.end(), timings[i].answered);
      auto write = read == reads.end() ? writes.end() : std::lower_bound(writes.begin(), writes.end(), *read);
      if (write != writes.end() && *write <= timings[i + 1].firstByte) {
        toHost.push_back(Ms(*read - timings[i].answered));
        inHost.push_back(Ms(*write - *read));
        toLoader.push_back(Ms(timings[i + 1].firstByte - *write));
      }
    }
  }
  const double transferMs = Ms(timings.back().lastByte - timings.front().firstByte);
  const double idealMs = static_cast<double>(frameBytes) * kBitsPerByte * 1000.0 / baud;
  const double handshakeMs = Ms(timings.front().firstByte - started);
  std::printf("%-4s %7d  %3zu frames  transfer %9.1f ms  ideal %9.1f ms  efficiency %6.2f %%  "
              "turnaround median %5.2f ms  p99 %5.2f ms  max %5.2f ms  (handshake %.0f ms)\n",
              variant.name, baud, timings.size(), transferMs, idealMs, 100.0 * idealMs / transferMs,
              Percentile(turnarounds, 0.5), Percentile(turnarounds, 0.99),
              Percentile(turnarounds, 1.0), handshakeMs);
  std::printf("%-4s %7d  turnaround split (median / p99 ms): loader -> host read %5.2f / %5.2f;  "
              "host read -> frame write %5.2f / %5.2f;  frame write -> loader %5.2f / %5.2f\n",
              variant.name, baud, Percentile(toHost, 0.5), Percentile(toHost, 0.99),
              Percentile(inHost, 0.5), Percentile(inHost, 0.99), Percentile(toLoader, 0.5),
              Percentile(toLoader, 0.99));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const CDownloadVariant*> variants = {&CDownloadVariant::kRtu, &CDownloadVariant::kDtu};
  std::vector<int> bauds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "rtu") == 0) {
      variants = {&CDownloadVariant::kRtu};
    } else if (std::strcmp(argv[i], "dtu") == 0) {
      variants = {&CDownloadVariant::kDtu};
    } else if (std::strcmp(argv[i], "both") == 0) {
      variants = {&CDownloadVariant::kRtu, &CDownloadVariant::kDtu};
    } else {
      char* end = nullptr;
      const long baud = std::strtol(argv[i], &end, 10);
      if (end == argv[i] || *end != '\0' || baud < 300 || baud > 4000000) {
        std::fprintf(stderr, "usage: download_bench [rtu|dtu|both] [baud ...]\n");
        return 2;
      }
      bauds.push_back(static_cast<int>(baud));
    }
  }
  if (bauds.empty()) bauds = {115200, 921600};
  std::printf("1 MiB image (%zu bytes) to the simulated loader, line paced to baud / 10 bytes per second\n",
              kImageLength);
  bool ok = true;
  for (const auto* variant : variants) {
    for (int baud : bauds) ok = RunOnce(*variant, baud) && ok;
  }
  return ok ? 0 : 1;
}
