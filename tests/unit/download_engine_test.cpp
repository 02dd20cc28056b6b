// The download engine against a fake port: start checks, the handshake, the
// frames on the wire, acknowledgements, restarts, time-outs and Cancel, in
// both variants. A scripted loader thread stands in for the receive loop,
// the page's poke timer and the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stop_token>
#include <string>
#include <ostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/event.h"
#include "base/timing_profile.h"
#include "download/download_engine.h"
#include "support/log_lines.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Fakes.

class CFakePort : public CBytePort {
 public:
  // Runs on the writing thread after each write, before WriteData returns:
  // the device answering while the rest of a frame is still going out.
  using WriteHook = std::function<void(const std::string& written)>;

  // IsOpen reports the flag only; WriteData below records writes whether or not the port is open,
  // so a test that closes the port checks that the engine itself stops writing.
  bool IsOpen() const override { return open_.load(); }
  int WriteData(const void* bytes, int length) override {
    // Each write is kept both as its own entry and appended to one running string.
    const std::string written(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
    WriteHook hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      writes_.push_back(written);
      all_ += written;
      // The hook is copied under the lock and run after the lock is released, so a hook that leads
      // to another write on this thread can re-enter WriteData, and SetWriteHook can replace the
      // hook meanwhile.
      hook = hook_;
    }
    if (hook) hook(written);
    return length;
  }
  void SetOpen(bool open) { open_.store(open); }
  void SetWriteHook(WriteHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
  }
  // The separate writes show how a frame was cut into pieces; All shows the bytes as the device
  // receives them.
  std::vector<std::string> Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  // Clears both records but not the hook or the open flag. CScriptedLoader keeps an index into
  // All, so this is only called while no loader runs.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
    all_.clear();
  }

 private:
  std::atomic<bool> open_{true};
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
  std::string all_;
  WriteHook hook_;
};

// One object serves the engine as both its download view and its prompts. Messages and restart
// prompts are stored as "caption|text".
class CFakeView : public CDownloadView, public CPrompts {
 public:
  void OnLogCleared() override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
  }
  void OnLogAppended(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ += text;
  }
  void SetProgressRange(int blocks) override {
    std::lock_guard<std::mutex> lock(mutex_);
    range_ = blocks;
  }
  void SetProgressPosition(int position) override {
    std::lock_guard<std::mutex> lock(mutex_);
    positions_.push_back(position);
  }
  void ShowDownloadingLook(bool downloading) override {
    std::lock_guard<std::mutex> lock(mutex_);
    looks_.push_back(downloading);
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(caption + "|" + text);
  }
  void ShowRestartPrompt(CPromptTicket, const std::string& text, const std::string& caption) override {
    std::lock_guard<std::mutex> lock(mutex_);
    restartPrompts_.push_back(caption + "|" + text);
  }
  // Every confirmation is answered yes.
  bool Confirm(const std::string&, const std::string&) override { return true; }
  void CloseRestartPrompt(CPromptTicket) override { closes_.fetch_add(1); }

  std::string Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  int Range() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return range_;
  }
  std::vector<int> Positions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions_;
  }
  std::vector<bool> Looks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return looks_;
  }
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> RestartPrompts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return restartPrompts_;
  }
  int Closes() const { return closes_.load(); }
  // Only the positions are cleared; looks, messages and the log carry over between cases, so tests
  // read those with back() or from the end.
  void ClearForNextCase() {
    std::lock_guard<std::mutex> lock(mutex_);
    positions_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::string log_;
  // -1 until the engine sets a range.
  int range_ = -1;
  std::vector<int> positions_;
  std::vector<bool> looks_;
  std::vector<std::string> messages_;
  std::vector<std::string> restartPrompts_;
  std::atomic<int> closes_{0};
};


// What a variant must do, written out here rather than taken from the code.
struct CVariantCase {
  const CDownloadVariant* variant;
  bool sumCheck;          // DTU: sum modulo 256, RTU: XOR
  bool sixWrites;         // DTU writes a frame in six pieces
  // The state a greeting leads to in each variant.
  int32_t greetedState;   // 4 Transfer (RTU), 3 LoaderAnswered (DTU)
  // The exact text the engine's log holds as soon as it is built.
  const char* banner;
};

const CVariantCase kRtuCase{&CDownloadVariant::kRtu, false, false, 4,
                            "******Download software version\xEF\xBC\x9AV2.0.1******\r\n"};
const CVariantCase kDtuCase{&CDownloadVariant::kDtu, true, true, 3,
                            "******Download software version\xEF\xBC\x9AV1.1.2******\r\n"};

std::string VariantName(const testing::TestParamInfo<CVariantCase>& info) {
  // Names each instantiation after its variant.
  return info.param.variant->name;
}

