#pragma once
// The serial channel: one port, opened exclusively with its line settings,
// a read that returns at once with what is queued, a blocking write, and an
// event thread that reports modem-line changes.
//
// Written on the Linux termios interface. The port counts as open exactly
// while its descriptor is valid (IsOpen).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/timing_profile.h"
#include "serial/byte_port.h"

// ---------------------------------------------------------------------------
// Variants. The two programs differ only in the size of the largest single
// read and in how long a pending read may be awaited. Reads here never pend
// (the descriptor is non-blocking), so the wait is the bound a read keeps,
// not a pause it takes.

inline constexpr int kRtuLargestRead = 65959;
inline constexpr int kRtuPendingReadWaitMs = 20;
inline constexpr int kDtuLargestRead = 13095;
inline constexpr int kDtuPendingReadWaitMs = 1;

struct CSerialVariant {
  int largestRead;
  int pendingReadWaitMs;

  static constexpr CSerialVariant Rtu() { return {kRtuLargestRead, kRtuPendingReadWaitMs}; }
  static constexpr CSerialVariant Dtu() { return {kDtuLargestRead, kDtuPendingReadWaitMs}; }
};

// ---------------------------------------------------------------------------
// Port names and line settings.

inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 1024;

// "/dev/ttyS(n-1)" for COM port n in 1..1024, empty outside that range.
std::string BuildComPortPath(int portNumber);

// The device path a typed port name stands for: "COMn" (any case) is COM
// port n and must lie in 1..1024; a bare name such as "ttyUSB0" lives in
// /dev; anything else is taken as a path. False when the name cannot name a
// port (empty, or COMn out of range).
bool ResolvePortName(const std::string& name, std::string* devicePath);

// Stop bit codes and parity codes as the callers pass them.
inline constexpr uint8_t kStopBitsOne = 0;
inline constexpr uint8_t kStopBitsOneAndHalf = 1;
inline constexpr uint8_t kStopBitsTwo = 2;
inline constexpr uint8_t kParityNone = 0;
inline constexpr uint8_t kParityOdd = 1;
inline constexpr uint8_t kParityEven = 2;
inline constexpr uint8_t kParityMark = 3;
inline constexpr uint8_t kParitySpace = 4;

// The termios bits one set of line settings asks for.
struct CLineFlags {
  uint32_t control = 0;  // speed code (or BOTHER), CSIZE, CSTOPB, PARENB, PARODD, CMSPAR
  uint32_t input = 0;    // INPCK when parity is checked
  uint32_t speed = 0;    // bits per second, for c_ispeed / c_ospeed
};

// False when a value is outside what a serial line can take: baud rate 0
// (that would hang the line up), data bits outside 5..8, unknown stop bit
// or parity codes.
bool TranslateLineSettings(uint32_t baudRate, uint8_t byteSize, uint8_t stopBits,
                           uint8_t parity, CLineFlags* flags);

// ---------------------------------------------------------------------------
// Line status.

// Message codes delivered to the notification target.
inline constexpr int kLineStatusCts = 1126;
inline constexpr int kLineStatusDsr = 1127;
inline constexpr int kLineStatusRing = 1128;
inline constexpr int kLineStatusCarrier = 1130;
inline constexpr int kLineStatusBreak = 1131;
inline constexpr int kLineStatusTxEmpty = 1132;
inline constexpr int kLineStatusLineError = 1133;

// Flags carried by kLineStatusLineError, valued as the error flags the
// programs have always reported.
inline constexpr int kLineErrorInputOverflow = 0x0001;  // driver's buffer overran
inline constexpr int kLineErrorOverrun = 0x0002;        // UART overrun
inline constexpr int kLineErrorParity = 0x0004;
inline constexpr int kLineErrorFrame = 0x0008;
inline constexpr int kLineErrorBreak = 0x0010;

// Modem input lines, as the event thread reports their changes.
inline constexpr int kModemCts = 0x01;
inline constexpr int kModemDsr = 0x02;
inline constexpr int kModemRing = 0x04;
inline constexpr int kModemCarrier = 0x08;

