#pragma once
// The download engine on a real serial channel against the simulated boot
// loader over a pseudo-terminal: the receive loop routes reads to the engine
// while it downloads (with empty reads only then, switched by the engine's
// activity hook, as the device session does), a thread stands in for the
// page's poke timer, and a test double takes the place of the page's view and
// prompts.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/timing_profile.h"
#include "download/download_engine.h"
#include "serial/receive_loop.h"
#include "serial/serial_channel.h"
#include "sim/devsim.h"
#include "sim/loader_personality.h"

class CRigPage : public CDownloadView, public CPrompts {
 public:
  void OnLogCleared() override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
  }
  void OnLogAppended(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ += text;
  }
  void SetProgressRange(int blocks) override { range_.store(blocks); }
  void SetProgressPosition(int position) override {
    std::lock_guard<std::mutex> lock(mutex_);
    positions_.push_back(position);
  }
  void ShowDownloadingLook(bool downloading) override { downloadingLook_.store(downloading); }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(caption + "|" + text);
  }
  void ShowRestartPrompt(CPromptTicket ticket, const std::string&, const std::string&) override {
    prompts_.fetch_add(1);
    const int returnDelayMs = modalReturnDelayMs_.load();
    if (returnDelayMs < 0) return;
    {
      // The limit only keeps a broken build from hanging.
      std::unique_lock<std::mutex> lock(mutex_);
      closed_.wait_for(lock, std::chrono::seconds(120),
                       [&] { return closedTickets_.count(ticket) != 0; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(returnDelayMs));
  }
  bool Confirm(const std::string&, const std::string&) override { return true; }
  // Called with the engine's lock held: must not block.
  void CloseRestartPrompt(CPromptTicket ticket) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closedTickets_.insert(ticket);
    }
    closes_.fetch_add(1);
    closed_.notify_all();
  }

  // Makes the restart prompt modal like the page's message box: it returns
  // only once it was closed for its ticket (at once when the close came
  // first), and then returnDelayMs later, as a box returns a little after its
  // close. Negative: it returns at once (the default).
  void MakeRestartPromptModal(int returnDelayMs) { modalReturnDelayMs_.store(returnDelayMs); }

  std::string Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  std::vector<int> Positions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions_;
  }
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  int Range() const { return range_.load(); }
  bool DownloadingLook() const { return downloadingLook_.load(); }
  int Prompts() const { return prompts_.load(); }
  int Closes() const { return closes_.load(); }

 private:
  mutable std::mutex mutex_;
  std::string log_;
  std::vector<int> positions_;
  std::vector<std::string> messages_;
  std::atomic<int> range_{-1};
  std::atomic<bool> downloadingLook_{false};
  std::atomic<int> prompts_{0};
  std::atomic<int> closes_{0};
  std::atomic<int> modalReturnDelayMs_{-1};
  std::condition_variable closed_;
  std::set<CPromptTicket> closedTickets_;
};

// Passes everything to the channel; when asked, notes when each frame
// write began (a write that starts with 0x02).
class CTimedPort : public CBytePort {
 public:
  explicit CTimedPort(CBytePort& port) : port_(port) {}
  bool IsOpen() const override { return port_.IsOpen(); }
  int WriteData(const void* bytes, int length) override {
    if (record_.load() && length > 0 && *static_cast<const unsigned char*>(bytes) == 0x02) {
      std::lock_guard<std::mutex> lock(mutex_);
      frameWrites_.push_back(std::chrono::steady_clock::now());
    }
    return port_.WriteData(bytes, length);
  }
  void Record(bool on) { record_.store(on); }
  std::vector<std::chrono::steady_clock::time_point> FrameWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frameWrites_;
  }

 private:
  CBytePort& port_;
  std::atomic<bool> record_{false};
  mutable std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> frameWrites_;
};

struct CDownloadRigSetup {
  const CDownloadVariant* variant = &CDownloadVariant::kRtu;
  devsim::CLoaderOptions loader = [] {
    devsim::CLoaderOptions o;
    o.restartDelayMs = 50;
    return o;
  }();
  CTimingProfile timing = CTimingProfile::Short();
  int baud = 0;  // pacing of the simulated line, 0: none
};

