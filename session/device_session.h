#pragma once
// One device session: the serial channel and everything that talks through
// it in one program (configurator, firmware download, debug terminal), the
// receive loop that routes what arrives, the thread that pokes a device
// awake, and an ordered stop. Both programs use it; what differs between
// them is data (CSessionProgram) and the configurator profile.
//
// Threads, blocking and locks, for every call across the seams:
//
// | call                                        | thread                      | may block | lock held by the caller        |
// |---------------------------------------------|-----------------------------|-----------|--------------------------------|
// | OpenPort, ClosePort, tool buttons           | UI                          | no (1)    | none                           |
// | CSessionView::OnPortClosed                  | UI or receive loop          | no: posts | session's port lock            |
// | CSessionView::OnTerminalBytes               | receive loop                | no: posts | none                           |
// | CConfiguratorView::ApplyButtonMode, ShowProgress, ShowCacheNote, EnableClockControls | UI, receive loop, worker | no: posts | configurator state lock (some) |
// | CLogSink (configurator and download logs)   | any                         | no: posts | the log's lock                 |
// | CPageFields::ReadPageField/WritePageField   | worker                      | yes (2)   | none                           |
// | CPrompts::ShowMessage, Confirm              | UI (runs the box) or worker | yes (2)   | none                           |
// | CPrompts::ShowRestartPrompt                 | UI                          | modal box | none                           |
// | CPrompts::CloseRestartPrompt                | receive loop                | no: posts | configurator state lock (DTU) or download lock |
// | CDownloadView calls                         | UI, transfer thread         | no: posts | download lock                  |
// | CTerminalSendListener calls                 | terminal sender thread      | no: posts | terminal counter lock          |
// | CConfigurator::SetClockText                 | UI (the clock page pushes)  | no        | none                           |
// | configurator and download PokeStep          | poke thread                 | write (3) | download lock (its pokes)      |
//
// (1) Closing waits only for a read or write in progress to notice; a write
//     waiting for room is woken at once. No port write happens on the UI
//     thread: pokes go from the poke thread, terminal sends from the
//     terminal's sender thread, commands from the worker.
// (2) Through a CBlockingDispatch: returns at once, without an answer, once
//     the session began to stop, so destruction never waits for a box the
//     user has not closed.
// (3) A serial write, bounded by the write time-out; cancelled on stop.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/blocking_dispatch.h"
#include "base/prompts.h"
#include "base/timing_profile.h"
#include "configurator/configurator.h"
#include "download/download_engine.h"
#include "download/download_variant.h"
#include "serial/receive_loop.h"
#include "serial/serial_channel.h"
#include "terminal/debug_terminal.h"
#include "terminal/terminal_texts.h"

// What one program brings to its session, apart from its configurator profile.
struct CSessionProgram {
  CSerialVariant serial;
  const CDownloadVariant& download;
  const CTerminalTexts& terminal;

  static const CSessionProgram kRtu;
  static const CSessionProgram kDtu;
};

struct CLineSettings {
  std::string port;  // a device path or "COMn"
  uint32_t baudRate = 115200;
  uint8_t dataBits = 8;
  uint8_t stopBits = kStopBitsOne;
  uint8_t parity = kParityNone;
};

// The main window's side of the session. Calls never block (post them).
class CSessionView {
 public:
  virtual ~CSessionView() = default;
  // The port closed: reason is empty when the program closed it, else why
  // it went away ("the other side closed the line", "Input/output error").
  // Once per close.
  virtual void OnPortClosed(const std::string& reason) = 0;
  // The terminal took new bytes (per chunk: an implementation coalesces).
  virtual void OnTerminalBytes() = 0;
};

// The screen's parts the tools talk to.
struct CSessionSeams {
  CConfiguratorView& configuratorView;
  CPrompts& configuratorPrompts;
  CDownloadView& downloadView;
  CPrompts& downloadPrompts;
  CTerminalSendListener& terminalListener;
  CSessionView& sessionView;
  // The dispatch through which the pages and the prompts wait for the UI
  // thread; told to stop first when the session ends. May be null when no
  // seam blocks.
  CBlockingDispatch* dispatch = nullptr;
};

class CDeviceSession : private CSerialNotify {
 public:
  CDeviceSession(const CSessionProgram& program, CConfiguratorProfile& profile, CSessionSeams seams,
                 const CTimingProfile& timing = CTimingProfile::Specified());
  // Stops in order: no new requests, every waiter woken, every thread of
  // the session joined, then the port closed. Never waits for the UI thread.
  ~CDeviceSession() override;
  CDeviceSession(const CDeviceSession&) = delete;
  CDeviceSession& operator=(const CDeviceSession&) = delete;

  // UI thread. False with the reason ("Permission denied", "Device or
  // resource busy", "not a serial line", ...) when the port did not open.
  bool OpenPort(const CLineSettings& settings, std::string& reason);
  // Closes the port and tells every tool: a download stops, the
  // configurator returns to Idle, the terminal stops receiving.
  void ClosePort();
  bool IsOpen() const { return serial_.IsOpen(); }

  CConfigurator& Configurator() { return *configurator_; }
  CDownloadEngine& Download() { return *download_; }
  CDebugTerminal& Terminal() { return *terminal_; }
  CSerial& Serial() { return serial_; }

  // How often the session's own threads have woken, for the idle figures.
  uint64_t ReceiveWakeCount() const { return loop_->WakeCount(); }
  uint64_t PokeWakeCount() const { return pokeWakes_.load(); }

 private:
  void Route(const char* data, int length);
  bool WantsTicks() const;
  bool WantsPokes() const;
  void OnActivity();
  void PokeLoop();
  void CloseWithReason(const std::string& reason);
  // CSerialNotify, from whichever thread read or wrote.
  void OnLineStatus(int, long) override {}
  void OnPortHungUp() override;

  const CTimingProfile timing_;
  CSessionView& sessionView_;
  CBlockingDispatch* const dispatch_;
  CSerial serial_;
  std::unique_ptr<CConfigurator> configurator_;
  std::unique_ptr<CDownloadEngine> download_;
  std::unique_ptr<CDebugTerminal> terminal_;
  std::unique_ptr<CReceiveLoop> loop_;

  std::mutex portMutex_;  // open and close, one at a time

  std::mutex pokeMutex_;
  std::condition_variable pokeWake_;
  bool activity_ = false;  // under pokeMutex_
  bool stopping_ = false;  // under pokeMutex_
  std::atomic<uint64_t> pokeWakes_{0};
  std::thread pokeThread_;
};
