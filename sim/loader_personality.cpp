/*
 * Simulates a boot loader as a byte-driven state machine. On the device thread, OnReceived feeds
 * each byte to TakeByte, which dispatches on mode_: running bytes count pokes toward a restart,
 * listening bytes answer 'B' and 'P', and receiving bytes walk part_ through one frame.
 * FinishFrame validates a complete frame, applies any injected fault, appends the data to image_,
 * and answers; the last frame writes the image file and returns to running. Restart from another
 * thread only raises a flag that OnTick acts on, and OnTick also ends a restart once its delay has
 * passed. Fault rules, timings and results are shared with test threads under mutex_.
 */
#include "sim/loader_personality.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace devsim {
namespace {

// The loader's side of the line, written out here on purpose (see header).
constexpr char kPokeBoot = 'B';
// The loader poke and the greeting are the same byte value.
constexpr char kPokeLoader = 'P';
constexpr char kGreeting = 'P';
// The host's confirm and the loader's refusal are both 0x06; which one a byte means depends on the
// direction and on mode_.
constexpr char kHostConfirm = 0x06;
constexpr uint8_t kFrameStartByte = 0x02;
constexpr uint8_t kEndMore = 0x17;
constexpr uint8_t kEndLast = 0x03;
constexpr char kAccept = 0x05;
constexpr char kRefuse = 0x06;
// The largest data length a frame may announce, and the exact length every non-last frame must
// have; the image is capped at 256 such blocks, i.e. 1,048,576 bytes.
constexpr std::size_t kFullBlock = 4096;
// Start byte, two length bytes, check byte and end byte: a full 4096-byte frame counts as 4101
// bytes in CLoaderFrameTiming.
constexpr std::size_t kHeaderAndTrailer = 5;
// Sent again for every 'B' while listening, not just the first.
const char kBootAnnounce[] = "boot update\r\n";

}  // namespace

// Starting in the loader skips the restart, but bootAnnounced_ starts false, so with
// requireBootAnnounce a 'B' is still needed before 'P' is greeted.
CLoaderPersonality::CLoaderPersonality(ELoaderVariant variant, std::string imagePath,
                                       CLoaderOptions options)
    : variant_(variant),
      imagePath_(std::move(imagePath)),
      options_(options),
      mode_(options.startInLoader ? kListening : kRunning) {}

// One timestamp serves the whole chunk, so frame timings resolve to when chunks arrived, not
// individual bytes.
void CLoaderPersonality::OnReceived(const std::string& bytes, CDeviceOutput& out) {
  const auto now = std::chrono::steady_clock::now();
  for (char c : bytes) TakeByte(c, out, now);
}

// exchange(0) consumes the request, so several Restart calls between two ticks cause one restart.
// Clearing bootAnnounced_ means each restart needs a fresh 'B' when requireBootAnnounce is set.
void CLoaderPersonality::OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) {
  (void)out;
  if (restartRequested_.exchange(0)) BeginRestart(now);
  if (mode_.load() == kRestarting && now >= restartDone_) {
    bootAnnounced_ = false;
    mode_.store(kListening);
  }
}

// Only records the request; mode_ changes on the device thread at the next tick, so InLoader and
// RunsFirmware may show the old mode until then.
void CLoaderPersonality::Restart() { restartRequested_.store(1); }

// A negative delay is clamped to 0, and the next tick then finishes the restart. Resetting part_
// drops any half-received frame; image_ is kept until the next confirm clears it.
void CLoaderPersonality::BeginRestart(std::chrono::steady_clock::time_point now) {
  restartDone_ = now + std::chrono::milliseconds(std::max(0, options_.restartDelayMs));
  pokesInRow_ = 0;
  part_ = kStart;
  mode_.store(kRestarting);
}

void CLoaderPersonality::TakeByte(char c, CDeviceOutput& out,
                                  std::chrono::steady_clock::time_point now) {
  switch (mode_.load()) {
    case kRunning:
      TakeRunningByte(c, now);
      break;
    case kListening:
      TakeListeningByte(c, out);
      break;
    case kGreeted:
      // Block numbering and the image start over at each confirm, so block fault numbers count
      // from 1 after the latest 0x06.
      if (c == kHostConfirm) {
        block_ = 0;
        image_.clear();
        part_ = kStart;
        mode_.store(kReceiving);
      } else if (c == kPokeLoader) {
        Greet(out);  // the host missed the greeting and pokes again
      }
      break;
    case kReceiving:
      TakeFrameByte(c, out, now);
      break;
    default:
      break;  // restarting: nobody listens
  }
}

