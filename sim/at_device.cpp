/*
 * Simulates an AT-command device driven by a fixture, fed byte by byte on the device thread.
 * OnReceived routes each byte by mode. While running, the device only counts restart pokes and
 * watches for the direct entry sequence. In configuration mode it gathers lines and hands each one
 * to TakeLine, which acts through Act and answers through SendReply. OnTick finishes a restart,
 * whether pokes or Restart() asked for it, and then prints the banner. The store, the fault rules,
 * the command log and the observer sit under one mutex, while line and poke state belong to the
 * device thread alone.
 */
#include "sim/at_device.h"

#include <algorithm>
#include <utility>

namespace devsim {
namespace {

const char kLineEnd[] = "\r\n";

// NUL bytes are put only where a line has just ended (and before and after
// the whole reply), so the reply texts the host looks for stay intact.
std::string WithNulBytes(const std::string& text) {
  std::string result;
  // Only a capacity hint, allowing one extra NUL per 16 bytes plus two; the string still grows
  // past this if it needs to.
  result.reserve(text.size() + text.size() / 16 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    result.push_back(text[i]);
    // A NUL follows each CR LF pair, so "A\r\nB" becomes "A\r\n\0B"; a lone LF gets none.
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') result.push_back('\0');
  }
  return result;
}

}  // namespace

CAtDevice::CAtDevice(CAtFixture fixture, CAtDeviceOptions options)
    : fixture_(std::move(fixture)),
      mode_(options.startInConfigMode ? kConfig : kRunning),
      restartPokes_(std::max(0, options.restartPokes)),
      restartDelayMs_(std::max(0, options.restartDelayMs)) {
  values_.reserve(fixture_.parameters.size());
  for (size_t i = 0; i < fixture_.parameters.size(); ++i) {
    const CAtParameter& parameter = fixture_.parameters[i];
    values_.push_back(parameter.factoryValue);
    // Listing-only parameters get no map entry, so neither AT writes nor GetValue or SetValue can
    // reach them. If two parameters share a command, emplace keeps the first index.
    if (!parameter.command.empty()) byCommand_.emplace(parameter.command, i);
  }
}

void CAtDevice::OnReceived(const std::string& bytes, CDeviceOutput& out) {
  std::vector<std::string> taken;
  for (char c : bytes) {
    // The mode is read again for every byte because a byte can change it partway through the
    // buffer: the direct entry switches to configuration mode, AT+RESET to running, and pokes to
    // restarting.
    switch (mode_.load()) {
      case kRunning:
        TakeRunningByte(c, out, taken);
        break;
      case kConfig:
        TakeConfigByte(c, out, taken);
        break;
      default:
        // While the device is restarting, every incoming byte is dropped, pokes included.
        break;  // restarting: nobody listens
    }
  }
  // The observer is called once per buffer, after all bytes have been handled.
  Notify(taken);
}

void CAtDevice::OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) {
  // exchange(0) takes each Restart() request exactly once; a request made during a restart begins
  // a fresh delay from now.
  if (restartRequested_.exchange(0)) BeginRestart(now);
  if (mode_ == kRestarting && now >= restartDone_) {
    // Drops any partial line and any overflow state from before the restart, so the first command
    // after the banner starts clean.
    line_.clear();
    lineTooLong_ = false;
    mode_ = kConfig;
    out.Send(fixture_.banner);
  }
}

void CAtDevice::BeginRestart(std::chrono::steady_clock::time_point now) {
  // The delay is read when the restart begins; with the default options the restart is done 300 ms
  // from now.
  restartDone_ = now + std::chrono::milliseconds(restartDelayMs_.load());
  pokesInRow_ = 0;
  // Clearing the poke run and the direct-entry tail keeps bytes from before the restart from
  // completing a sequence afterwards.
  runningTail_.clear();
  mode_ = kRestarting;
}

void CAtDevice::TakeRunningByte(char c, CDeviceOutput& out, std::vector<std::string>& taken) {
  if (c == fixture_.restartPoke) {
    ++pokesInRow_;
    // With the default of 3, the third poke character in a row starts the restart, and any other
    // byte resets the run; 0 turns poke restarts off.
    int needed = restartPokes_.load();
    if (needed > 0 && pokesInRow_ >= needed) {
      BeginRestart(std::chrono::steady_clock::now());
      return;
    }
  } else {
    pokesInRow_ = 0;
  }
  const std::string& entry = fixture_.directEntry;
  if (entry.empty()) return;
  runningTail_.push_back(c);
  // Keeps a sliding window of the last entry.size() bytes, so the sequence is found wherever it
  // ends. For example, with entry "XYZ" the bytes "aXYZ" match on the final 'Z'.
  if (runningTail_.size() > entry.size()) runningTail_.erase(0, runningTail_.size() - entry.size());
  if (runningTail_ == entry) {
    runningTail_.clear();
    // Act switches to configuration mode for the direct entry, so the rest of this buffer goes to
    // TakeConfigByte.
    TakeLine(entry, out, taken);
  }
}

