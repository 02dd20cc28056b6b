/*
 * Runs one command line of either program from parsing to exit code. RunCli handles help and the
 * offline commands (ports, names, check) itself. For device commands, CPlanner first judges every
 * input on a private device instance and fills one shared, read-only CPlan; if anything is
 * refused, no port is ever opened. Each port then gets a CPortRun, on its own thread when there
 * are several ports. A run opens a session, brings the device into configuration mode, runs the
 * command and fills a CReport. The reports are printed as text, JSON or a summary table, and the
 * exit code is the highest any port gave.
 */
#include "cli/cli_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "base/file_io.h"
#include "cli/cli_args.h"
#include "cli/cli_seams.h"
#include "download/download_engine.h"
#include "download/download_frame.h"
#include "download/download_texts.h"
#include "serial/port_enumeration.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Strips CR, LF and spaces from both ends only; tabs and inner line ends stay. For example,
// "\r\nOK \r\n" gives "OK", and a reply made only of blanks gives an empty string.
std::string TrimLineEnds(const std::string& text) {
  const auto first = text.find_first_not_of("\r\n ");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of("\r\n ");
  return text.substr(first, last - first + 1);
}

// Compares byte by byte with tolower on unsigned char, so only single-byte letters fold; texts of
// different lengths never match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One line of a program's configuration file, as the command line names it.
struct CParam {
  std::string name;   // "MULTISER02"; empty for a line no command writes
  std::string label;  // short label
  // Key and instance together identify the parameter in the store, the pages and the file.
  int key;
  int instance;
};

// One entry per file-format label, kept in the file's label order, because FindParam takes the
// first entry that fits.
std::vector<CParam> ParametersOf(const CCliDevice& device) {
  std::vector<CParam> params;
  for (const CConfigFileLabel& l : device.FileFormat().labels)
    params.push_back({device.Name(l.key, l.instance), ShortLabel(l.label), l.key, l.instance});
  return params;
}

// By name (any case), else by the file line's label; the first that fits,
// as the file reader takes the first label.
std::optional<CParam> FindParam(const std::vector<CParam>& params, const std::string& word) {
  // Names are tried in a first pass over all entries, and labels only in a second. So "multiser02"
  // finds the name "MULTISER02", and "Baud rate:" is shortened to "Baud rate" and compared with
  // the labels. An empty word matches nothing.
  for (const CParam& p : params)
    if (!p.name.empty() && SameIgnoringCase(p.name, word)) return p;
  const std::string label = ShortLabel(word);
  for (const CParam& p : params)
    if (!label.empty() && p.label == label) return p;
  return std::nullopt;
}

// Lines that no command writes are shown by their label instead.
std::string NameOf(const CParam& p) { return p.name.empty() ? p.label : p.name; }

// A directory a file can be written into: checked before the device is
// entered, so that a refusal does not waste the read.
bool WritableDestination(const std::string& path, std::string& error) {
  // The error_code overloads make filesystem failures return false instead of throwing; a path
  // that does not exist is simply not a directory.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + kIsDirectoryReason;
    return false;
  }
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name such as "out.cfg" has an empty parent, which means the current directory.
  if (parent.empty()) parent = ".";
  if (!std::filesystem::is_directory(parent, ec)) {
    error = path + ": no such directory " + parent.string();
    return false;
  }
  // Checks write permission on the directory itself, for the process's real user and group IDs.
  if (access(parent.c_str(), W_OK) != 0) {
    error = path + ": directory not writable";
    return false;
  }
  return true;
}

// The file's values when it is a whole configuration file of this program.
// Every writer ends its last line: a file without that line end was cut short.
bool JudgeFile(const std::string& path, const CConfigFileFormat& format, std::vector<CConfigFileValue>& values,
               std::string& message) {
  // The values are parsed first. The raw bytes, up to format.refuseSize, are then read only to
  // look at the final byte. An empty file fails that check, and on any failure values is cleared
  // so a caller never uses part of a file.
  if (!ReadConfigValues(path, format, values, message)) return false;
  const CFileRead file = ReadFileUpTo(path, format.refuseSize);
  if (!file.opened || file.bytes.empty() || file.bytes.back() != '\n') {
    values.clear();
    message = path + ": cut short, its last line has no line end";
    return false;
  }
  return true;
}

// What every port does, judged once before any port is opened.
struct CPlan {
  // Every parameter of the program, used to find a CParam by key and instance and for the read
  // listing.
  std::vector<CParam> params;
  // Values for set, already translated by ToPageForm so they compare directly with the store's
  // page values.
  std::vector<std::pair<CParam, std::string>> sets;  // page form
  std::vector<CParam> gets;
  std::vector<CConfigFileValue> fileValues;  // diff, write
  // Set only when DATE and TIME were given, already normalised by mktime; otherwise the run uses
  // the local time at sending.
  std::optional<std::tm> clock;
  // The image's byte length, used only by the progress line and the flash report.
  uint64_t imageLength = 0;
};

// One parameter in a report.
struct CRow {
  CParam param;
  std::string device;  // the device's value before (diff, set, write) or after (verify)
  std::string wanted;  // the file's or the command line's value
  // Set first marks rows "same" or leaves them empty, and Judge turns every row not marked "same"
  // into "sent" or "refused".
  std::string result;  // "differs", "same", "sent", "refused", "mismatch"
};

