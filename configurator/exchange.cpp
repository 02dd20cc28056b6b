#include "configurator/exchange.h"

#include <algorithm>
#include <cstring>
#include <utility>

CExchange::CExchange(CBytePort& port, CCommandCatalogue& catalogue, const CTimingProfile& timing,
                     CExchangeSizes sizes, std::string logBanner)
    : port_(port), catalogue_(catalogue), timing_(timing), sizes_(sizes), log_(std::move(logBanner)) {
  received_.reserve(sizes_.receiveBufferSize);
}

int CExchange::SendCommand(int key, int instance, std::string& sent, EPacing pacing) {
  FinishPause();
  sent.clear();
  if (shuttingDown_.load()) return 0;
  const CCommandEntry* entry = catalogue_.FindCommand(key);
  if (!entry || instance < 0 || instance >= entry->instances) return 0;

  std::string text;
  if (std::strcmp(entry->command, "---") == 0) {
    text = "---";  // the device takes the direct-entry sequence without a line end
  } else if (!catalogue_.BuildCommand(key, instance, text)) {
    return 0;
  }
  if (text.empty()) return 0;

  currentKey_.store(key);
  {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    received_.clear();
  }
  replyCode_.store(kNoReply);
  replyEvent_.Reset();
  // Looked at only after the reset: a stop that came just before it would
  // otherwise be wiped out and the wait would run its whole time-out.
  if (shuttingDown_.load()) return 0;

  if (!port_.IsOpen()) return 0;
  if (port_.WriteData(text.data(), static_cast<int>(text.size())) < static_cast<int>(text.size()))
    return 0;

  if (!replyEvent_.Wait(timing_.CommandTimeoutMs(entry->timeoutMs))) return 0;

  int result = 0;
  switch (replyCode_.load()) {
    case kOkSeen:
      if (entry->hasReplyParser) {
        const std::string reply = ReplyText();
        result = catalogue_.ParseReply(key, reply.data(), static_cast<int>(reply.size()));
      } else {
        result = 1;
      }
      break;
    case kErrorSeen:
      result = 0;
      break;
    default:
      return 0;  // aborted: the port went away, no pacing needed
  }
  if (pacing == kPauseLater) {
    pauseOwed_ = true;
  } else {
    Pause(timing_.pauseAfterAnswerMs);
  }
  if (result == 0) return 0;
  sent = text;
  return result;
}

bool CExchange::Pause(int ms) { return !stopEvent_.Wait(ms); }

void CExchange::FinishPause() {
  if (!pauseOwed_) return;
  pauseOwed_ = false;
  Pause(timing_.pauseAfterAnswerMs);
}

void CExchange::ClearReceived() {
  std::lock_guard<std::mutex> lock(receiveMutex_);
  received_.clear();
}

void CExchange::AppendLocked(const char* chunk, int length) {
  if (length <= 0) return;
  const std::size_t size = static_cast<std::size_t>(sizes_.receiveBufferSize);
  const std::size_t n = static_cast<std::size_t>(length);
  std::size_t start = received_.size();
  if (received_.size() + n > size) {
    // Keep the newest characters held, then the chunk; if even that does not
    // fit, keep only the newest bytes so the buffer never overruns.
    const std::size_t keep = std::min<std::size_t>(sizes_.keepOnCut, received_.size());
    received_.erase(0, received_.size() - keep);
    if (keep + n > size) {
      const std::size_t fromChunk = std::min(n, size);
      const std::size_t fromKept = size - fromChunk;
      received_.erase(0, received_.size() - fromKept);
      chunk += n - fromChunk;
      length = static_cast<int>(fromChunk);
    }
    start = 0;  // the kept part may already hold blanks only, but re-scan is cheap
  }
  received_.append(chunk, static_cast<std::size_t>(length));
  // NULs would end the text early for a search; they become blanks.
  std::replace(received_.begin() + static_cast<std::ptrdiff_t>(start), received_.end(), '\0', ' ');
}

void CExchange::AppendReceived(const char* chunk, int length) {
  std::lock_guard<std::mutex> lock(receiveMutex_);
  AppendLocked(chunk, length);
}

void CExchange::AcceptReply(const char* chunk, int length) {
  if (length <= 0) return;
  std::lock_guard<std::mutex> lock(receiveMutex_);
  AppendLocked(chunk, length);
  Recognise();
}

void CExchange::Recognise() {
  const CCommandEntry* entry = catalogue_.FindCommand(currentKey_.load());
  if (!entry) return;
  // Decided before the waiter is woken: a reply holding both texts counts as
  // an error, and the waiter must never see OK first.
  int32_t code = kNoReply;
  if (entry->errorText[0] != '\0' && received_.find(entry->errorText) != std::string::npos) {
    code = kErrorSeen;
  } else if (entry->okText[0] != '\0' && received_.find(entry->okText) != std::string::npos) {
    code = kOkSeen;
  }
  if (code == kNoReply) return;
  replyCode_.store(code);
  replyEvent_.Set();
}

std::string CExchange::ReplyText() const {
  std::lock_guard<std::mutex> lock(receiveMutex_);
  return received_;
}

bool CExchange::ReceivedContains(const char* text) const {
  std::lock_guard<std::mutex> lock(receiveMutex_);
  return received_.find(text) != std::string::npos;
}

void CExchange::AbortWait() {
  replyCode_.store(kAborted);
  replyEvent_.Set();
}

void CExchange::Shutdown() {
  shuttingDown_.store(true);
  stopEvent_.Set();
  AbortWait();
}