void CAtDevice::TakeConfigByte(char c, CDeviceOutput& out, std::vector<std::string>& taken) {
  // Either CR or LF ends a line, so a CR LF pair gives one line, and the empty line between the
  // two is skipped.
  if (c == '\r' || c == '\n') {
    if (lineTooLong_) {
      lineTooLong_ = false;
      // Answered like any command it cannot take; the host sees why nothing changed.
      taken.push_back("(line longer than the device takes)");
      CReply reply;
      reply.status = fixture_.errorText;
      // No echo is sent, because the overlong text was thrown away.
      SendReply("", reply, out);
    } else if (!line_.empty()) {
      std::string line;
      line.swap(line_);
      TakeLine(line, out, taken);
    }
    line_.clear();
    return;
  }
  // After an overflow, every byte up to the next line end is dropped.
  if (lineTooLong_) return;
  // Pokes the host sent before it saw the banner arrive ahead of the first command.
  if (line_.empty() && c == fixture_.restartPoke) return;
  line_.push_back(c);
  // The direct entry is taken as soon as its last byte arrives, with no line end, but only if it
  // fills the line buffer from its start.
  if (!fixture_.directEntry.empty() && line_ == fixture_.directEntry) {
    std::string line;
    line.swap(line_);
    TakeLine(line, out, taken);
    return;
  }
  // Once the buffer passes kMaxLineLength, at byte 1025, the line is marked too long and emptied;
  // a single error reply follows at the next line end.
  if (line_.size() > kMaxLineLength) {
    lineTooLong_ = true;
    line_.clear();
  }
}

void CAtDevice::TakeLine(const std::string& line, CDeviceOutput& out,
                         std::vector<std::string>& taken) {
  taken.push_back(line);
  CReply reply = Act(line);
  std::string echo;
  // With echo on, a command is echoed with CR LF added, but the direct entry is echoed exactly as
  // it arrived, since it came without a line end.
  if (echo_) echo = line == fixture_.directEntry ? line : line + kLineEnd;
  SendReply(echo, reply, out);
}

// Caller holds mutex_. An exact pattern wins; otherwise the longest pattern ending in '*' whose
// text before the star starts the name is chosen, so for "AT+MULTISER10" the pattern
// "AT+MULTISER*" beats "AT+*". A lone "*" matches every name. Returns null when nothing matches.
CAtDevice::CRule* CAtDevice::FindRule(const std::string& name) {
  auto exact = rules_.find(name);
  if (exact != rules_.end()) return &exact->second;
  CRule* best = nullptr;
  size_t bestLength = 0;
  for (auto& [pattern, rule] : rules_) {
    if (pattern.empty() || pattern.back() != '*') continue;
    size_t length = pattern.size() - 1;
    if (name.compare(0, length, pattern, 0, length) == 0 && (best == nullptr || length > bestLength)) {
      best = &rule;
      bestLength = length;
    }
  }
  return best;
}

CAtDevice::CReply CAtDevice::Act(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every line that reaches Act is logged, including lines that a fault then silences or rejects.
  commands_.push_back(line);

  const bool direct = !fixture_.directEntry.empty() && line == fixture_.directEntry;
  const std::string& okText = direct ? fixture_.directEntryOk : fixture_.okText;
  const std::string& errorText = direct ? fixture_.directEntryError : fixture_.errorText;
  // With no '=', substr takes the whole line, so "AT+VER" is both the name and the full text.
  const size_t equals = line.find('=');
  const std::string name = line.substr(0, equals);

  CReply reply;
  bool alsoError = false;
  if (CRule* rule = FindRule(name)) {
    switch (rule->fault) {
      case EAtFault::kSilent:
        reply.silent = true;
        return reply;
      case EAtFault::kAnswerFromAttempt:
        // seen counts attempts since SetFault. With attempt 3, the first two attempts stay silent
        // and the third goes on normally; the rule stays in place, so later attempts answer too.
        if (++rule->seen < rule->attempt) {
          reply.silent = true;
          return reply;
        }
        break;
      case EAtFault::kError:
        reply.status = errorText;
        return reply;
      case EAtFault::kOkAndError:
        // The command still acts; the status changes only afterwards, and only if the command
        // succeeded.
        alsoError = true;
        break;
    }
  }

  bool ok = false;
  if (direct) {
    // The direct entry needs no table entry: it always succeeds and sets configuration mode, even
    // when the device is already in it.
    mode_ = kConfig;
    ok = true;
  } else {
    // Fixed commands must match the whole line, and they are tried before parameter writes.
    auto command = std::find_if(fixture_.commands.begin(), fixture_.commands.end(),
                                [&](const CAtCommand& c) { return c.text == line; });
    if (command != fixture_.commands.end()) {
      ok = true;
      switch (command->action) {
        case EAtAction::kAnswer:
          reply.body = command->reply;
          break;
        case EAtAction::kListing:
          // The body is CR LF followed by the same text ListingText returns.
          reply.body = kLineEnd + ListingLocked();
          break;
        case EAtAction::kFactoryReset:
          // values_ and parameters share indexes, as set up in the constructor.
          for (size_t i = 0; i < values_.size(); ++i) values_[i] = fixture_.parameters[i].factoryValue;
          break;
        case EAtAction::kRestart:
          // The OK goes out first; what follows the restart is a running device.
          pokesInRow_ = 0;
          runningTail_.clear();
          // The mode switches now, but TakeLine still sends the OK afterwards, because SendReply
          // does not look at the mode.
          mode_ = kRunning;
          break;
      }
    } else if (equals != std::string::npos) {
      auto parameter = byCommand_.find(name);
      if (parameter != byCommand_.end()) {
        // Everything after the first '=' becomes the value, so "AT+X=a=b" stores "a=b". An unknown
        // name, or a line without '=', falls through to the error text.
        values_[parameter->second] = line.substr(equals + 1);
        ok = true;
      }
    }
  }
  reply.status = ok ? okText : errorText;
  // With the default texts the status becomes "\r\nOK\r\n\r\nERROR\r\n".
  if (ok && alsoError) reply.status += errorText;
  return reply;
}