// What one port's run found.
struct CReport {
  std::string port;
  int code = kExitDone;
  // Stays "done" unless Fail replaces it with the reason the run ended.
  std::string status = "done";
  std::vector<std::pair<CParam, std::string>> values;  // read, get
  std::vector<CRow> rows;                             // diff, write, set
  std::vector<std::pair<std::string, std::string>> facts;
};

class CPortRun {
 public:
  // The port prefix is used only when several ports run at once. device_ is a fresh instance, so
  // each port has its own store and listing counter.
  CPortRun(const CCliProgram& program, const CCliArgs& args, const CCliEnvironment& env, CCliConsole& console,
           const CPlan& plan, std::string port, std::size_t slot, bool several)
      : program_(program),
        args_(args),
        env_(env),
        console_(console),
        plan_(plan),
        slot_(slot),
        prefix_(several ? port + ": " : std::string()),
        device_(program.makeDevice()) {
    report_.port = std::move(port);
  }

  // The seams the session calls are view_, the two prompt objects and device_'s profile, and all
  // of them are still alive while the session shuts down.
  ~CPortRun() {
    // The session's threads call into the seams below: they stop first.
    session_.reset();
  }

  CReport Run() {
    // The report is returned by copy, so it outlives this run object.
    report_.code = Execute();
    return report_;
  }

 private:
  // Valid only after Execute has created session_.
  CConfigurator& Core() { return session_->Configurator(); }
  // A null pointer means nothing can interrupt the run.
  bool Interrupted() const { return env_.interrupted && env_.interrupted->load(); }

  // Ends the run with this code and says why.
  int Fail(int code, const std::string& why) {
    // The console note carries the port prefix. The status gets only the reason, since the report
    // names its port separately.
    console_.Note(prefix_ + why);
    report_.status = why;
    return code;
  }

  int Execute() {
    // view_ and both prompt objects must exist before the session, which takes them by reference
    // as its seams. Only prompts_ answers yes by itself (from --yes); the download prompts never
    // do.
    view_ = std::make_unique<CCliView>(console_, args_.verbose);
    // A time-out like any other: the timing profile scales it.
    const int waitMs = env_.timing.CommandTimeoutMs(args_.waitSeconds * 1000);
    prompts_ = std::make_unique<CCliPrompts>(console_, prefix_, waitMs, args_.yes);
    downloadPrompts_ = std::make_unique<CCliPrompts>(console_, prefix_, waitMs, false);
    session_ = std::make_unique<CDeviceSession>(
        program_.session, device_->Profile(),
        CSessionSeams{*view_, *prompts_, *view_, *downloadPrompts_, *view_, *view_, nullptr}, env_.timing);
    // Lets a prompt's wait end at once on an interrupt or a closed port, instead of running out
    // its full time.
    prompts_->SetGiveUp([this] { return Interrupted() || !session_->IsOpen(); });
    downloadPrompts_->SetGiveUp([this] { return Interrupted() || !session_->IsOpen(); });
    CLineSettings line;
    line.port = report_.port;
    line.baudRate = args_.baudRate;
    line.dataBits = args_.dataBits;
    line.stopBits = args_.stopBits;
    line.parity = args_.parity;
    std::string reason;
    // A port that cannot be opened is bad input, and nothing has been sent.
    if (!session_->OpenPort(line, reason)) return Fail(kExitBadInput, "cannot open " + report_.port + ": " + reason);
    int code = args_.command == ECliCommand::kFlash ? Flash() : Command();
    // The log is written even after a failed command, taken from the download engine for flash and
    // from the configurator's exchange otherwise.
    if (!args_.logPath.empty()) {
      const std::string log = args_.command == ECliCommand::kFlash ? session_->Download().LogText()
                                                                   : Core().Exchange().LogText();
      std::string error;
      if (!WriteFileAtomically(args_.logPath, log, error)) {
        console_.Note(prefix_ + "log not written: " + error);
        // A log that cannot be written turns only a success into bad input; an earlier failure
        // keeps its own code.
        if (code == kExitDone) code = Fail(kExitBadInput, "log not written: " + error);
      }
    }
    return code;
  }

  // Why a wait ended.
  enum class EWait { kIdle, kLost, kInterrupted };

  // Polls every 5 ms. On an interrupt the port is closed first, so the run stops at once.
  EWait WaitIdle() {
    for (;;) {
      if (Interrupted()) {
        session_->ClosePort();
        return EWait::kInterrupted;
      }
      if (!session_->IsOpen()) return EWait::kLost;
      // Reaching Idle counts only while the port is still open, so a port lost in the same moment
      // is reported as lost.
      if (Core().GetState() == CConfigurator::kIdle) return session_->IsOpen() ? EWait::kIdle : EWait::kLost;
      std::this_thread::sleep_for(5ms);
    }
  }

  // The view's reason for a lost line is appended when it has one.
  int Stopped(EWait why) {
    if (why == EWait::kInterrupted) return Fail(kExitInterrupted, "interrupted");
    const std::string reason = view_->LostReason();
    return Fail(kExitNoAnswer, "the port closed" + (reason.empty() ? std::string() : ": " + reason));
  }

  // Starts a configurator action and waits until the worker is back at Idle.
  int Run(int action) {
    Core().RequestAction(action);
    const EWait why = WaitIdle();
    return why == EWait::kIdle ? kExitDone : Stopped(why);
  }

