#pragma once
// A device that takes text AT commands in its configuration mode, driven by
// a fixture: the parameters it stores (with the labels of its listing and
// their factory values) and the fixed commands it answers. The RTU fixture is
// in sim/rtu_fixture.h; a DTU fixture plugs in the same way.
//
// Life of the device: it starts running (silent to AT commands). A run of
// restart pokes makes it restart; after the restart delay it prints its
// configuration banner and takes commands line by line until AT+RESET.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/personality.h"

namespace devsim {

// One parameter instance as the device knows it.
struct CAtParameter {
  std::string command;       // written as command "=" value CR LF, e.g. "AT+MULTISER10";
                             // empty: listed only, the host cannot write it
  std::string label;         // show label at the start of its listing line; empty: not listed
  std::string factoryValue;  // never contains a blank
};

enum class EAtAction {
  kAnswer,        // reply text, then the OK text
  kListing,       // the listing, then the OK text
  kFactoryReset,  // every parameter back to its factory value, then OK
  kRestart,       // OK, then the device restarts and leaves configuration mode
};

// A command recognised by its whole line, e.g. "AT+VER".
struct CAtCommand {
  std::string text;
  EAtAction action = EAtAction::kAnswer;
  std::string reply;  // for kAnswer: printed before the OK text
};

struct CAtFixture {
  std::vector<CAtParameter> parameters;  // in listing order
  std::vector<CAtCommand> commands;
  std::string okText = "\r\nOK\r\n";
  std::string errorText = "\r\nERROR\r\n";
  std::string banner = "\r\nCONFIGURE PROGRAM\r\n";
  char restartPoke = 'S';
  // Sequence recognised without a line end; empty when the device has none.
  // Taken in configuration mode and also while running (it is how a running
  // device is brought into configuration mode without a restart).
  std::string directEntry;
  std::string directEntryOk;
  std::string directEntryError;
  std::string listingSeparator = "  ";  // between label and value
  std::string emptyValueText = ".";     // how an empty value is listed
};

struct CAtDeviceOptions {
  bool startInConfigMode = false;
  int restartPokes = 3;  // pokes in a row that restart it; 0: only Restart() does
  int restartDelayMs = 300;
};

// Device-level faults, chosen per command. A pattern names the command as the
// device reads it (the line up to "="): "AT+APN" matches only that command,
// "AT+MULTISER*" every command that starts with "AT+MULTISER".
enum class EAtFault {
  kError,              // answer the error text, change nothing
  kSilent,             // answer nothing, change nothing
  kOkAndError,         // act, then print both the OK and the error text
  kAnswerFromAttempt,  // silent until the n-th attempt since the fault was set
};

class CAtDevice : public CPersonality {
 public:
  static constexpr size_t kMaxLineLength = 1024;

  explicit CAtDevice(CAtFixture fixture, CAtDeviceOptions options = {});

  // CPersonality (device thread).
  void OnReceived(const std::string& bytes, CDeviceOutput& out) override;
  void OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) override;

  // Everything below may be called from any thread.

  // The person restarts the device now: after the restart delay it prints
  // its banner and is in configuration mode.
  void Restart();
  bool InConfigMode() const;

  // Current value of the parameter written with `command` ("AT+MULTISER10");
  // false if the device has no such parameter.
  bool GetValue(const std::string& command, std::string& value) const;
  bool SetValue(const std::string& command, const std::string& value);
  // Value of the listed parameter with this show label (for listing-only lines).
  bool GetValueByLabel(const std::string& label, std::string& value) const;
  // The listing lines for the current store, as AT+SHOW prints them between
  // its leading CR LF and the OK text.
  std::string ListingText() const;

  // Command lines the device took in configuration mode, in order, without
  // line ends; the observer (if any) sees each as it is taken.
  std::vector<std::string> Commands() const;
  void ClearCommands();
  void SetCommandObserver(std::function<void(const std::string&)> observer);

  void SetFault(const std::string& pattern, EAtFault fault, int attempt = 0);
  void ClearFault(const std::string& pattern);
  void ClearFaults();
  void SetEcho(bool on);
  void SetNulBytes(bool on);
  void SetRestartPokes(int pokes);
  void SetRestartDelayMs(int ms);

 private:
  enum EMode : int32_t { kRunning = 0, kRestarting = 1, kConfig = 2 };
  struct CRule {
    EAtFault fault;
    int attempt;
    int seen;
  };
  struct CReply {
    bool silent = false;
    std::string body;    // what the command prints
    std::string status;  // the OK or error text after it
  };

  void TakeRunningByte(char c, CDeviceOutput& out, std::vector<std::string>& taken);
  void TakeConfigByte(char c, CDeviceOutput& out, std::vector<std::string>& taken);
  void TakeLine(const std::string& line, CDeviceOutput& out, std::vector<std::string>& taken);
  CReply Act(const std::string& line);
  CRule* FindRule(const std::string& name);
  void BeginRestart(std::chrono::steady_clock::time_point now);
  void SendReply(const std::string& echo, const CReply& reply, CDeviceOutput& out);
  std::string ListingLocked() const;
  void Notify(const std::vector<std::string>& taken);

  const CAtFixture fixture_;
  std::map<std::string, size_t> byCommand_;  // command -> index into parameters

  std::atomic<int32_t> mode_;
  std::atomic<int32_t> restartRequested_{0};
  std::atomic<int32_t> restartPokes_;
  std::atomic<int32_t> restartDelayMs_;
  std::atomic<int32_t> echo_{0};
  std::atomic<int32_t> nulBytes_{0};

  mutable std::mutex mutex_;  // everything below
  std::vector<std::string> values_;
  std::map<std::string, CRule> rules_;
  std::vector<std::string> commands_;
  std::function<void(const std::string&)> observer_;

  // Device thread only.
  std::string line_;
  bool lineTooLong_ = false;
  int pokesInRow_ = 0;
  std::string runningTail_;
  std::chrono::steady_clock::time_point restartDone_{};
};

}  // namespace devsim