class CDownloadRig {
 public:
  explicit CDownloadRig(const CDownloadRigSetup& setup = {})
      : dir_(MakeDir()),
        loader(setup.variant == &CDownloadVariant::kDtu ? devsim::ELoaderVariant::kDtu
                                                        : devsim::ELoaderVariant::kRtu,
               dir_ + "/received.bin", setup.loader),
        sim(loader),
        serial(setup.variant == &CDownloadVariant::kDtu ? CSerialVariant::Dtu() : CSerialVariant::Rtu(),
               setup.timing),
        port(serial),
        receive_(serial,
                 [this](const char* data, int length) {
                   if (length > 0 && recordReads_.load()) {
                     std::lock_guard<std::mutex> lock(readsMutex_);
                     readTimes_.push_back(std::chrono::steady_clock::now());
                   }
                   if (engine.IsDownloading()) engine.Receive(data, length);
                 },
                 setup.timing, [this] { return engine.IsDownloading(); }),
        engine(*setup.variant, port, page, page, setup.timing) {
    // Empty reads (the DTU's quiet poll after the greeting) only while a
    // download runs; the loop looks again whenever that may have changed.
    engine.SetActivityHook([this] { receive_.Wake(); });
    sim.SetBaud(setup.baud);
    started_ = !dir_.empty() && sim.Start() && serial.OpenPort(sim.DevicePath(), 115200, 8, 0, 0) != 0 &&
               receive_.Start();
    pokes_ = std::thread([this] { Poke(); });
  }

  ~CDownloadRig() {
    quit_.store(true);
    if (pokes_.joinable()) pokes_.join();
    receive_.Stop();
    serial.ClosePort();
    sim.Stop();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool Started() const { return started_; }
  std::string ReceivedPath() const { return dir_ + "/received.bin"; }

  std::string WriteImage(const std::string& bytes, const std::string& name = "image.bin") {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string ReadReceived() const {
    std::ifstream in(ReceivedPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Polls until done() or the limit; the limit only keeps a broken build from hanging.
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  bool WaitIdle() {
    return WaitUntil([this] { return !engine.IsDownloading(); });
  }

  // When on, the time of every non-empty read is kept (for the benchmark's
  // split of the turnaround into line-to-host and host-to-line parts).
  void RecordReads(bool on) {
    recordReads_.store(on);
    port.Record(on);
  }
  std::vector<std::chrono::steady_clock::time_point> ReadTimes() const {
    std::lock_guard<std::mutex> lock(readsMutex_);
    return readTimes_;
  }

  // Poke periods the timer stand-in has run through.
  int PokeTicks() const { return ticks_.load(); }
  bool WaitPokeTicks(int ticks) {
    const int until = PokeTicks() + ticks;
    return WaitUntil([&] { return PokeTicks() >= until; });
  }

 private:
  static std::string MakeDir() {
    std::string dir = "/tmp/download_rig_" + std::string(6, 'X');  // mkdtemp's template
    return mkdtemp(dir.data()) != nullptr ? dir : std::string();
  }

  void Poke() {
    while (!quit_.load()) {
      engine.PokeStep();
      ticks_.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(engine.PokePeriodMs()));
    }
  }

  const std::string dir_;

 public:
  // In order of construction; destroyed the other way round.
  devsim::CLoaderPersonality loader;
  devsim::CDevSim sim;
  CSerial serial;
  CTimedPort port;
  CRigPage page;

 private:
  // Before the engine, whose threads wake it until the engine joins them.
  CReceiveLoop receive_;

 public:
  CDownloadEngine engine;

 private:
  std::thread pokes_;
  std::atomic<bool> quit_{false};
  std::atomic<int> ticks_{0};
  std::atomic<bool> recordReads_{false};
  mutable std::mutex readsMutex_;
  std::vector<std::chrono::steady_clock::time_point> readTimes_;
  bool started_ = false;
};