  // Exit 1 when no listing was parsed during the step that should have read the device.
  int Unread() {
    return Fail(kExitNoAnswer, std::string("the ") + program_.device +
                                   " did not answer or its parameters could not be read (--verbose shows the exchange)");
  }

  // Brings the device into configuration mode; with `needValues` its
  // parameters are read as well (entering reads them anyway).
  int Enter(bool needValues) {
    // Every entry path must raise the listing count. For example, a count of 3 before entry that
    // is still 3 afterwards ends the run as unread.
    const int before = device_->ListingsRead();
    switch (args_.entry) {
      case ECliEntry::kRestart: {
        // Returns when the announcement closed the prompt or the wait ended.
        Core().OnReloadButton();
        if (Interrupted()) {
          session_->ClosePort();
          return Stopped(EWait::kInterrupted);
        }
        if (!session_->IsOpen()) return Stopped(EWait::kLost);
        if (!prompts_->RestartAnnounced()) {
          // Closing the port ends the wait without racing a late announcement.
          session_->ClosePort();
          return Fail(kExitNoAnswer, std::string("the ") + program_.device + " did not restart within " +
                                         std::to_string(args_.waitSeconds) + " s");
        }
        // The DTU closes its prompt just before the entry begins.
        for (int i = 0; i < 1000 && Core().GetState() == CConfigurator::kWaitRestart; ++i)
          std::this_thread::sleep_for(5ms);
        const EWait why = WaitIdle();
        if (why != EWait::kIdle) return Stopped(why);
        break;
      }
      case ECliEntry::kDirect:
        if (const int code = Run(kActionDirectEntry); code != kExitDone) return code;
        break;
      case ECliEntry::kNone:
        // With --entry none, commands that need no values (info, clock, restart, factory) skip the
        // read entirely.
        if (!needValues) return kExitDone;
        if (const int code = Run(kActionReadAll); code != kExitDone) return code;
        break;
    }
    return device_->ListingsRead() == before ? Unread() : kExitDone;
  }

  int Command() {
    const ECliCommand c = args_.command;
    // Only these five commands need the device's values; with --entry restart or direct they are
    // read anyway.
    const bool needValues = c == ECliCommand::kRead || c == ECliCommand::kGet || c == ECliCommand::kDiff ||
                            c == ECliCommand::kWrite || c == ECliCommand::kSet;
    if (const int code = Enter(needValues); code != kExitDone) return code;
    switch (c) {
      case ECliCommand::kRead: return Read();
      case ECliCommand::kGet: return Get();
      case ECliCommand::kDiff: return Diff();
      case ECliCommand::kWrite: return Write();
      case ECliCommand::kSet: return Set();
      case ECliCommand::kInfo: return Info();
      case ECliCommand::kClock: return SetClock();
      case ECliCommand::kRestart: return Query(kActionRestart, program_.restartKey, nullptr);
      case ECliCommand::kFactory: return Factory();
      default: return Fail(kExitBadInput, "not a device command");
    }
  }

  // The value in page form, as the pages show it; a missing value reads as an empty string.
  std::string DeviceValue(const CParam& p) {
    return device_->Store().GetPageValue(p.key, p.instance).value_or(std::string());
  }

  // The -o destination was already checked by the planner, before entry.
  int Read() {
    if (!args_.output.empty()) {
      // Atomic: an interrupt or a full disk never leaves half a file.
      if (!device_->SaveConfigFile(args_.output, *prompts_)) return Fail(kExitBadInput, "file not written");
      report_.facts.push_back({"file", args_.output});
      return kExitDone;
    }
    // The values as the file writes them.
    for (const CParam& p : plan_.params)
      report_.values.push_back({p, device_->Store().GetDeviceValue(p.key, p.instance)});
    return kExitDone;
  }

  int Get() {
    for (const CParam& p : plan_.gets) report_.values.push_back({p, DeviceValue(p)});
    return kExitDone;
  }

  // The file's values that writing it would send: those of the parameters
  // a page field shows whose page form differs from what the device holds.
  std::vector<CRow> FileChanges(int* compared = nullptr) {
    std::vector<CRow> rows;
    CParameterStore& store = device_->Store();
    std::set<std::pair<int, int>> writable;
    for (const auto& [key, instance] : store.PageWalk())
      if (store.IsWritable(key, instance) && device_->Pages().ReadPageField(key, instance))
        writable.insert({key, instance});
    // A parameter given twice takes its last line, as the loader stores them in file order.
    std::map<std::pair<int, int>, const CConfigFileValue*> last;
    for (const CConfigFileValue& v : plan_.fileValues) last[{v.key, v.instance}] = &v;
    std::set<std::pair<int, int>> seen;
    for (const CConfigFileValue& first : plan_.fileValues) {
      if (!writable.count({first.key, first.instance}) || !seen.insert({first.key, first.instance}).second) continue;
      const CConfigFileValue& v = *last[{first.key, first.instance}];
      const CParam* param = nullptr;
      for (const CParam& p : plan_.params)
        if (p.key == v.key && p.instance == v.instance) param = &p;
      if (!param) continue;
      // The file value is cut to the program's valueLimit before translation to page form, so the
      // comparison uses the same value that loading would store.
      const std::string wanted = device_->ToPageForm(v.key, v.value.substr(0, program_.valueLimit));
      const std::string current = DeviceValue(*param);
      if (compared) ++*compared;
      if (wanted != current) rows.push_back({*param, current, wanted, "differs"});
    }
    return rows;
  }