// The driver's event counters (TIOCGICOUNT). They only ever count up and
// wrap, so a change, not a rise, is what signals an event.
struct CLineCounters {
  uint32_t cts = 0;
  uint32_t dsr = 0;
  uint32_t ring = 0;
  uint32_t carrier = 0;
  uint32_t frame = 0;
  uint32_t overrun = 0;
  uint32_t parity = 0;
  uint32_t brk = 0;
  uint32_t inputOverflow = 0;
};

// kLineError* flags for the error counters that moved between two snapshots.
int CompareLineErrors(const CLineCounters& before, const CLineCounters& now);
// kModem* flags for the modem counters that moved between two snapshots.
int CompareModemLines(const CLineCounters& before, const CLineCounters& now);

// Receives the channel's line-status reports. Calls come from the event
// thread, the reading thread or a writing thread, one at a time; a target
// must not wait there for another thread that may close the port.
// SetNotifyTarget(nullptr) returns only when no call is in progress, and no
// call follows it.
class CSerialNotify {
 public:
  virtual ~CSerialNotify() = default;
  // messageCode is a kLineStatus* code. param: 1 or 0 for the state of CTS
  // and DSR, the kLineError* flags for a line error, 0 otherwise.
  virtual void OnLineStatus(int messageCode, long param) = 0;
  // The other side went away (adapter unplugged, pseudo-terminal closed).
  // Sent once per open; reads and writes fail until the port is reopened.
  virtual void OnPortHungUp() = 0;
};

// How the event thread waits for modem-line changes. The driver's own
// (TIOCMIWAIT) is the default; tests stand in for a driver whose wait
// cannot be interrupted. Used from several event threads at once when an
// earlier one still lingers in its wait, so implementations keep no state
// of their own.
class CModemWatcher {
 public:
  virtual ~CModemWatcher() = default;
  // Blocks until modem input lines change on fd. Returns the kModem* flags
  // of the lines that changed; 0 when the driver cannot watch the lines or
  // the port failed, which ends the event thread. `last` is the thread's
  // own snapshot, kept between calls (valid is false on the first call).
  struct CSnapshot {
    bool valid = false;
    CLineCounters counters;
  };
  virtual int WaitModemChange(int fd, CSnapshot* last) = 0;
  // Current modem input lines as kModem* flags, -1 when the driver cannot tell.
  virtual int GetModemLines(int fd) = 0;
};

// The driver's watcher: TIOCMIWAIT, TIOCGICOUNT and TIOCMGET.
std::shared_ptr<CModemWatcher> MakeDriverModemWatcher();

// ---------------------------------------------------------------------------

class CSerial : public CBytePort {
 public:
  explicit CSerial(const CSerialVariant& variant = CSerialVariant::Rtu(),
                   const CTimingProfile& timing = CTimingProfile::Specified(),
                   std::shared_ptr<CModemWatcher> watcher = nullptr);
  ~CSerial() override;
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Opens COM port portNumber (1..1024, /dev/ttyS(n-1)); a number outside
  // that range fails without touching the system. Nonzero on success; 0
  // when the port is already open, in use, missing, not a serial line, or
  // refuses the settings. A failed open leaves the port closed.
  int OpenPort(int portNumber, uint32_t baudRate, uint8_t byteSize, uint8_t stopBits,
               uint8_t parity);
  // Opens by name: "COMn" or a device path (see ResolvePortName).
  int OpenPort(const std::string& portName, uint32_t baudRate, uint8_t byteSize,
               uint8_t stopBits, uint8_t parity);
  // Why the last OpenPort failed, in words a user can act on: the system's
  // reason ("Permission denied", "No such file or directory", "Device or
  // resource busy") or what is wrong with the device ("not a serial line").
  // Empty after a successful open.
  std::string LastOpenError() const;
  // Closing a closed port does nothing. Returns promptly even while the
  // event thread sits in a driver wait that closing cannot interrupt.
  void ClosePort();
  bool IsOpen() const override;