// Any other byte breaks the run: with restartPokes 3, "BPB" restarts the device but "BPxB" does
// not. A value of 0 or less disables poke restarts. Bytes later in the same chunk arrive while
// restarting and are dropped.
void CLoaderPersonality::TakeRunningByte(char c, std::chrono::steady_clock::time_point now) {
  if (c != kPokeBoot && c != kPokeLoader) {
    pokesInRow_ = 0;
    return;
  }
  ++pokesInRow_;
  if (options_.restartPokes > 0 && pokesInRow_ >= options_.restartPokes) BeginRestart(now);
}

// 'P' is ignored while requireBootAnnounce is set and no 'B' has been seen since the last restart.
// A pending greeting error takes one count per 'P' under the lock and is sent outside it, leaving
// the loader listening; an empty error text still uses a count and then greets.
void CLoaderPersonality::TakeListeningByte(char c, CDeviceOutput& out) {
  if (c == kPokeBoot) {
    bootAnnounced_ = true;
    out.Send(kBootAnnounce);
    return;
  }
  if (c != kPokeLoader) return;
  if (options_.requireBootAnnounce && !bootAnnounced_) return;
  std::string error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (greetingErrorTimes_ > 0) {
      --greetingErrorTimes_;
      error = greetingError_;
    }
  }
  if (!error.empty()) {
    out.Send(error);
    return;
  }
  Greet(out);
}

// Counts every greeting, including repeats while greeted or receiving.
void CLoaderPersonality::Greet(CDeviceOutput& out) {
  greetings_.fetch_add(1);
  mode_.store(kGreeted);
  out.Send(std::string(1, kGreeting));
}

// Bytes other than 0x02 and 'P' are ignored between frames. A 'P' there greets again but does not
// clear image_ or block_; only the following confirm does.
void CLoaderPersonality::TakeFrameByte(char c, CDeviceOutput& out,
                                       std::chrono::steady_clock::time_point now) {
  const auto byte = static_cast<uint8_t>(c);
  switch (part_) {
    case kStart:
      if (byte == kFrameStartByte) {
        current_ = CLoaderFrameTiming{};
        current_.firstByte = now;
        part_ = kLengthHigh;
      } else if (c == kPokeLoader) {
        Greet(out);  // the host starts over after a refusal it saw late
      }
      break;
    case kLengthHigh:
      // The length is big-endian: 0x10 0x00 announces 4096 and is accepted, while 0x10 0x01 (4097)
      // or 0x00 0x00 is refused at once, before any data is read.
      frameLength_ = static_cast<std::size_t>(byte) << 8;
      part_ = kLengthLow;
      break;
    case kLengthLow:
      frameLength_ |= byte;
      if (frameLength_ == 0 || frameLength_ > kFullBlock) {
        Refuse(out, now);
        break;
      }
      frameData_.clear();
      frameData_.reserve(frameLength_);
      part_ = kData;
      break;
    case kData:
      frameData_.push_back(c);
      if (frameData_.size() == frameLength_) part_ = kCheck;
      break;
    case kCheck:
      frameCheck_ = byte;
      part_ = kEnd;
      break;
    case kEnd:
      // part_ is reset before FinishFrame, so the byte after any answer is taken as the start of a
      // new frame.
      part_ = kStart;
      FinishFrame(byte, out, now);
      break;
  }
}