  // Only reports differences; the exit code stays 0 however many there are.
  int Diff() {
    report_.rows = FileChanges();
    report_.facts.push_back({"differ", std::to_string(report_.rows.size())});
    return kExitDone;
  }

  // After a save or a file apply: a refused value was put back to what the device holds.
  int Judge(std::vector<CRow>& rows) {
    int refused = 0;
    int sent = 0;
    for (CRow& row : rows) {
      if (row.result == "same") continue;
      const bool taken = DeviceValue(row.param) == row.wanted;
      row.result = taken ? "sent" : "refused";
      (taken ? sent : refused) += 1;
    }
    report_.facts.push_back({"written", std::to_string(sent)});
    report_.facts.push_back({"failed", std::to_string(refused)});
    if (refused == 0) return kExitDone;
    std::string names;
    for (const CRow& row : rows)
      if (row.result == "refused") names += (names.empty() ? "" : ", ") + NameOf(row.param);
    return Fail(kExitWritesFailed, "refused: " + names);
  }

  // Only values that differ are edited into the pages, and a single Save then sends them together.
  // When nothing differs, no Save is made, and Judge reports written 0 and failed 0.
  int Set() {
    std::vector<CRow> rows;
    bool anyChange = false;
    for (const auto& [param, value] : plan_.sets) {
      const std::string current = DeviceValue(param);
      const bool same = current == value;
      rows.push_back({param, current, value, same ? "same" : ""});
      if (same) continue;
      anyChange = true;
      device_->Pages().Edit(param.key, param.instance, value);
    }
    if (anyChange) {
      device_->Save(Core());
      const EWait why = WaitIdle();
      if (why != EWait::kIdle) return Stopped(why);
    }
    const int code = Judge(rows);
    report_.rows = rows;
    return code;
  }

  int Write() {
    // The rows must be taken before loading, because the load changes the store that FileChanges
    // compares against.
    std::vector<CRow> rows = FileChanges();
    // The loader reads the file again, so a file that now fails to load is reported as changed
    // since the planner judged it.
    if (!device_->LoadConfigFile(Core(), args_.operands[0], *prompts_))
      return Fail(kExitBadInput, "the file changed since it was checked");
    const EWait why = WaitIdle();
    if (why != EWait::kIdle) return Stopped(why);
    int code = Judge(rows);
    report_.rows = rows;
    // Verification runs even after refusals so that mismatches are listed, but its code replaces
    // only a success.
    if (args_.verify && code != kExitInterrupted) {
      const int verified = Verify();
      if (code == kExitDone) code = verified;
    }
    std::string summary;
    // Joins the facts into one note, e.g. "written 2, failed 0, verified 5, mismatched 0".
    for (const auto& [fact, value] : report_.facts) summary += (summary.empty() ? "" : ", ") + fact + " " + value;
    console_.Note(prefix_ + summary);
    return code;
  }

  // Reads the device again and names every parameter that differs from the file.
  int Verify() {
    const int before = device_->ListingsRead();
    if (const int code = Run(kActionReadAll); code != kExitDone) return code;
    if (device_->ListingsRead() == before) return Unread();
    int compared = 0;
    const std::vector<CRow> differing = FileChanges(&compared);
    std::set<std::pair<int, int>> off;
    for (const CRow& row : differing) {
      off.insert({row.param.key, row.param.instance});
      report_.rows.push_back({row.param, row.device, row.wanted, "mismatch"});
    }
    report_.facts.push_back({"verified", std::to_string(compared - static_cast<int>(off.size()))});
    report_.facts.push_back({"mismatched", std::to_string(off.size())});
    if (off.empty()) return kExitDone;
    std::string names;
    for (const CRow& row : differing) names += (names.empty() ? "" : ", ") + NameOf(row.param);
    return Fail(kExitVerifyDiffers, "the device differs from the file: " + names);
  }

  // The last command's reply judged by the OK text of `key`; its text, when
  // answered, goes to `answer`.
  int Answer(int key, std::string* answer) {
    const std::string reply = Core().Exchange().ReplyText();
    const std::string okText = device_->OkText(key);
    const auto at = okText.empty() ? std::string::npos : reply.rfind(okText);
    if (at == std::string::npos) {
      const std::string text = TrimLineEnds(reply);
      return text.empty() ? Fail(kExitNoAnswer, "no answer") : Fail(kExitWritesFailed, "refused: " + text);
    }
    if (answer) *answer = TrimLineEnds(reply.substr(0, at));
    return kExitDone;
  }

  int Query(int action, int key, std::string* answer) {
    if (const int code = Run(action); code != kExitDone) return code;
    return Answer(key, answer);
  }

  // The version is queried before the signal, and the first failure ends the command without
  // facts.
  int Info() {
    std::string version;
    std::string signal;
    if (const int code = Query(kActionVersion, program_.versionKey, &version); code != kExitDone) return code;
    if (const int code = Query(kActionSignal, program_.signalKey, &signal); code != kExitDone) return code;
    report_.facts.push_back({"version", version});
    report_.facts.push_back({"signal", signal});
    return kExitDone;
  }