void CAtDevice::SendReply(const std::string& echo, const CReply& reply, CDeviceOutput& out) {
  // A silent reply sends nothing, not even the echo.
  if (reply.silent) return;
  if (nulBytes_) {
    std::string text(1, '\0');
    // The whole reply is framed by a NUL at each end, and NULs go only into the body; the echo and
    // the status text are left whole.
    text += echo + WithNulBytes(reply.body) + reply.status;
    text.push_back('\0');
    out.Send(text);
  } else {
    out.Send(echo + reply.body + reply.status);
  }
}

std::string CAtDevice::ListingLocked() const {
  std::string listing;
  listing.reserve(fixture_.parameters.size() * 40);
  for (size_t i = 0; i < fixture_.parameters.size(); ++i) {
    const CAtParameter& parameter = fixture_.parameters[i];
    // Parameters without a label are skipped; an empty value prints emptyValueText instead.
    if (parameter.label.empty()) continue;
    listing += parameter.label;
    listing += fixture_.listingSeparator;
    listing += values_[i].empty() ? fixture_.emptyValueText : values_[i];
    listing += kLineEnd;
  }
  return listing;
}

void CAtDevice::Notify(const std::vector<std::string>& taken) {
  if (taken.empty()) return;
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The observer is copied under the lock and called after the lock is released, so it can call
    // back into the device without deadlock.
    observer = observer_;
  }
  if (!observer) return;
  for (const std::string& line : taken) observer(line);
}

// Only flags the request; the restart itself begins at the next OnTick, on the device thread.
void CAtDevice::Restart() { restartRequested_ = 1; }

bool CAtDevice::InConfigMode() const { return mode_ == kConfig; }

bool CAtDevice::GetValue(const std::string& command, std::string& value) const {
  // byCommand_ is filled only in the constructor, so it is read without the lock; only the value
  // is read under it.
  auto parameter = byCommand_.find(command);
  if (parameter == byCommand_.end()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  value = values_[parameter->second];
  return true;
}

bool CAtDevice::SetValue(const std::string& command, const std::string& value) {
  auto parameter = byCommand_.find(command);
  if (parameter == byCommand_.end()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  values_[parameter->second] = value;
  return true;
}

bool CAtDevice::GetValueByLabel(const std::string& label, std::string& value) const {
  for (size_t i = 0; i < fixture_.parameters.size(); ++i) {
    // An empty label never matches, since empty labels mark unlisted parameters; the first
    // parameter with a matching label wins.
    if (!label.empty() && fixture_.parameters[i].label == label) {
      std::lock_guard<std::mutex> lock(mutex_);
      value = values_[i];
      return true;
    }
  }
  return false;
}

std::string CAtDevice::ListingText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ListingLocked();
}

std::vector<std::string> CAtDevice::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

void CAtDevice::ClearCommands() {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.clear();
}

void CAtDevice::SetCommandObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void CAtDevice::SetFault(const std::string& pattern, EAtFault fault, int attempt) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Setting a pattern again replaces its rule and restarts its attempt count at zero.
  rules_[pattern] = CRule{fault, attempt, 0};
}

void CAtDevice::ClearFault(const std::string& pattern) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.erase(pattern);
}

void CAtDevice::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
}

void CAtDevice::SetEcho(bool on) { echo_ = on ? 1 : 0; }

void CAtDevice::SetNulBytes(bool on) { nulBytes_ = on ? 1 : 0; }

void CAtDevice::SetRestartPokes(int pokes) { restartPokes_ = std::max(0, pokes); }

void CAtDevice::SetRestartDelayMs(int ms) { restartDelayMs_ = std::max(0, ms); }

}  // namespace devsim