// Deterministic pseudo-random bytes: the same length and seed always give the same image,
// different seeds give different blocks, and a resent frame compares equal to its first send. Each
// byte is the low 8 bits of the state shifted right by 16.
std::string Pattern(std::size_t length, unsigned seed = 1) {
  std::string bytes(length, '\0');
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

// A frame as the tests expect it on the wire.
std::string ExpectedFrame(const std::string& data, bool sumCheck, bool last) {
  uint8_t check = 0;
  for (char c : data) {
    check = sumCheck ? static_cast<uint8_t>(check + static_cast<uint8_t>(c))
                     : static_cast<uint8_t>(check ^ static_cast<uint8_t>(c));
  }
  std::string frame;
  frame += '\x02';
  // A 4096-byte block gives the length bytes 0x10 0x00.
  frame += static_cast<char>(data.size() >> 8);
  frame += static_cast<char>(data.size() & 0xFF);
  frame += data;
  frame += static_cast<char>(check);
  frame += last ? '\x03' : '\x17';
  return frame;
}

// ---------------------------------------------------------------------------
// The scripted loader: one thread that plays the page's poke timer, the
// receive loop (including its empty reads) and the device. It answers "B"
// with "boot update", greets every "P" poke, and answers each frame as the
// script says (an empty answer is silence).

class CScriptedLoader {
 public:
  // block: number of the frame since the last greeting, from 1.
  using Script = std::function<std::string(int block)>;

  // The thread starts at once; the engine and the port must outlive this loader, whose destructor
  // stops and joins it.
  CScriptedLoader(CDownloadEngine& engine, CFakePort& port, Script script)
      : engine_(engine), port_(port), script_(std::move(script)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~CScriptedLoader() { Stop(); }
  // Safe to call twice: joinable is false after the first join.
  void Stop() {
    quit_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // With greeting off, "P" pokes are recorded but not answered.
  void SetGreeting(bool on) { greet_.store(on); }

  std::vector<std::string> Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::size_t FrameCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  // Counts loop turns; tests wait for it to grow by a margin so that late writes or log lines
  // would have had time to appear.
  int Turns() const { return turns_.load(); }
  std::string Outside() const {  // bytes seen outside frames
    std::lock_guard<std::mutex> lock(mutex_);
    return outside_;
  }

 private:
  // Each turn gives a poke every fifth turn (ticks 0, 5, 10, …), then answers what was newly
  // written, then plays the receive loop's read that returns nothing, then sleeps 1 ms.
  void Run() {
    int tick = 0;
    while (!quit_.load()) {
      if (tick++ % 5 == 0) engine_.PokeStep();
      Parse();
      engine_.Receive(nullptr, 0);
      turns_.fetch_add(1);
      std::this_thread::sleep_for(1ms);
    }
  }

  // Works on the whole wire text from cursor_ on. A byte other than 0x02 is a byte outside any
  // frame: "B" is answered with "boot update", and "P" (when greeting is on) restarts the block
  // count and is answered with "P". A frame is taken only when all its bytes have arrived; an
  // incomplete one is left for a later turn with cursor_ unchanged, and the bytes inside a frame
  // are never scanned for pokes.
  void Parse() {
    const std::string all = port_.All();
    while (cursor_ < all.size()) {
      const auto c = static_cast<uint8_t>(all[cursor_]);
      if (c != 0x02) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          outside_ += static_cast<char>(c);
        }
        ++cursor_;
        if (c == 'B') Answer("boot update\r\n");
        if (c == 'P' && greet_.load()) {
          block_ = 0;
          Answer("P");
        }
        continue;
      }
      if (all.size() - cursor_ < 3) return;
      // For header bytes 0x02 0x10 0x00, n is 4096 and the frame spans 4101 bytes.
      const std::size_t n = (static_cast<uint8_t>(all[cursor_ + 1]) << 8) |
                            static_cast<uint8_t>(all[cursor_ + 2]);
      if (all.size() - cursor_ < n + 5) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(all.substr(cursor_, n + 5));
      }
      cursor_ += n + 5;
      // block_ is raised before the script is called, so the first frame after a greeting is block
      // 1.
      Answer(script_(++block_));
    }
  }

  void Answer(const std::string& bytes) {
    // An empty answer means silence: nothing is delivered.
    if (!bytes.empty()) engine_.Receive(bytes.data(), static_cast<int>(bytes.size()));
  }

  CDownloadEngine& engine_;
  CFakePort& port_;
  Script script_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> greet_{true};
  std::atomic<int> turns_{0};
  // cursor_ and block_ are only touched on the loader thread, so they are not locked.
  std::size_t cursor_ = 0;
  int block_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> frames_;
  std::string outside_;
  std::thread thread_;
};

// Polls every 1 ms until done returns true, or returns false once the limit (30 s by default) has
// passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

CScriptedLoader::Script AlwaysAck() {
  // In these tests, 0x05 after a frame yields "block ok", and 0x06 after a frame yields "block
  // error".
  return [](int) { return std::string("\x05"); };
}

// What the owner of the engine sees when the activity hook calls it.
struct CActivity {
  bool downloading;
  bool wantsPokes;
  bool operator==(const CActivity&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const CActivity& a) {
    return out << "{downloading " << a.downloading << ", wants pokes " << a.wantsPokes << "}";
  }
};

class CActivityRecorder {
 public:
  struct CCall {
    CActivity activity;
    // Lets a test tell whether the hook ran before or after the restart prompt opened.
    std::size_t restartPrompts;  // restart prompts shown by then
  };

  void Attach(CDownloadEngine& engine, const CFakeView& view) {
    // The hook reads the engine's state at the moment of each call. The engine's threads call it,
    // so the recorder and the view must outlive the engine.
    engine.SetActivityHook([this, &engine, &view] {
      const CCall call{{engine.IsDownloading(), engine.WantsPokes()}, view.RestartPrompts().size()};
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(call);
    });
  }
  std::vector<CCall> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // What the latest call saw; {false, false} before any.
  CActivity Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.empty() ? CActivity{false, false} : calls_.back().activity;
  }
  std::size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CCall> calls_;
};

// ---------------------------------------------------------------------------