  // The clock text as the basic settings page sends it:
  // "YYYY/MM/DD,HH:MM:SS,weekday" with Sunday 0, date and time quoted for the DTU.
  std::string ClockText() const {
    std::tm t{};
    if (plan_.clock) {
      t = *plan_.clock;
    } else {
      const std::time_t now = std::time(nullptr);
      localtime_r(&now, &t);
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d/%02d/%02d,%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    const std::string when = program_.quotedClock ? "\"" + std::string(stamp) + "\"" : std::string(stamp);
    return when + "," + std::to_string(t.tm_wday);
  }

  // A new prompt message is the only sign that the worker has taken the text. Because no action is
  // pending, the state may already be Idle, and waiting for Idle alone could return before
  // anything is sent.
  int SetClock() {
    const std::size_t before = prompts_->Messages().size();
    const std::string text = ClockText();
    // The worker sends it from Idle, without a pending action, and tells how it went in a message.
    Core().SetClockText(text);
    while (prompts_->Messages().size() == before) {
      if (Interrupted()) {
        session_->ClosePort();
        return Stopped(EWait::kInterrupted);
      }
      if (!session_->IsOpen()) return Stopped(EWait::kLost);
      std::this_thread::sleep_for(5ms);
    }
    const EWait why = WaitIdle();
    if (why != EWait::kIdle) return Stopped(why);
    // The clock fact is recorded before the reply is judged, so it appears even when the device
    // refuses it.
    report_.facts.push_back({"clock", text});
    return Answer(program_.clockKey, nullptr);
  }

  // The planner already refused the command without --yes.
  int Factory() {
    const int before = device_->ListingsRead();
    Core().OnFactoryButton();
    const EWait why = WaitIdle();
    if (why != EWait::kIdle) return Stopped(why);
    // The device is read again only when it took the reset.
    if (device_->ListingsRead() == before)
      return Fail(kExitWritesFailed, "the reset was refused or the device could not be read afterwards");
    console_.Note(prefix_ + "factory settings restored");
    return kExitDone;
  }

  // "[#####.....]  45%  12.3 kB/s  0:05 left"
  std::string ProgressText(int blocks, int position, Clock::time_point start) const {
    const uint64_t done = std::min<uint64_t>(static_cast<uint64_t>(position) * kBlockSize, plan_.imageLength);
    const int percent = plan_.imageLength ? static_cast<int>(done * 100 / plan_.imageLength) : 0;
    const int width = 20;
    const int filled = percent * width / 100;
    std::string text = prefix_ + "flash [" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    char figures[96];
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    if (rate > 0 && done < plan_.imageLength) {
      const auto left = static_cast<long>((plan_.imageLength - done) / rate + 0.5);
      std::snprintf(figures, sizeof figures, "%3d%%  block %d/%d  %.1f kB/s  %ld:%02ld left", percent, position,
                    blocks, rate / 1000, left / 60, left % 60);
    } else {
      std::snprintf(figures, sizeof figures, "%3d%%  block %d/%d", percent, position, blocks);
    }
    return text + figures;
  }

  // The image type is the boot program type with --boot, and "APP" otherwise.
  int Flash() {
    CDownloadEngine& engine = session_->Download();
    // Blocks in the restart prompt until the loader greets or the wait ends.
    const CDownloadEngine::EStartResult started =
        engine.StartDownload(args_.operands[0], args_.boot ? CDownloadTexts::kBootProgramType : "APP");
    if (started != CDownloadEngine::kStarted) {
      // The engine said why; a port that closed meanwhile is not the image's fault.
      return session_->IsOpen() ? Fail(kExitBadInput, "the image was refused") : Stopped(EWait::kLost);
    }
    // Without the loader's announcement the download is stopped first. An interrupt and a lost
    // port then take precedence over blaming the loader.
    if (!downloadPrompts_->RestartAnnounced()) {
      engine.StopDownload();
      if (Interrupted()) {
        session_->ClosePort();
        return Stopped(EWait::kInterrupted);
      }
      if (!session_->IsOpen()) return Stopped(EWait::kLost);
      return Fail(kExitNoAnswer, std::string("the ") + program_.device + "'s loader did not answer within " +
                                     std::to_string(args_.waitSeconds) + " s");
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn{};
    int shownPosition = -1;
    while (engine.IsDownloading()) {
      if (Interrupted()) {
        engine.StopDownload();
        session_->ClosePort();
        return Stopped(EWait::kInterrupted);
      }
      const int position = view_->Position();
      // A line per block elsewhere; on a terminal the line is redrawn a few times a second.
      if (position != shownPosition || (env_.errIsTerminal && Clock::now() - lastDrawn > 250ms)) {
        console_.Progress(slot_, ProgressText(view_->Blocks(), position, start));
        shownPosition = position;
        lastDrawn = Clock::now();
      }
      std::this_thread::sleep_for(10ms);
    }
    if (!session_->IsOpen()) return Stopped(EWait::kLost);
    // Success is known only from the engine's log holding the success text; an ended download
    // without it means a block went unacknowledged.
    if (engine.LogText().find(CDownloadTexts::kSuccess) == std::string::npos)
      return Fail(kExitNoAnswer, "the download failed: a block was not acknowledged (--verbose shows the exchange)");
    const int blocks = view_->Blocks();
    // Drawn once more at all blocks, so the last line shows 100 %.
    console_.Progress(slot_, ProgressText(blocks, blocks, start));
    report_.facts.push_back({"bytes", std::to_string(plan_.imageLength)});
    report_.facts.push_back({"blocks", std::to_string(blocks)});
    console_.Note(prefix_ + "download success");
    return kExitDone;
  }

  // The references point at objects owned by RunCli, which outlive every run; the plan is shared
  // read-only by all port threads.
  const CCliProgram& program_;
  const CCliArgs& args_;
  const CCliEnvironment& env_;
  CCliConsole& console_;
  const CPlan& plan_;
  const std::size_t slot_;
  const std::string prefix_;
  CReport report_;
  std::unique_ptr<CCliDevice> device_;
  std::unique_ptr<CCliView> view_;
  std::unique_ptr<CCliPrompts> prompts_;
  std::unique_ptr<CCliPrompts> downloadPrompts_;
  std::unique_ptr<CDeviceSession> session_;
};

// ---------------------------------------------------------------------------
// Judging the input, before any port is opened.

class CPlanner {
 public:
  // Has its own device instance, used only for the parameter list, the file format, the store's
  // page walk and page-form translation. No port is touched.
  CPlanner(const CCliProgram& program, const CCliArgs& args, CCliConsole& console)
      : program_(program), args_(args), console_(console), device_(program.makeDevice()) {}

  // Checks run in a fixed order (entry support, --yes for factory, the log destination, then the
  // command's own inputs), and the first refusal ends everything with exit 2.
  int Prepare(CPlan& plan) {
    plan.params = ParametersOf(*device_);
    if (args_.entry == ECliEntry::kDirect && !program_.directEntry)
      return Refuse(std::string("the ") + program_.device + " has no direct entry; use --entry restart or none");
    if (args_.command == ECliCommand::kFactory && !args_.yes)
      return Refuse("factory resets every setting of the device; add --yes to go ahead");
    std::string error;
    if (!args_.logPath.empty() && !WritableDestination(args_.logPath, error)) return Refuse(error);
    switch (args_.command) {
      case ECliCommand::kRead:
        if (!args_.output.empty() && !WritableDestination(args_.output, error)) return Refuse(error);
        return kExitDone;
      case ECliCommand::kGet:
        for (const std::string& word : args_.operands) {
          const std::optional<CParam> p = FindParam(plan.params, word);
          if (!p) return Unknown(word);
          plan.gets.push_back(*p);
        }
        return kExitDone;
      case ECliCommand::kDiff:
      case ECliCommand::kWrite:
        if (!JudgeFile(args_.operands[0], device_->FileFormat(), plan.fileValues, error)) return Refuse(error);
        return kExitDone;
      case ECliCommand::kSet: return PrepareSet(plan);
      case ECliCommand::kClock: return PrepareClock(plan);
      case ECliCommand::kFlash: {
        // The engine reads the image again when it starts; this spares the device a restart.
        const std::string& path = args_.operands[0];
        // An image must hold 1 to kImageCapacity − 1 bytes; a length that reaches kImageCapacity
        // is refused as too long.
        const CFileRead image = ReadFileUpTo(path, CDownloadEngine::kImageCapacity);
        if (!image.opened) return Refuse(image.error);
        if (image.length == 0 || image.length >= CDownloadEngine::kImageCapacity)
          return Refuse(path + ": an image holds 1 to " + std::to_string(CDownloadEngine::kImageCapacity - 1) +
                        " bytes, this one " + std::to_string(image.length));
        plan.imageLength = image.length;
        return kExitDone;
      }
      default: return kExitDone;
    }
  }

  CCliDevice& Device() { return *device_; }

 private:
  int Refuse(const std::string& message) {
    console_.Note(message);
    return kExitBadInput;
  }
  int Unknown(const std::string& word) {
    return Refuse("unknown parameter \"" + word + "\" (" + program_.name + " names lists them)");
  }

  // The value is split at the first '=', so "APN=a=b" sets APN to "a=b". Each word is checked in
  // order: known name, writable, given once, no line end or NUL, within valueLimit, and empty only
  // where the program sends empty values. The length limit applies to the text as typed, before
  // translation to page form.
  int PrepareSet(CPlan& plan) {
    std::set<std::pair<int, int>> seen;
    std::set<std::pair<int, int>> settable;
    CParameterStore& store = device_->Store();
    for (const auto& [key, instance] : store.PageWalk())
      if (store.IsWritable(key, instance)) settable.insert({key, instance});
    for (const std::string& word : args_.operands) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) return Refuse("\"" + word + "\": NAME=VALUE expected");
      const std::string name = word.substr(0, eq);
      const std::string value = word.substr(eq + 1);
      const std::optional<CParam> p = FindParam(plan.params, name);
      if (!p) return Unknown(name);
      const std::string shown = NameOf(*p);
      if (!settable.count({p->key, p->instance})) return Refuse(shown + " is read only");
      if (!seen.insert({p->key, p->instance}).second) return Refuse(shown + " is given twice");
      // The explicit length of 3 is needed, since a plain literal would end at the NUL and leave
      // it out of the set.
      if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return Refuse(shown + ": a value cannot hold a line end or a NUL byte");
      if (value.size() > program_.valueLimit)
        return Refuse(shown + ": a value is at most " + std::to_string(program_.valueLimit) + " characters");
      if (value.empty() && !program_.sendsEmptyValue)
        return Refuse(shown + ": the " + program_.device + " takes no empty value");
      plan.sets.push_back({*p, device_->ToPageForm(p->key, value)});
    }
    return kExitDone;
  }