  // Copies what is queued, at most min(capacity, LargestRead()) bytes, and
  // returns the count; 0 when nothing is queued, the port is closed or hung
  // up, or a line error was pending (the queued input is then discarded).
  // Never blocks. The buffer is not terminated.
  int ReadData(void* buffer, int capacity);
  // Blocks until all bytes are handed to the driver or the write time-out
  // (1000 ms + 1 ms per byte in the programs' timing) passes; returns the count handed
  // over, which the caller compares with length. 0 on a closed or hung-up
  // port, and when a line error was pending (queued input is then
  // discarded and nothing is written). Concurrent writers are serialised,
  // so one call's bytes never interleave with another's.
  int WriteData(const void* bytes, int length) override;

  // Waits until input is queued, the other side hung up, the port closes,
  // wakeFd (an eventfd or pipe, -1 for none) becomes readable, or timeoutMs
  // passes (-1: no time limit). The wake is not consumed. Returns at once
  // on a closed or hung-up port.
  enum EInputWait { kInputQueued, kInputTimedOut, kInputWoken, kInputPortGone };
  EInputWait WaitForInput(int timeoutMs, int wakeFd);
  // Makes writes in progress and later ones give up at once, until the port
  // is closed: shutting down must not sit out a write time-out.
  void CancelWrites();
  // The system's reason for the hang-up, empty while there was none.
  std::string HangUpReason() const;

  // Null stops the reports; see CSerialNotify.
  void SetNotifyTarget(CSerialNotify* target);
  // True once the other side hung up, until the port is closed.
  bool IsHungUp() const;
  int LargestRead() const { return variant_.largestRead; }
  const CSerialVariant& Variant() const { return variant_; }
  // Device path of the open port, empty while closed.
  std::string GetPortPath() const;

  // Shared with event threads, which may outlive one open (and the channel).
  struct CNotifyHub;
  struct CEventState;

 private:
  struct CPendingReports;

  int OpenDevice(const std::string& devicePath, uint32_t baudRate, uint8_t byteSize,
                 uint8_t stopBits, uint8_t parity);
  int RefuseName();  // 0, with the reason noted
  bool EnterIo(int* fd, int* wakeFd);
  void LeaveIo();
  int WriteSerialised(const char* data, int length, CPendingReports* reports);
  int TakeLineErrors(int fd, CPendingReports* reports);
  void CheckTransmitEmpty(int fd, CPendingReports* reports);
  void MarkHungUp(CPendingReports* reports, int error);
  void SendReports(const CPendingReports& reports);
  void CloseDescriptors();

  const CSerialVariant variant_;
  const int writeTimeoutBaseMs_;
  const int writeTimeoutPerByteMs_;
  const std::shared_ptr<CModemWatcher> watcher_;
  const std::shared_ptr<CNotifyHub> hub_;

  // Open and close run one at a time. Nothing that holds it waits for the
  // hub's lock, so a report may close the port.
  mutable std::mutex openMutex_;
  std::string lastOpenError_;  // under openMutex_

  // The descriptor and its users: reads and writes enter while the port is
  // open; closing waits until the last one has left, so a descriptor number
  // is never used after it was closed (and possibly reused).
  mutable std::mutex ioMutex_;
  std::condition_variable ioIdle_;
  int fd_ = -1;
  int wakeFd_ = -1;  // eventfd that wakes a writer waiting for room when closing
  int ioUsers_ = 0;
  bool closing_ = false;
  std::string portPath_;
  std::atomic<int32_t> open_{0};

  std::mutex writeMutex_;

  // Error counter baseline, shared by the reading and the writing threads.
  std::mutex countersMutex_;
  bool countersSupported_ = false;
  CLineCounters lastCounters_;

  std::atomic<int32_t> hungUp_{0};
  std::atomic<int32_t> hangUpErrno_{0};
  std::atomic<int32_t> writesCancelled_{0};
  std::atomic<int32_t> transmitPending_{0};

  // The running event thread's state; its own lock, taken alone.
  std::mutex eventMutex_;
  std::shared_ptr<CEventState> eventState_;
};