class DownloadEngineTest : public testing::TestWithParam<CVariantCase> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six trailing X's with a unique name and creates the directory.
    std::string dir = "/tmp/download_engine_" + std::string(6, 'X');  // mkdtemp's template
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    // Tests that change timing_ do so before MakeEngine, which hands timing_ to the engine.
    timing_ = CTimingProfile::Short();
  }
  void TearDown() override {
    // The teardown order matters. The hook is cleared first, since a hook may capture the engine.
    // The loader is destroyed before the engine, because its thread calls into the engine. Only
    // then is the directory removed.
    port_.SetWriteHook(nullptr);
    loader_.reset();
    engine_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  CDownloadEngine& MakeEngine() {
    // Replaces any engine already built; view_ is passed twice, as the view and as the prompts.
    engine_ = std::make_unique<CDownloadEngine>(*GetParam().variant, port_, view_, view_, timing_);
    return *engine_;
  }

  std::string WriteImage(const std::string& bytes, const std::string& name = "image.bin") {
    std::string path = dir_ + "/" + name;
    // A file with the same name is overwritten, so reusing the default name across cases is fine.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Starts a download of `image` and lets the scripted loader run it.
  void RunLoader(const std::string& image, CScriptedLoader::Script script,
                 const std::string& type = "APP") {
    // An engine already built by the test, for example after changing timing_, is reused. The
    // loader starts only after the download has started, so its first poke finds the download
    // running.
    auto& engine = engine_ ? *engine_ : MakeEngine();
    ASSERT_EQ(engine.StartDownload(WriteImage(image), type), CDownloadEngine::kStarted);
    loader_ = std::make_unique<CScriptedLoader>(engine, port_, std::move(script));
  }

  void WaitIdle() {
    // Waits up to 30 s for the download to end, then requires state 0.
    ASSERT_TRUE(WaitUntil([this] { return !engine_->IsDownloading(); }))
        << "download did not end; state " << engine_->State();
    EXPECT_EQ(engine_->State(), 0);
  }

  std::string dir_;
  CTimingProfile timing_;
  CFakePort port_;
  CFakeView view_;
  CActivityRecorder activity_;  // outlives the engine, whose threads call it
  // Declared before loader_, so loader_ is destroyed first even without TearDown.
  std::unique_ptr<CDownloadEngine> engine_;
  std::unique_ptr<CScriptedLoader> loader_;
};

// ---------------------------------------------------------------------------
// Start checks.

TEST_P(DownloadEngineTest, RefusedStartsShowTheirMessageAndChangeNothing) {
  struct CCase {
    const char* name;
    bool portOpen;
    // Sentinel lengths: -1 gives a path with no file, -2 leaves the path empty, and -3 uses the
    // directory itself.
    long fileLength;  // -1: no file at that path; -2: empty path; -3: a directory
    CDownloadEngine::EStartResult result;
    const char* message;  // caption|text, empty: a message naming the file
  };
  // Zero bytes and anything from 1048576 bytes up are refused for length, so 1048575 is the
  // largest image accepted.
  const CCase cases[] = {
      {"port closed", false, 100, CDownloadEngine::kPortNotOpen, "Tips|Please open port"},
      {"empty path", true, -2, CDownloadEngine::kNoFile, "Tips|Please select file"},
      {"empty file", true, 0, CDownloadEngine::kFileLengthError,
       "File length error|Please select file"},
      {"1 MiB", true, 1048576, CDownloadEngine::kFileLengthError,
       "File length error|Please select file"},
      {"over 1 MiB", true, 1048577, CDownloadEngine::kFileLengthError,
       "File length error|Please select file"},
      {"missing file", true, -1, CDownloadEngine::kFileUnreadable, ""},
      {"directory", true, -3, CDownloadEngine::kFileUnreadable, ""},
  };
  auto& engine = MakeEngine();
  const std::string logBefore = engine.LogText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port_.SetOpen(c.portOpen);
    std::string path;
    if (c.fileLength >= 0) path = WriteImage(std::string(static_cast<std::size_t>(c.fileLength), 'x'));
    if (c.fileLength == -1) path = dir_ + "/no_such.bin";
    if (c.fileLength == -3) path = dir_;
    const auto messagesBefore = view_.Messages().size();
    EXPECT_EQ(engine.StartDownload(path, "APP"), c.result);
    const auto messages = view_.Messages();
    ASSERT_EQ(messages.size(), messagesBefore + 1);
    // An empty expected message means only that the message must name the path.
    if (*c.message) {
      EXPECT_EQ(messages.back(), c.message);
    } else {
      EXPECT_NE(messages.back().find(path), std::string::npos) << messages.back();
    }
    EXPECT_FALSE(engine.IsDownloading());
    EXPECT_EQ(engine.State(), 0);
    // A poke after a refused start must write nothing; the empty wire is checked after the loop.
    engine.PokeStep();
  }
  EXPECT_TRUE(port_.All().empty());
  EXPECT_TRUE(view_.RestartPrompts().empty());
  EXPECT_TRUE(view_.Looks().empty());
  // Refused starts add nothing to the log.
  EXPECT_EQ(engine.LogText(), logBefore);
}

TEST_P(DownloadEngineTest, StartLogsPromptsAndPokesByProgramType) {
  struct CCase {
    const char* type;
    char poke;
    int32_t state;
  };
  // Only the exact text "BOOT" pokes "B" from state 1. Lowercase, a trailing space or an empty
  // type all poke "P" from state 2.
  const CCase cases[] = {{"BOOT", 'B', 1}, {"APP", 'P', 2}, {"boot", 'P', 2}, {"BOOT ", 'P', 2}, {"", 'P', 2}};
  auto& engine = MakeEngine();
  EXPECT_EQ(engine.LogText(), GetParam().banner);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    port_.Forget();
    ASSERT_EQ(engine.StartDownload(WriteImage(std::string(10000, 'i')), c.type),
              CDownloadEngine::kStarted);
    EXPECT_TRUE(engine.IsDownloading());
    EXPECT_EQ(engine.State(), c.state);
    // 10000 bytes make three blocks: 4096 + 4096 + 1808.
    EXPECT_EQ(view_.Range(), 3);
    EXPECT_EQ(view_.Looks().back(), true);
    EXPECT_EQ(view_.RestartPrompts().back(), "Tips|Please restart device");
    engine.PokeStep();
    engine.PokeStep();
    EXPECT_EQ(port_.All(), std::string(2, c.poke));
    // Cancel stops the pokes at once and restores the page.
    EXPECT_TRUE(engine.StopDownload());
    EXPECT_EQ(engine.State(), 0);
    EXPECT_EQ(view_.Looks().back(), false);
    EXPECT_EQ(view_.Positions().back(), 0);
    engine.PokeStep();
    EXPECT_EQ(port_.All(), std::string(2, c.poke));
  }
  // One begin line per case; the log is kept across downloads and still starts with the banner.
  const auto lines = LogMessages(engine.LogText());
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_EQ(line, "begin download  now \r\n");
  EXPECT_EQ(engine.LogText().rfind(GetParam().banner, 0), 0u);
}