  int PrepareClock(CPlan& plan) {
    if (args_.operands.empty()) return kExitDone;
    // Either no operand (the local time at sending) or exactly a DATE and a TIME.
    if (args_.operands.size() != 2) return Refuse("clock: DATE and TIME go together");
    std::tm t{};
    char tail = 0;
    // The trailing %c catches extra characters: text after the last number fills tail, the count
    // becomes 4, and the date is refused.
    const bool date =
        std::sscanf(args_.operands[0].c_str(), "%d/%d/%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &tail) == 3;
    const bool time =
        std::sscanf(args_.operands[1].c_str(), "%d:%d:%d%c", &t.tm_hour, &t.tm_min, &t.tm_sec, &tail) == 3;
    if (!date || t.tm_year < 2000 || t.tm_year > 2099 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 ||
        t.tm_mday > 31)
      return Refuse("clock: DATE is YYYY/MM/DD, not " + args_.operands[0]);
    if (!time || t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59)
      return Refuse("clock: TIME is HH:MM:SS, not " + args_.operands[1]);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;  // the system decides daylight saving
    std::tm normal = t;
    // mktime gives the weekday, and moves a day that does not exist (February 30) on.
    if (std::mktime(&normal) == static_cast<std::time_t>(-1) || normal.tm_mday != t.tm_mday)
      return Refuse("clock: no such day " + args_.operands[0]);
    plan.clock = normal;
    return kExitDone;
  }

  const CCliProgram& program_;
  const CCliArgs& args_;
  CCliConsole& console_;
  std::unique_ptr<CCliDevice> device_;
};

// ---------------------------------------------------------------------------
// Output.

const char* CommandWord(ECliCommand c) {
  switch (c) {
    case ECliCommand::kRead: return "read";
    case ECliCommand::kGet: return "get";
    case ECliCommand::kDiff: return "diff";
    case ECliCommand::kWrite: return "write";
    case ECliCommand::kSet: return "set";
    case ECliCommand::kInfo: return "info";
    case ECliCommand::kClock: return "clock";
    case ECliCommand::kRestart: return "restart";
    case ECliCommand::kFactory: return "factory";
    case ECliCommand::kFlash: return "flash";
    case ECliCommand::kCheck: return "check";
    case ECliCommand::kNames: return "names";
    case ECliCommand::kPorts: return "ports";
    default: return "help";
  }
}

// A run's standard output as text; with several ports every line names its port.
std::string ReportText(const CReport& report, ECliCommand command, bool several) {
  std::string text;
  for (const auto& [p, value] : report.values)
    text += (command == ECliCommand::kRead ? p.label : NameOf(p)) + " = " + value + "\n";
  for (const CRow& row : report.rows) {
    if (row.result == "differs") {
      text += NameOf(row.param) + ": " + row.device + " -> " + row.wanted + "\n";
    } else if (row.result == "mismatch") {
      text += "mismatch " + NameOf(row.param) + " = " + row.device + " (file: " + row.wanted + ")\n";
    } else {
      std::string word = row.result;
      word.resize(9, ' ');
      text += word + NameOf(row.param) + " = " + row.wanted + "\n";
    }
  }
  if (command == ECliCommand::kInfo)
    for (const auto& [fact, value] : report.facts) text += fact + ": " + value + "\n";
  if (!several || text.empty()) return text;
  std::string prefixed;
  std::size_t from = 0;
  while (from < text.size()) {
    const auto end = text.find('\n', from);
    prefixed += report.port + ": " + text.substr(from, end - from + 1);
    from = end + 1;
  }
  return prefixed;
}

// Values and parameters appear only when present. Each fact becomes a top-level key after port,
// exit and status.
std::string ReportJson(const CReport& report) {
  std::string json = "{\"port\":" + JsonString(report.port) + ",\"exit\":" + std::to_string(report.code) +
                     ",\"status\":" + JsonString(report.status);
  if (!report.values.empty()) {
    json += ",\"values\":[";
    for (std::size_t i = 0; i < report.values.size(); ++i) {
      const auto& [p, value] = report.values[i];
      json += std::string(i ? "," : "") + "{\"name\":" + JsonString(p.name) + ",\"label\":" + JsonString(p.label) +
              ",\"value\":" + JsonString(value) + "}";
    }
    json += "]";
  }
  if (!report.rows.empty()) {
    json += ",\"parameters\":[";
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
      const CRow& row = report.rows[i];
      json += std::string(i ? "," : "") + "{\"name\":" + JsonString(row.param.name) +
              ",\"label\":" + JsonString(row.param.label) + ",\"device\":" + JsonString(row.device) +
              ",\"value\":" + JsonString(row.wanted) + ",\"result\":" + JsonString(row.result) + "}";
    }
    json += "]";
  }
  for (const auto& [fact, value] : report.facts) json += "," + JsonString(fact) + ":" + JsonString(value);
  return json + "}";
}

