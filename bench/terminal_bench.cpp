// What receiving costs on the debug terminal page: a device session on a
// pseudo-terminal whose device end writes at a steady rate (92160 bytes/s,
// about 921600 baud on a real line) for a while, the page receiving and
// showing it, and then:
//   - CPU seconds of the program (all its threads, not the device end's
//     writer) per MB (10^6 bytes) received;
//   - peak resident memory (VmHWM), and the resident size halfway through;
//   - display lag: from the last byte written to the first paint that shows it;
//   - the UI thread's longest stall: the longest it spent on one event;
//   - paints per second of the receive area.
//
//   terminal_bench text|hex [seconds] [bytes per second]     defaults: 20, 92160
//
// "text" sends lines (CR LF) shown in text form; "hex" sends the bytes
// 0x00..0xFF over and over, shown in hexadecimal form. Run by
// bench/terminal.sh under xvfb-run when it is there, else on the offscreen
// platform.


#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "terminal/page/debug_page.h"
#include "tests/support/null_screen.h"
#include "terminal/page/terminal_view.h"
#include "tests/support/pty_master.h"
#include "ui/file_dialogs.h"
#include "ui/qt_ui_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

// Everything of the screen the bench does not look at.
class CQuietScreen : public CNullScreen {
 public:
  void ShowMessage(const std::string& text, const std::string&) override {
    std::printf("unexpected message: %s\n", text.c_str());
  }
};

// The main window's part: the receive loop's news goes to the page.
class CWindowStandIn : public CSessionView {
 public:
  CDebug* page = nullptr;
  void OnPortClosed(const std::string&) override {}
  void OnTerminalBytes() override { page->NotifyBytesReceived(); }
};

// The UI thread's stalls: the longest it spent on one event (a paint, a
// timer tick, a posted call), measured without waking it more often.
class CTimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ == 0) event_.start();
    const bool handled = QApplication::notify(receiver, event);
    if (--depth_ == 0) longestNs_ = std::max(longestNs_, event_.nsecsElapsed());
    return handled;
  }
  void ResetLongestEvent() { longestNs_ = 0; }
  double LongestEventMs() const { return static_cast<double>(longestNs_) / 1e6; }

 private:
  int depth_ = 0;
  QElapsedTimer event_;
  qint64 longestNs_ = 0;
};

double ProcessCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A "Vm...:" line of /proc/self/status, in kB.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, length, key) == 0) return std::atol(line.c_str() + length + 1);
  }
  return -1;
}

// The device end: writes what is due at `rate` every 10 ms, then a marker
// that occurs nowhere else in the stream.
class CFeeder {
 public:
  CFeeder(CPtyMaster& pty, bool hex, double seconds, int rate) : pty_(pty), hex_(hex), seconds_(seconds), rate_(rate) {}

  static std::string Marker(bool hex) {
    // The hex stream never repeats a byte; the text stream has no "#END".
    return hex ? std::string("\xEE\xEE\xEE\xEE\x11\x11\x11\x11", 8) : std::string("#END-OF-BENCH#");
  }

  void Run() {
    const Clock::time_point start = Clock::now();
    Clock::time_point tick = start;
    std::string chunk;
    while (true) {
      tick += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(tick);
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const auto due = static_cast<uint64_t>(std::min(elapsed, seconds_) * rate_);
      chunk.clear();
      while (written_ + chunk.size() < due) Next(chunk);
      if (!chunk.empty() && !pty_.Write(chunk)) break;
      written_ += chunk.size();
      if (rssHalfway_ < 0 && elapsed >= seconds_ / 2) rssHalfway_ = StatusKb("VmRSS:");
      if (elapsed >= seconds_) break;
    }
    pty_.Write(Marker(hex_));
    written_ += Marker(hex_).size();
    lastWrite_.store(Clock::now().time_since_epoch().count());
    cpu_ = ThreadCpuSeconds();
    if (onDone_) onDone_();
  }

  // Called on the feeder's thread after the last write.
  void OnDone(std::function<void()> done) { onDone_ = std::move(done); }
  long RssHalfway() const { return rssHalfway_; }

  uint64_t Written() const { return written_; }
  Clock::time_point LastWrite() const { return Clock::time_point(Clock::duration(lastWrite_.load())); }
  bool Done() const { return lastWrite_.load() != 0; }
  double Cpu() const { return cpu_; }

 private:
  // One more piece of the stream: a byte of the cycle, or a line.
  void Next(std::string& chunk) {
    if (hex_) {
      chunk.push_back(static_cast<char>(counter_++ & 0xFF));
      return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "%08llu +CSQ: 23,99 the quick brown fox jumps over the lazy dog\r\n",
                  static_cast<unsigned long long>(counter_++));
    chunk += line;
  }