// Every complete frame is counted as received, whether or not it is then refused. For data 0x01
// 0x02 0x03 the RTU check is the XOR 0x00 and the DTU check is the sum 0x06.
void CLoaderPersonality::FinishFrame(uint8_t endByte, CDeviceOutput& out,
                                     std::chrono::steady_clock::time_point now) {
  framesReceived_.fetch_add(1);
  current_.lastByte = now;
  current_.frameBytes = frameLength_ + kHeaderAndTrailer;
  uint8_t check = 0;
  for (char c : frameData_) {
    const auto b = static_cast<uint8_t>(c);
    check = variant_ == ELoaderVariant::kRtu ? static_cast<uint8_t>(check ^ b)
                                             : static_cast<uint8_t>(check + b);
  }
  // Every block but the last is a full one.
  const bool endOk = endByte == kEndLast || (endByte == kEndMore && frameLength_ == kFullBlock);
  // The last frame may hold 1..4096 bytes, but 0x17 requires exactly 4096; the size test refuses a
  // frame that would push the image past 256 full blocks.
  if (check != frameCheck_ || !endOk || image_.size() + frameLength_ > kFullBlock * 256) {
    Refuse(out, now);
    return;
  }
  // Only frames that passed every check get a block number, and fault rules are looked up by that
  // number.
  const int block = ++block_;
  CFaultRule rule{};
  if (TakeFault(block, rule)) {
    switch (rule.fault) {
      case EBlockFault::kNegative:
        Refuse(out, now);
        return;
      case EBlockFault::kSilent:
        // The mode stays receiving and nothing is sent; the timing is still recorded as
        // unacknowledged.
        --block_;  // not taken; a resend is the same block
        RecordTiming(false, now);
        return;
      case EBlockFault::kText:
        out.Send(rule.text);
        framesRefused_.fetch_add(1);
        // Counted as refused without calling Refuse; part_ is already kStart from TakeFrameByte.
        RecordTiming(false, std::chrono::steady_clock::now());
        mode_.store(kListening);
        return;
    }
  }
  image_ += frameData_;
  out.Send(std::string(1, kAccept));
  // The answer time is taken after Send, not from the chunk's timestamp.
  RecordTiming(true, std::chrono::steady_clock::now());
  if (endByte == kEndLast) {
    StoreImage();
    imagesCompleted_.fetch_add(1);
    // Resetting the poke count means restart counting starts fresh under the new firmware.
    pokesInRow_ = 0;
    mode_.store(kRunning);  // boots the new firmware
  }
}

// Sends the refusal and drops back to listening, so the host must greet and confirm again; the
// confirm then clears image_ and block_.
void CLoaderPersonality::Refuse(CDeviceOutput& out, std::chrono::steady_clock::time_point now) {
  (void)now;
  part_ = kStart;
  framesRefused_.fetch_add(1);
  out.Send(std::string(1, kRefuse));
  RecordTiming(false, std::chrono::steady_clock::now());
  mode_.store(kListening);
}

// A rule with times 0 or less never fires. Each firing takes one count and the rule is removed
// when the count reaches zero; SetBlockFault on the same block replaces any earlier rule.
bool CLoaderPersonality::TakeFault(int block, CFaultRule& rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = blockFaults_.find(block);
  if (it == blockFaults_.end() || it->second.times <= 0) return false;
  rule = it->second;
  if (--it->second.times == 0) blockFaults_.erase(it);
  return true;
}

// Stores a copy of current_. A frame refused at its length bytes keeps the default lastByte and a
// frameBytes of 0, because current_ was reset when its 0x02 arrived.
void CLoaderPersonality::RecordTiming(bool acknowledged,
                                      std::chrono::steady_clock::time_point now) {
  current_.answered = now;
  current_.acknowledged = acknowledged;
  std::lock_guard<std::mutex> lock(mutex_);
  timings_.push_back(current_);
}

// The first error is kept, and a successful write clears any earlier one; lastImage_ is published
// even when the file could not be written.
void CLoaderPersonality::StoreImage() {
  std::string error;
  FILE* file = std::fopen(imagePath_.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot open " + imagePath_;
  } else {
    if (std::fwrite(image_.data(), 1, image_.size(), file) != image_.size()) {
      error = "cannot write " + imagePath_;
    }
    if (std::fclose(file) != 0 && error.empty()) error = "cannot close " + imagePath_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  lastImage_ = image_;
  fileError_ = error;
}

void CLoaderPersonality::SetBlockFault(int block, EBlockFault fault, int times,
                                       const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  blockFaults_[block] = CFaultRule{fault, times, text};
}

void CLoaderPersonality::SetGreetingError(const std::string& text, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  greetingError_ = text;
  greetingErrorTimes_ = times;
}

// Only the greeting error count is cleared; the text stays but is unused until SetGreetingError
// sets a new count. Timings are untouched.
void CLoaderPersonality::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  blockFaults_.clear();
  greetingErrorTimes_ = 0;
}

// A restart in progress counts neither as loader nor as firmware.
bool CLoaderPersonality::InLoader() const {
  const int32_t mode = mode_.load();
  return mode == kListening || mode == kGreeted || mode == kReceiving;
}

std::string CLoaderPersonality::LastImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastImage_;
}

std::vector<CLoaderFrameTiming> CLoaderPersonality::Timings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timings_;
}

void CLoaderPersonality::ClearTimings() {
  std::lock_guard<std::mutex> lock(mutex_);
  timings_.clear();
}

std::string CLoaderPersonality::FileError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileError_;
}

}  // namespace devsim