// The port column is at least as wide as "PORT", and padding never cuts a longer text.
std::string SummaryTable(const std::vector<CReport>& reports) {
  std::size_t width = 4;
  for (const CReport& r : reports) width = std::max(width, r.port.size());
  auto pad = [](std::string s, std::size_t n) {
    s.resize(std::max(n, s.size()), ' ');
    return s;
  };
  std::string text = pad("PORT", width) + "  EXIT  RESULT\n";
  for (const CReport& r : reports) text += pad(r.port, width) + "  " + pad(std::to_string(r.code), 4) + "  " + r.status + "\n";
  return text;
}

// Handles the commands that open no port. Check uses the same JudgeFile as diff and write, so it
// accepts exactly the files those would.
int Offline(const CCliProgram& program, const CCliArgs& args, CCliConsole& console) {
  std::unique_ptr<CCliDevice> device = program.makeDevice();
  const std::string head =
      "{\"program\":" + JsonString(program.name) + ",\"command\":" + JsonString(CommandWord(args.command));
  switch (args.command) {
    case ECliCommand::kPorts: {
      const std::vector<std::string> ports = EnumerateSerialPorts();
      std::string text;
      std::string json;
      for (const std::string& port : ports) {
        text += port + "\n";
        json += (json.empty() ? "" : ",") + JsonString(port);
      }
      if (ports.empty() && !args.json) console.Note("no serial port found");
      console.Out(args.json ? head + ",\"exit\":0,\"ports\":[" + json + "]}\n" : text);
      return kExitDone;
    }
    case ECliCommand::kNames: {
      std::string text;
      std::string json;
      for (const CParam& p : ParametersOf(*device)) {
        // A line that no command writes shows "-" in place of a name.
        text += (p.name.empty() ? "-" : p.name) + "  " + p.label + "\n";
        json += std::string(json.empty() ? "" : ",") + "{\"name\":" + JsonString(p.name) +
                ",\"label\":" + JsonString(p.label) + "}";
      }
      console.Out(args.json ? head + ",\"exit\":0,\"parameters\":[" + json + "]}\n" : text);
      return kExitDone;
    }
    case ECliCommand::kCheck: {
      std::vector<CConfigFileValue> values;
      std::string message;
      const std::string& path = args.operands[0];
      const bool accepted = JudgeFile(path, device->FileFormat(), values, message);
      const int code = accepted ? kExitDone : kExitBadInput;
      if (!accepted) console.Note(message);
      if (args.json) {
        console.Out(head + ",\"exit\":" + std::to_string(code) + ",\"file\":" + JsonString(path) +
                    ",\"accepted\":" + (accepted ? "true" : "false") + ",\"values\":" + std::to_string(values.size()) +
                    (accepted ? std::string() : ",\"status\":" + JsonString(message)) + "}\n");
      } else if (accepted) {
        console.Out(path + ": a configuration file of this program, " + std::to_string(values.size()) + " values\n");
      }
      return code;
    }
    default: return kExitBadInput;
  }
}

}  // namespace