TEST_P(DownloadEngineTest, LargestAcceptedImageHas256Blocks) {
  auto& engine = MakeEngine();
  ASSERT_EQ(engine.StartDownload(WriteImage(std::string(1048575, 'i')), "APP"),
            CDownloadEngine::kStarted);
  // 1048575 bytes make 255 full blocks plus one block of 4095, so 256 blocks.
  EXPECT_EQ(view_.Range(), 256);
  // A second press while running is a Cancel.
  engine.PressDownloadButton("", "APP");
  EXPECT_FALSE(engine.IsDownloading());
  EXPECT_TRUE(view_.Messages().empty());
}

TEST_P(DownloadEngineTest, ClearEmptiesTheLogAndTheNextLineIsTheBeginLine) {
  auto& engine = MakeEngine();
  engine.ClearLog();
  EXPECT_EQ(engine.LogText(), "");
  EXPECT_EQ(view_.Log(), "");
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "APP"), CDownloadEngine::kStarted);
  // After clearing, the log holds exactly one line: a timestamp prefix followed by the begin text.
  EXPECT_TRUE(std::regex_match(
      engine.LogText(),
      std::regex(R"(<Time:\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}>:begin download  now \r\n)")))
      << engine.LogText();
  EXPECT_EQ(view_.Log(), engine.LogText());
}

// ---------------------------------------------------------------------------
// Receive path, handshake.

TEST_P(DownloadEngineTest, BootUpdateSplitOverTwoReadsMovesOnToLoaderPokes) {
  auto& engine = MakeEngine();
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "BOOT"), CDownloadEngine::kStarted);
  // Nine bytes that end inside "boot update"; the text is found only when the next read completes
  // it.
  engine.Receive("\r\nboot up", 9);
  EXPECT_EQ(engine.State(), 1);
  engine.Receive("date\r\n", 6);
  // State 2 means pokes have turned to "P".
  EXPECT_EQ(engine.State(), 2);
  engine.PokeStep();
  EXPECT_EQ(port_.All(), "P");
}

TEST_P(DownloadEngineTest, BootUpdateByteByByteIsFoundToo) {
  auto& engine = MakeEngine();
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "BOOT"), CDownloadEngine::kStarted);
  // A leading NUL and other junk come before the text, and each byte is followed by an empty read
  // that must not lose the bytes gathered so far.
  const std::string text = std::string("\0junk boot update\r\n", 19);
  for (std::size_t i = 0; i < text.size(); ++i) {
    engine.Receive(&text[i], 1);
    engine.Receive(nullptr, 0);
  }
  EXPECT_EQ(engine.State(), 2);
}

TEST_P(DownloadEngineTest, GreetingOnlyCountsAsTheFirstByteOfARead) {
  // Ack waits are raised to 60 s so the block cannot time out before the state is checked.
  timing_.ackWaitMs = timing_.dtuAckWaitMs = 60000;  // the state is looked at after the frame
  auto& engine = MakeEngine();
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "APP"), CDownloadEngine::kStarted);
  // A "P" that is not the first byte of its read is not a greeting, so nothing is written and the
  // prompt stays open.
  engine.Receive("xP", 2);
  engine.Receive("\r\nP", 3);
  EXPECT_EQ(engine.State(), 2);
  EXPECT_EQ(port_.All(), "");
  EXPECT_EQ(view_.Closes(), 0);

  engine.Receive("P\r\n", 3);
  // A read starting with "P" is answered with 0x06 and closes the restart prompt.
  EXPECT_EQ(view_.Closes(), 1);
  ASSERT_FALSE(port_.Writes().empty());
  EXPECT_EQ(port_.Writes().front(), "\x06");
  EXPECT_EQ(engine.State(), GetParam().greetedState);
  if (GetParam().greetedState == 3) {
    // DTU: the frames begin once a poll reads nothing.
    EXPECT_EQ(engine.State(), 3);
    EXPECT_EQ(port_.All(), "\x06");
    engine.Receive(nullptr, 0);
    EXPECT_NE(engine.State(), 3);
  }
  // The first frame follows the 0x06 answer.
  ASSERT_TRUE(WaitUntil([this] { return port_.All().size() >= 9; }));
  EXPECT_EQ(port_.All(), "\x06" + ExpectedFrame("abc", GetParam().sumCheck, true));
}

TEST_P(DownloadEngineTest, GreetingWithErrorTextAnswersButStaysWaitingForTheLoader) {
  auto& engine = MakeEngine();
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "APP"), CDownloadEngine::kStarted);
  // Starts with "P", so it is answered, but the error text that follows keeps the engine waiting
  // for the loader.
  engine.Receive("Perr_boot\r\n", 11);
  EXPECT_EQ(port_.All(), "\x06");
  EXPECT_EQ(view_.Closes(), 1);
  EXPECT_EQ(engine.State(), 2);
  engine.Receive(nullptr, 0);
  EXPECT_EQ(engine.State(), 2);
  // Still in state 2, so the poke sends "P" again.
  engine.PokeStep();
  EXPECT_EQ(port_.All(), "\x06P");
  // The error text is spent: the next greeting is taken.
  engine.Receive("P", 1);
  engine.Receive(nullptr, 0);
  // 11 bytes: 0x06, "P" and 0x06 plus the 8-byte frame.
  ASSERT_TRUE(WaitUntil([this] { return port_.All().size() >= 11; }));
  EXPECT_EQ(port_.All(), "\x06P\x06" + ExpectedFrame("abc", GetParam().sumCheck, true));
}