  CPtyMaster& pty_;
  const bool hex_;
  const double seconds_;
  const int rate_;
  uint64_t counter_ = 0;
  uint64_t written_ = 0;
  std::atomic<Clock::rep> lastWrite_{0};
  double cpu_ = 0;
  long rssHalfway_ = -1;
  std::function<void()> onDone_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "text") != 0 && std::strcmp(argv[1], "hex") != 0)) {
    std::fprintf(stderr, "usage: terminal_bench text|hex [seconds] [bytes per second]\n");
    return 2;
  }
  const bool hex = std::strcmp(argv[1], "hex") == 0;
  const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 20.0;
  const int rate = argc > 3 ? std::max(100, std::atoi(argv[3])) : 92160;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  CTimedApplication app(argc, argv);

  CQuietScreen screen;
  CScriptedFileDialogs dialogs;
  CWindowStandIn window;
  QWidget top;
  auto* page = new CDebug(CDebugPageProgram::kRtu, screen, dialogs, &top);
  auto* layout = new QVBoxLayout(&top);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  top.resize(660, 490);  // the page's specified size, about 437 x 301 dialog units
  window.page = page;

  CPtyMaster pty;
  CRtuCatalogue catalogue;
  CRtuProfile profile(catalogue, screen);
  auto session = std::make_unique<CDeviceSession>(
      CSessionProgram::kRtu, profile, CSessionSeams{screen, screen, screen, screen, *page, window, nullptr});
  page->Initialise(session->Terminal());
  std::string reason;
  if (!pty.IsReady() || !session->OpenPort(CLineSettings{pty.Path()}, reason)) {
    std::printf("cannot open a pseudo-terminal: %s\n", reason.c_str());
    return 1;
  }
  top.show();
  if (hex) page->findChild<QCheckBox*>(QString::number(CDebug::kHexDisplayId))->click();
  page->findChild<QPushButton*>(QString::number(CDebug::kReceiveToggleId))->click();
  CTerminalView* area = page->ReceiveArea();

  // Let start-up (fonts, first paints) settle before measuring.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) app.processEvents(QEventLoop::AllEvents, 10);

  CFeeder feeder(pty, hex, seconds, rate);
  const std::string marker = CFeeder::Marker(hex);
  double lagMs = -1;
  double cpuAfter = 0;
  double uiCpuAfter = 0;
  double wall = 0;
  Clock::time_point start;

  // After the last write: the first paint that drew the marker.
  QTimer shownProbe;
  shownProbe.setTimerType(Qt::PreciseTimer);
  shownProbe.setInterval(1);
  QObject::connect(&shownProbe, &QTimer::timeout, [&] {
    const auto painted = static_cast<std::size_t>(area->PaintedSize());
    const std::string& bytes = area->Bytes();
    if (painted < marker.size() || painted > bytes.size() ||
        bytes.compare(painted - marker.size(), marker.size(), marker) != 0) {
      if (Clock::now() - feeder.LastWrite() > std::chrono::seconds(10)) app.exit(1);
      return;
    }
    lagMs = std::chrono::duration<double, std::milli>(Clock::now() - feeder.LastWrite()).count();
    cpuAfter = ProcessCpuSeconds();
    uiCpuAfter = ThreadCpuSeconds();
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    app.quit();
  });
  feeder.OnDone([&] { QMetaObject::invokeMethod(&shownProbe, [&] { shownProbe.start(); }, Qt::QueuedConnection); });

  app.ResetLongestEvent();
  const double cpuBefore = ProcessCpuSeconds();
  const double uiCpuBefore = ThreadCpuSeconds();
  const uint64_t paintsBefore = area->PaintCount();
  start = Clock::now();
  std::thread device([&] { feeder.Run(); });
  const int exitCode = app.exec();
  device.join();
  const uint64_t paints = area->PaintCount() - paintsBefore;
  session.reset();

  if (exitCode != 0) {
    std::printf("%-4s the last bytes were not shown within 10 s\n", argv[1]);
    return 1;
  }
  const double megabytes = static_cast<double>(feeder.Written()) / 1e6;
  const double cpu = cpuAfter - cpuBefore - feeder.Cpu();
  const double uiCpu = uiCpuAfter - uiCpuBefore;
  std::printf("%-4s %4.1f s %5.2f MB  CPU %5.3f s/MB (UI thread %5.3f, other threads %5.3f)  "
              "VmHWM %6ld kB (RSS halfway %6ld kB)  lag %5.1f ms  longest stall %5.1f ms  %4.1f paints/s\n",
              argv[1], wall, megabytes, cpu / megabytes, uiCpu / megabytes, (cpu - uiCpu) / megabytes,
              StatusKb("VmHWM:"), feeder.RssHalfway(), lagMs, app.LongestEventMs(),
              static_cast<double>(paints) / wall);
  return 0;
}