// Removes trailing blanks, then a single trailing colon, then blanks again, so "Baud rate :  "
// becomes "Baud rate". Leading blanks are kept.
std::string ShortLabel(const std::string& label) {
  std::string s = label;
  auto trimBlanks = [&s] {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  };
  trimBlanks();
  if (!s.empty() && s.back() == ':') s.pop_back();
  trimBlanks();
  return s;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          json += hex;
        } else {
          json += static_cast<char>(c);  // UTF-8 passes as it is
        }
    }
  }
  return json + "\"";
}

int RunCli(const CCliProgram& program, const std::vector<std::string>& words, const CCliEnvironment& env) {
  CCliConsole console(env.out, env.err, program.name, env.errIsTerminal);
  CCliArgs args;
  std::string error;
  // A parse error is bad input, with a hint to the program's help.
  if (!ParseCliArgs(words, args, error)) {
    console.Note(error + " (" + program.name + " --help)");
    return kExitBadInput;
  }
  if (args.command == ECliCommand::kHelp) {
    console.Out(CliUsage(program.name, program.device, program.directEntry));
    return kExitDone;
  }
  if (!CommandNeedsPort(args.command)) return Offline(program, args, console);
  CPlan plan;
  {
    CPlanner planner(program, args, console);
    if (const int code = planner.Prepare(plan); code != kExitDone) return code;
  }
  const bool several = args.ports.size() > 1;
  // Sized in advance, so each thread writes only its own slot and the vector never reallocates
  // under them.
  std::vector<CReport> reports(args.ports.size());
  auto runPort = [&](std::size_t i) {
    CPortRun run(program, args, env, console, plan, args.ports[i], i, several);
    reports[i] = run.Run();
    // In text mode each port prints its lines as soon as it finishes; JSON is printed once, at the
    // end.
    if (!args.json) console.Out(ReportText(reports[i], args.command, several));
  };
  if (several) {
    // Each port has its own session and threads; they share only the console.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < args.ports.size(); ++i) threads.emplace_back(runPort, i);
    for (std::thread& t : threads) t.join();
  } else {
    runPort(0);
  }
  // Called only after every thread has been joined, so no progress line is drawn afterwards.
  console.EndProgress();
  int code = kExitDone;
  // For example, ports ending with 0, 4 and 1 make the program exit with 4.
  for (const CReport& r : reports) code = std::max(code, r.code);
  if (args.json) {
    std::string json = "{\"program\":" + JsonString(program.name) + ",\"command\":" +
                       JsonString(CommandWord(args.command)) + ",\"exit\":" + std::to_string(code) + ",\"results\":[";
    for (std::size_t i = 0; i < reports.size(); ++i) json += (i ? "," : "") + ReportJson(reports[i]);
    console.Out(json + "]}\n");
  } else if (several) {
    console.Out(SummaryTable(reports));
  }
  return code;
}