TEST_P(DownloadEngineTest, ErrorTextWhileWaitingForTheLoaderIsSpentOnce) {
  timing_.ackWaitMs = timing_.dtuAckWaitMs = 60000;
  auto& engine = MakeEngine();
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "APP"), CDownloadEngine::kStarted);
  // Error text split over two reads is consumed while waiting; the plain "P" that follows is taken
  // as a greeting.
  engine.Receive("err", 3);
  engine.Receive("_input_1\r\n", 10);
  EXPECT_EQ(engine.State(), 2);
  engine.Receive("P", 1);
  EXPECT_EQ(engine.State(), GetParam().greetedState);
}

// ---------------------------------------------------------------------------
// Transfers.

TEST_P(DownloadEngineTest, ImagesGoOutInTheExpectedFramesAndEndIdle) {
  struct CCase {
    std::size_t length;
    std::vector<std::size_t> blocks;
  };
  // 4096 bytes give one full block, 4097 give a full block plus one of 1 byte, and 8192 give two
  // full blocks.
  const CCase cases[] = {{4096, {4096}}, {4097, {4096, 1}}, {8192, {4096, 4096}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    port_.Forget();
    view_.ClearForNextCase();
    // The length doubles as the seed, so each case sends different bytes.
    const std::string image = Pattern(c.length, static_cast<unsigned>(c.length));
    RunLoader(image, AlwaysAck());
    WaitIdle();
    loader_->Stop();

    const auto frames = loader_->Frames();
    ASSERT_EQ(frames.size(), c.blocks.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const bool last = i + 1 == frames.size();
      EXPECT_EQ(frames[i], ExpectedFrame(image.substr(offset, c.blocks[i]), GetParam().sumCheck, last))
          << "frame " << i;
      offset += c.blocks[i];
    }
    // How the frames were written.
    std::vector<std::size_t> sizes;
    for (const auto& w : port_.Writes()) sizes.push_back(w.size());
    // DTU frames go out in six writes: start byte, two length bytes, data, check and end byte. RTU
    // frames go out as one write of n + 5 bytes.
    std::vector<std::size_t> expected = {1};  // the greeting's answer
    for (std::size_t n : c.blocks) {
      if (GetParam().sixWrites) {
        expected.insert(expected.end(), {1, 1, 1, n, 1, 1});
      } else {
        expected.push_back(n + 5);
      }
    }
    // Pokes before the greeting are single bytes; compare from the answer on.
    ASSERT_GE(sizes.size(), expected.size());
    // Only the last expected.size() writes are kept, which drops the pokes written before the
    // greeting.
    sizes.erase(sizes.begin(), sizes.end() - static_cast<long>(expected.size()));
    EXPECT_EQ(sizes, expected);

    auto lines = LogMessages(engine_->LogText());
    std::vector<std::string> want = {"begin download  now \r\n"};
    for (std::size_t b = 1; b <= c.blocks.size(); ++b) {
      want.push_back("download " + std::to_string(b) + " block ok\r\n");
    }
    want.push_back("download success ok\r\n");
    ASSERT_GE(lines.size(), want.size());
    // The engine and its log carry over between cases, so only the last lines are compared.
    lines.erase(lines.begin(), lines.end() - static_cast<long>(want.size()));
    EXPECT_EQ(lines, want);

    std::vector<int> positions;
    for (std::size_t b = 1; b <= c.blocks.size(); ++b) positions.push_back(static_cast<int>(b));
    // Positions count 1 to the number of blocks, then 0 when the download stops.
    positions.push_back(0);  // the stop step
    EXPECT_EQ(view_.Positions(), positions);
    EXPECT_EQ(view_.Looks().back(), false);
    // Destroyed before the next case so that the new loader starts reading the cleared wire from
    // the beginning.
    loader_.reset();
  }
}

TEST_P(DownloadEngineTest, NegativeAckOfBlockThreeRestartsFromBlockOneAndCompletes) {
  std::atomic<int> naks{0};
  // 5 × 4096 + 10 bytes make six blocks, the last one 10 bytes long.
  const std::string image = Pattern(5 * 4096 + 10);
  RunLoader(image, [&naks](int block) {
    // Only the first frame numbered 3 is refused; fetch_add returns the count before it is raised.
    if (block == 3 && naks.fetch_add(1) == 0) return std::string("\x06");
    return std::string("\x05");
  });
  WaitIdle();
  loader_->Stop();
  const auto lines = LogMessages(engine_->LogText());
  const std::vector<std::string> want = {
      "begin download  now \r\n",  "download 1 block ok\r\n", "download 2 block ok\r\n",
      "download 3 block error\r\n", "download 1 block ok\r\n", "download 2 block ok\r\n",
      "download 3 block ok\r\n",    "download 4 block ok\r\n", "download 5 block ok\r\n",
      "download 6 block ok\r\n",    "download success ok\r\n"};
  EXPECT_EQ(lines, want);
  // The refused block sets no position; after the restart the bar counts from 1 again.
  EXPECT_EQ(view_.Positions(), (std::vector<int>{1, 2, 1, 2, 3, 4, 5, 6, 0}));
  // After the refusal the program poked "P" again and the loader greeted.
  const auto frames = loader_->Frames();
  // Nine frames: blocks 1 to 3, then blocks 1 to 6 again after the new greeting.
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_EQ(frames[3], frames[0]);
  EXPECT_EQ(frames[8], ExpectedFrame(image.substr(5 * 4096), GetParam().sumCheck, true));
}

TEST_P(DownloadEngineTest, SilenceTimesOutFinishesAndReturnsIdle) {
  const std::string image = Pattern(3 * 4096);
  // Block 2 is never answered, so its wait under the Short timing runs out, the download ends and
  // no restart follows.
  RunLoader(image, [](int block) { return block == 2 ? std::string() : std::string("\x05"); });
  WaitIdle();
  const auto lines = LogMessages(engine_->LogText());
  const std::vector<std::string> want = {"begin download  now \r\n", "download 1 block ok\r\n",
                                         "download 2 block error\r\n"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(view_.Looks().back(), false);
  // Idle for good: no pokes, no frames.
  const std::string wire = port_.All();
  const int turns = loader_->Turns();
  // Thirty turns give about six pokes' worth of chances for stray writes.
  ASSERT_TRUE(WaitUntil([&] { return loader_->Turns() > turns + 30; }));
  EXPECT_EQ(port_.All(), wire);
}

TEST_P(DownloadEngineTest, CancelDuringAnAcknowledgementWaitEndsSilently) {
  // The 60 s wait ensures the cancel arrives while block 2 is still waiting.
  timing_.ackWaitMs = timing_.dtuAckWaitMs = 60000;
  MakeEngine();
  RunLoader(Pattern(3 * 4096), [](int block) { return block == 2 ? std::string() : std::string("\x05"); });
  // Two frames seen, and the second is unanswered, so the engine is inside that wait.
  ASSERT_TRUE(WaitUntil([this] { return loader_->FrameCount() == 2; }));
  const std::string logBefore = engine_->LogText();
  engine_->PressDownloadButton("", "APP");  // Cancel
  EXPECT_FALSE(engine_->IsDownloading());
  EXPECT_EQ(engine_->State(), 0);
  const std::string wire = port_.All();
  // Give a late line or poke every chance to show up.
  const int turns = loader_->Turns();
  ASSERT_TRUE(WaitUntil([&] { return loader_->Turns() > turns + 100; }));
  // The cancelled wait logs no error line and writes nothing, even after 100 loader turns.
  EXPECT_EQ(engine_->LogText(), logBefore);
  EXPECT_EQ(port_.All(), wire);
  EXPECT_EQ(view_.Looks().back(), false);
  EXPECT_EQ(view_.Positions().back(), 0);
}

TEST_P(DownloadEngineTest, NewDownloadAfterCancelIsNotDisturbedByTheOldWait) {
  timing_.ackWaitMs = timing_.dtuAckWaitMs = 60000;
  MakeEngine();
  std::atomic<bool> silent{true};
  // The first download is never answered; after the switch every frame is acknowledged.
  RunLoader(Pattern(2 * 4096), [&silent](int) { return silent.load() ? std::string() : std::string("\x05"); });
  ASSERT_TRUE(WaitUntil([this] { return loader_->FrameCount() == 1; }));
  engine_->StopDownload();
  silent.store(false);
  // 2 × 4096 + 1 bytes make three blocks.
  const std::string image = Pattern(2 * 4096 + 1, 9);
  ASSERT_EQ(engine_->StartDownload(WriteImage(image, "second.bin"), "APP"), CDownloadEngine::kStarted);
  WaitIdle();
  const auto frames = loader_->Frames();
  // Four frames: the old download's block 1, then the new image's three blocks.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1], ExpectedFrame(image.substr(0, 4096), GetParam().sumCheck, false));
  EXPECT_EQ(frames[3], ExpectedFrame(image.substr(8192), GetParam().sumCheck, true));
  const auto lines = LogMessages(engine_->LogText());
  EXPECT_EQ(lines.back(), "download success ok\r\n");
  // The end of the old, cancelled wait must not log an error for the new download.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "download 1 block error\r\n"), 0);
}

TEST_P(DownloadEngineTest, LoaderErrorTextDuringTransferIsARefusal) {
  std::atomic<int> errors{0};
  RunLoader(Pattern(3 * 4096), [&errors](int block) {
    // Only the first frame numbered 2 gets the error text, which counts as a refusal and restarts
    // from block 1.
    if (block == 2 && errors.fetch_add(1) == 0) return std::string("\r\nerr_check\r\n");
    return std::string("\x05");
  });
  WaitIdle();
  const auto lines = LogMessages(engine_->LogText());
  const std::vector<std::string> want = {
      "begin download  now \r\n",  "download 1 block ok\r\n", "download 2 block error\r\n",
      "download 1 block ok\r\n",  "download 2 block ok\r\n", "download 3 block ok\r\n",
      "download success ok\r\n"};
  EXPECT_EQ(lines, want);
}

TEST_P(DownloadEngineTest, InputErrorOfTheLoader) {
  std::atomic<int> errors{0};
  RunLoader(Pattern(2 * 4096), [&errors](int block) {
    if (block == 2 && errors.fetch_add(1) == 0) return std::string("err_input_1\r\n");
    return std::string("\x05");
  });
  WaitIdle();
  const auto lines = LogMessages(engine_->LogText());
  if (GetParam().variant == &CDownloadVariant::kDtu) {
    // Back to poking "P"; the block's wait runs out and the download ends.
    const std::vector<std::string> want = {"begin download  now \r\n", "download 1 block ok\r\n",
                                           "download 2 block error\r\n"};
    EXPECT_EQ(lines, want);
    const std::string outside = loader_->Outside();
    // At least two "P" pokes outside frames show that poking resumed after the error text.
    EXPECT_GE(std::count(outside.begin(), outside.end(), 'P'), 2);
  } else {
    // An error text like any other: a refusal, and the image again from block 1.
    const std::vector<std::string> want = {
        "begin download  now \r\n",  "download 1 block ok\r\n", "download 2 block error\r\n",
        "download 1 block ok\r\n",  "download 2 block ok\r\n", "download success ok\r\n"};
    EXPECT_EQ(lines, want);
  }
}

TEST_P(DownloadEngineTest, ClosedPortSkipsWritesAndTheWaitTimesOut) {
  std::atomic<bool> closeNow{false};
  RunLoader(Pattern(3 * 4096), [&](int block) {
    if (block == 1) {
      // The port is closed while block 1 is answered, so block 2 is never written and its wait
      // runs out.
      port_.SetOpen(false);
      closeNow.store(true);
    }
    return std::string("\x05");
  });
  WaitIdle();
  // Confirms the script actually ran the closing branch.
  ASSERT_TRUE(closeNow.load());
  // The engine skipped the write of block 2 on the closed port, so only one frame reached the
  // fake.
  EXPECT_EQ(loader_->FrameCount(), 1u);
  const auto lines = LogMessages(engine_->LogText());
  const std::vector<std::string> want = {"begin download  now \r\n", "download 1 block ok\r\n",
                                         "download 2 block error\r\n"};
  EXPECT_EQ(lines, want);
}

TEST_P(DownloadEngineTest, DestroyingTheEngineMidTransferDoesNotHang) {
  // 600000 ms is ten minutes, far past the one-second limit below.
  timing_.ackWaitMs = timing_.dtuAckWaitMs = 600000;
  MakeEngine();
  // The loader never answers a frame.
  RunLoader(Pattern(3 * 4096), [](int) { return std::string(); });
  ASSERT_TRUE(WaitUntil([this] { return loader_->FrameCount() == 1; }));
  // The loader thread is stopped first so that nothing calls into the engine while it is
  // destroyed.
  loader_.reset();
  const auto start = std::chrono::steady_clock::now();
  engine_.reset();  // joins the transfer thread out of its ten-minute wait
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// ---------------------------------------------------------------------------
// The activity hook, by which the owner runs its pokes and the receive loop's
// empty reads only while a download needs them.

TEST_P(DownloadEngineTest, ActivityHookFollowsStartGreetingRefusalEndAndStop) {
  auto& engine = MakeEngine();
  activity_.Attach(engine, view_);
  const CActivity idle{false, false};
  const CActivity poking{true, true};
  const CActivity transferring{true, false};

  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "APP"), CDownloadEngine::kStarted);
  ASSERT_GE(activity_.Count(), 1u);
  EXPECT_EQ(activity_.Last(), poking);
  // Told before the restart prompt opened: the pokes must run behind it.
  EXPECT_EQ(activity_.Calls().front().restartPrompts, 0u);
  EXPECT_EQ(activity_.Calls().front().activity, poking);

  // The greeting (and, for the DTU, the quiet poll after it): no more pokes.
  engine.Receive("P", 1);
  // The empty read moves the DTU on from state 3; for the RTU it changes nothing.
  engine.Receive(nullptr, 0);
  EXPECT_EQ(activity_.Last(), transferring);

  // A refusal of block 1 sends the program back to poking "P".
  ASSERT_TRUE(WaitUntil([this] { return port_.All().size() >= 1 + 8; }));
  // 0x06 after a frame is a refusal.
  engine.Receive("\x06", 1);
  ASSERT_TRUE(WaitUntil([this] { return activity_.Last() == CActivity{true, true}; }))
      << activity_.Last();
  EXPECT_TRUE(engine.WantsPokes());

  // Greeted again; block 1 acknowledged ends the download.
  engine.Receive("P", 1);
  engine.Receive(nullptr, 0);
  EXPECT_EQ(activity_.Last(), transferring);
  // Eighteen bytes: two answers and two 8-byte frames.
  ASSERT_TRUE(WaitUntil([this] { return port_.All().size() >= 2 * (1 + 8); }));
  engine.Receive("\x05", 1);
  ASSERT_TRUE(WaitUntil([this] { return activity_.Last() == CActivity{false, false}; }))
      << activity_.Last();
  EXPECT_FALSE(engine.IsDownloading());
  EXPECT_EQ(LogMessages(engine.LogText()).back(), "download success ok\r\n");

  // "BOOT" pokes too, before and after "boot update"; Cancel ends them.
  ASSERT_EQ(engine.StartDownload(WriteImage("abc"), "BOOT"), CDownloadEngine::kStarted);
  EXPECT_EQ(activity_.Last(), poking);
  engine.Receive("boot update\r\n", 13);
  // After "boot update" the pokes continue, now as "P".
  EXPECT_TRUE(engine.WantsPokes());
  EXPECT_TRUE(engine.StopDownload());
  EXPECT_EQ(activity_.Last(), idle);
  EXPECT_FALSE(engine.WantsPokes());
}

// ---------------------------------------------------------------------------
// Files that cannot be read.

enum class EUnreadablePath { kMissing, kDirectory, kFifo, kDevice, kNoReadPermission };

struct CUnreadableCase {
  const char* name;
  EUnreadablePath kind;
  // The text expected after the path in the message.
  const char* reason;  // after "Cannot open the file: <path>: "
};

const CUnreadableCase kUnreadableCases[] = {
    {"Missing", EUnreadablePath::kMissing, "No such file or directory"},
    {"Directory", EUnreadablePath::kDirectory, "not a regular file"},
    {"Fifo", EUnreadablePath::kFifo, "not a regular file"},
    {"DevNull", EUnreadablePath::kDevice, "not a regular file"},
    {"NoReadPermission", EUnreadablePath::kNoReadPermission, "Permission denied"},
};

class DownloadUnreadableFileTest : public testing::TestWithParam<CUnreadableCase> {
 protected:
  void SetUp() override {
    std::string dir = "/tmp/download_unreadable_" + std::string(6, 'X');  // mkdtemp's template
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    engine_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // The FIFO has no writer, so a blocking open for reading would wait. The file made write-only
  // for its owner (mode 0200) cannot be opened for reading.
  std::string MakePath(EUnreadablePath kind) {
    switch (kind) {
      case EUnreadablePath::kMissing:
        return dir_ + "/no_such.bin";
      case EUnreadablePath::kDirectory:
        return dir_;
      case EUnreadablePath::kFifo: {
        const std::string path = dir_ + "/pipe.bin";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
      }
      case EUnreadablePath::kDevice:
        return "/dev/null";
      case EUnreadablePath::kNoReadPermission: {
        const std::string path = dir_ + "/locked.bin";
        std::ofstream(path, std::ios::binary) << "firmware";
        EXPECT_EQ(::chmod(path.c_str(), 0200), 0);
        return path;
      }
    }
    // Reached only for a value outside the enumerators.
    return {};
  }

  std::string dir_;
  CFakePort port_;
  CFakeView view_;
  std::unique_ptr<CDownloadEngine> engine_;
};

TEST_P(DownloadUnreadableFileTest, IsRefusedWithTheReason) {
  const CUnreadableCase& c = GetParam();
  if (c.kind == EUnreadablePath::kNoReadPermission && ::geteuid() == 0) {
    // File permission bits do not stop root from reading.
    GTEST_SKIP() << "running as root, which reads any file";
  }
  engine_ = std::make_unique<CDownloadEngine>(CDownloadVariant::kRtu, port_, view_, view_,
                                              CTimingProfile::Short());
  const std::string logBefore = engine_->LogText();
  const std::string path = MakePath(c.kind);

  // On another thread, so that an open waiting for a FIFO's writer fails the
  // test instead of hanging it.
  std::atomic<bool> returned{false};
  // Written on the start thread and read only after the join, which orders the two.
  CDownloadEngine::EStartResult result = CDownloadEngine::kStarted;
  std::thread start([&] {
    result = engine_->StartDownload(path, "APP");
    returned.store(true);
  });
  const bool inTime = WaitUntil([&] { return returned.load(); });
  // For a FIFO, a non-blocking open for writing gives the blocked reader a writer, so its open
  // returns and the thread can be joined.
  if (!inTime) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets that open return
  start.join();
  ASSERT_TRUE(inTime) << "the start blocked on " << path;

  EXPECT_EQ(result, CDownloadEngine::kFileUnreadable);
  EXPECT_EQ(view_.Messages(),
            std::vector<std::string>{"Tips|Cannot open the file: " + path + ": " + c.reason});
  EXPECT_FALSE(engine_->IsDownloading());
  EXPECT_EQ(engine_->State(), 0);
  EXPECT_TRUE(view_.RestartPrompts().empty());
  EXPECT_TRUE(view_.Looks().empty());
  EXPECT_EQ(engine_->LogText(), logBefore);
  // After the refused start, a poke still writes nothing.
  engine_->PokeStep();
  EXPECT_EQ(port_.All(), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, DownloadUnreadableFileTest, testing::ValuesIn(kUnreadableCases),
                         [](const testing::TestParamInfo<CUnreadableCase>& info) {
                           // Each case is named after its path kind.
                           return std::string(info.param.name);
                         });

// Every test of DownloadEngineTest runs once per variant.
INSTANTIATE_TEST_SUITE_P(Variants, DownloadEngineTest, testing::Values(kRtuCase, kDtuCase),
                         VariantName);

// ---------------------------------------------------------------------------
// The DTU loader asking for a new handshake while a frame is going out: the
// program resends that block after the new greeting, and the progress bar
// counts from 0 again from there.

class DownloadEngineDtuTest : public DownloadEngineTest {};

TEST_P(DownloadEngineDtuTest, BlockResentAfterANewHandshakeCountsTheBarFromZero) {
  auto& engine = MakeEngine();
  // Four full blocks.
  const std::string image = Pattern(4 * 4096, 21);
  // The loader's answer to block 2 comes through the receive path while the
  // frame is still being written: the write of its data (the DTU writes a
  // frame in six pieces; the data piece is the only one of 4096 bytes) lasts
  // until the answer has been taken in.
  auto answerDue = std::make_shared<CEvent>(true);
  // Shared with the hook and the receive thread, which may outlive this scope's lambdas' callers.
  auto dataWrites = std::make_shared<std::atomic<int>>(0);
  port_.SetWriteHook([&engine, answerDue, dataWrites](const std::string& written) {
    // Acts only on the second 4096-byte write, which carries block 2's data; fetch_add runs only
    // for writes of that size. The hook then holds the write open until the engine leaves state 4,
    // that is, until the error text has been taken in.
    if (written.size() != 4096 || dataWrites->fetch_add(1) != 1) return;
    answerDue->Set();
    WaitUntil([&engine] { return engine.State() != 4; });
  });
  // Plays the receive path: it waits in 10 ms steps for the cue, delivers the error text once and
  // returns. The jthread requests stop and joins when it goes out of scope.
  std::jthread receivePath([&engine, answerDue](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (!answerDue->Wait(10)) continue;
      engine.Receive("err_input_1\r\n", 13);
      return;
    }
  });
  RunLoader(image, AlwaysAck());
  WaitIdle();
  loader_->Stop();

  // No wait for the cut-off block, so no error line; block numbers stay those of the image.
  EXPECT_EQ(LogMessages(engine.LogText()),
            (std::vector<std::string>{"begin download  now \r\n", "download 1 block ok\r\n",
                                      "download 2 block ok\r\n", "download 3 block ok\r\n",
                                      "download 4 block ok\r\n", "download success ok\r\n"}));
  // Block 1 sets 1. The bar restarts at the new handshake, so the resent block 2 sets 1, block 3
  // sets 2, block 4 sets 3, and the stop sets 0.
  EXPECT_EQ(view_.Positions(), (std::vector<int>{1, 1, 2, 3, 0}));
  const auto frames = loader_->Frames();
  // Five frames: block 1, the cut-off block 2, block 2 again, then blocks 3 and 4.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[1], ExpectedFrame(image.substr(4096, 4096), true, false));
  EXPECT_EQ(frames[2], frames[1]);
  EXPECT_EQ(frames[4], ExpectedFrame(image.substr(3 * 4096), true, true));
}

// This test runs for the DTU variant only.
INSTANTIATE_TEST_SUITE_P(Dtu, DownloadEngineDtuTest, testing::Values(kDtuCase), VariantName);

}  // namespace
