// The serial channel against a real pseudo-terminal whose master side the
// test holds: what the channel writes arrives there, what the test writes
// there the channel reads.

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/timing_profile.h"
#include "serial/serial_channel.h"

namespace {

using namespace std::chrono_literals;

// Bound for waits that normally end at once; reached only when broken.
constexpr auto kPatience = 10s;

// Deterministic pseudo-random bytes: the same length and seed always give the same string, so
// sender and checker agree without sharing state.
std::string Pattern(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  // The seed is spread by a multiply; the + 1 keeps seed 0 from starting the state at 0.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    // A linear congruential step modulo 2^32 through unsigned wraparound. The byte comes from bits
    // 16 to 23, because the low bits of such a step cycle with short periods.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

// Owns the master side of a new pseudo-terminal. Path is the terminal side the channel under test
// opens. The master is non-blocking, so every loop below can give up at kPatience instead of
// hanging.
class CPty {
 public:
  CPty() {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal; O_CLOEXEC keeps
    // the descriptor out of executed programs.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // grantpt and unlockpt must both succeed before the terminal side can be opened. If any step
    // fails, path_ stays empty and IsReady reports false.
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name, sizeof(name)) == 0) {
      path_ = name;
      // Adds O_NONBLOCK to the existing flags instead of replacing them.
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~CPty() { CloseMaster(); }

  bool IsReady() const { return master_ >= 0 && !path_.empty(); }
  const std::string& Path() const { return path_; }
  int Master() const { return master_; }

  // A second call does nothing, as master_ becomes -1. Closing the master hangs up the terminal
  // side, which the hang-up test relies on.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Retries partial writes. When nothing goes in, it waits up to 100 ms for room and tries again,
  // until everything is written or kPatience has passed.
  bool WriteAll(const std::string& bytes) {
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        struct pollfd p = {master_, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
    return done == bytes.size();
  }

  // What the channel sent, until count bytes came or nothing more comes.
  std::string ReadCount(size_t count) {
    std::string got;
    char chunk[8192];
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Each read asks for no more than is still missing, so bytes beyond count stay queued for a
      // later call.
      ssize_t n = read(master_, chunk, std::min(sizeof(chunk), count - got.size()));
      if (n > 0) {
        got.append(chunk, static_cast<size_t>(n));
      } else {
        struct pollfd p = {master_, POLLIN, 0};
        poll(&p, 1, 100);
      }
    }
    return got;
  }

  // Bytes the channel wrote that the test has not read yet.
  int QueuedAtMaster() const {
    int queued = 0;
    // If the ioctl fails, queued stays 0.
    ioctl(master_, FIONREAD, &queued);
    return queued;
  }

  // True once no descriptor of the terminal side is open any more.
  bool WaitTerminalSideClosed() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (IsTerminalSideClosed()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  bool IsTerminalSideClosed() const {
    // No events are requested, but POLLHUP is reported regardless; on a master it means no
    // terminal-side descriptor is open.
    struct pollfd p = {master_, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
  }

  struct termios2 Settings() const {
    struct termios2 t = {};
    ioctl(master_, TCGETS2, &t);  // a master reports its terminal's settings
    return t;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// Reads through the channel until count bytes came; records each chunk size.
std::string ReadFromChannel(CSerial& serial, size_t count, int capacity,
                            std::vector<int>* chunks = nullptr) {
  std::string got;
  std::vector<char> buffer(static_cast<size_t>(capacity));
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // A zero from ReadData means nothing is there yet, so it sleeps 1 ms and tries again until count
  // bytes came or kPatience passed.
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    int n = serial.ReadData(buffer.data(), capacity);
    if (n > 0) {
      got.append(buffer.data(), static_cast<size_t>(n));
      if (chunks != nullptr) chunks->push_back(n);
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  return got;
}

// The channel may deliver reports from its event thread while the test thread reads them, so every
// access to the lists takes mutex_.
class CRecordingTarget : public CSerialNotify {
 public:
  using CReport = std::pair<int, long>;

  void OnLineStatus(int messageCode, long param) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.emplace_back(messageCode, param);
    }
    // The callback runs after the lock is released, so it may call ClosePort while other threads
    // can still take mutex_.
    if (onReport_) onReport_(messageCode);
  }
  void OnPortHungUp() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++hangUps_;
  }

  // Reports other than "transmitter empty", which every write brings.
  std::vector<CReport> TakeModemReports() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CReport> result;
    for (const CReport& r : reports_) {
      if (r.first != 1132) result.push_back(r);
    }
    // Clears every report, the filtered "transmitter empty" ones included, so the next call sees
    // only later reports.
    reports_.clear();
    return result;
  }
  int CountOf(int messageCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    // Counts without clearing, unlike TakeModemReports.
    for (const CReport& r : reports_) count += r.first == messageCode ? 1 : 0;
    return count;
  }
  int HangUps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hangUps_;
  }
  // onReport_ is set without the lock, so it must be set before the channel gets this target, as
  // the test that uses it does.
  void SetOnReport(std::function<void(int)> onReport) { onReport_ = std::move(onReport); }

 private:
  std::mutex mutex_;
  std::vector<CReport> reports_;
  int hangUps_ = 0;
  std::function<void(int)> onReport_;
};

// Each test gets a fresh pseudo-terminal; SetUp stops the test if it could not be made.
class SerialChannel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.IsReady()); }

  static CTimingProfile Short() { return CTimingProfile::Short(); }

  CPty pty_;
};

TEST_F(SerialChannel, OpenCloseAndReopen) {
  CSerial serial(CSerialVariant::Rtu(), Short());
  EXPECT_FALSE(serial.IsOpen());
  // As every test here expects, OpenPort returns nonzero on success and 0 on failure.
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  EXPECT_TRUE(serial.IsOpen());
  EXPECT_EQ(serial.GetPortPath(), pty_.Path());

  // Opening an open port fails and leaves it open and working.
  EXPECT_EQ(serial.OpenPort(pty_.Path(), 9600, 8, 0, 0), 0);
  EXPECT_TRUE(serial.IsOpen());
  EXPECT_EQ(serial.WriteData("AT\r\n", 4), 4);
  EXPECT_EQ(pty_.ReadCount(4), "AT\r\n");

  serial.ClosePort();
  EXPECT_FALSE(serial.IsOpen());
  // Closing also clears the port path.
  EXPECT_EQ(serial.GetPortPath(), "");
  serial.ClosePort();  // closing a closed port does nothing
  EXPECT_FALSE(serial.IsOpen());

  // A closed channel opens again on the same path and carries data both ways.
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(pty_.WriteAll("\r\nOK\r\n"));
  EXPECT_EQ(ReadFromChannel(serial, 6, serial.LargestRead()), "\r\nOK\r\n");
  EXPECT_EQ(serial.WriteData("S", 1), 1);
  EXPECT_EQ(pty_.ReadCount(1), "S");
}

TEST_F(SerialChannel, OpenPurgesWhatWasQueuedBefore) {
  CSerial serial(CSerialVariant::Rtu(), Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  serial.ClosePort();
  // Bytes written while the channel was closed sit in the terminal's input queue. The reopen must
  // discard them, so only "fresh" is read.
  ASSERT_TRUE(pty_.WriteAll("stale bytes"));
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(pty_.WriteAll("fresh"));
  EXPECT_EQ(ReadFromChannel(serial, 5, 100), "fresh");
}

// A child process that tries to lock the port the way terminal programs do.
// Only async-signal-safe calls between fork and _exit.
bool OtherProcessGetsLock(const std::string& path) {
  // Between fork and _exit the child only opens and locks. Exit status 0 means it got the
  // exclusive flock; 1 means the open or the lock failed. The parent returns true only for a
  // normal exit with status 0.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SerialChannel, OpenIsExclusive) {
  CSerial first(CSerialVariant::Rtu(), Short());
  CSerial second(CSerialVariant::Dtu(), Short());
  // While the first channel holds the port, a second channel in this process and another process
  // both fail, and the first keeps working. After the close, both succeed.
  ASSERT_NE(first.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);

  EXPECT_EQ(second.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_FALSE(OtherProcessGetsLock(pty_.Path()));
  EXPECT_EQ(first.WriteData("still mine", 10), 10);
  EXPECT_EQ(pty_.ReadCount(10), "still mine");

  first.ClosePort();
  EXPECT_TRUE(OtherProcessGetsLock(pty_.Path()));
  EXPECT_NE(second.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
}

TEST_F(SerialChannel, PortLockedElsewhereCannotBeOpened) {
  // A plain descriptor holding a flock is enough to make OpenPort fail; closing it releases the
  // lock, and the same channel then opens.
  int other = open(pty_.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  CSerial serial(CSerialVariant::Rtu(), Short());
  EXPECT_EQ(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  EXPECT_FALSE(serial.IsOpen());
  close(other);
  EXPECT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
}

TEST_F(SerialChannel, ExclusiveFlagIsClearedOnClose) {
  // The pseudo-terminal outlives our descriptor; a flag left set would lock
  // every other user out of it.
  if (geteuid() != 0) GTEST_SKIP() << "looking at the flag needs a second open, which only root gets";
  CSerial serial(CSerialVariant::Rtu(), Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  // While the exclusive flag is set, only root can open the terminal again, hence the skip above.
  int probe = open(pty_.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  int exclusive = -1;
  ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
  // TIOCGEXCL reads 1 while the channel has the port open, and 0 after ClosePort.
  EXPECT_EQ(exclusive, 1);
  serial.ClosePort();
  ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  close(probe);
}

TEST_F(SerialChannel, FailedOpensLeaveNothingBehind) {
  CSerial serial(CSerialVariant::Rtu(), Short());
  const struct termios2 before = pty_.Settings();
  // Each call carries one bad argument: 9 data bits, rate 0, stop-bit code 3, a last argument of
  // 5, a path that is no terminal, and a missing path. All must return 0.
  EXPECT_EQ(serial.OpenPort(pty_.Path(), 115200, 9, 0, 0), 0);  // no 9-bit words
  EXPECT_EQ(serial.OpenPort(pty_.Path(), 0, 8, 0, 0), 0);
  EXPECT_EQ(serial.OpenPort(pty_.Path(), 115200, 8, 3, 0), 0);
  EXPECT_EQ(serial.OpenPort(pty_.Path(), 115200, 8, 0, 5), 0);
  EXPECT_EQ(serial.OpenPort(std::string("/dev/null"), 115200, 8, 0, 0), 0);  // not a terminal
  EXPECT_EQ(serial.OpenPort(std::string("/dev/no-such-serial-port"), 115200, 8, 0, 0), 0);
  EXPECT_FALSE(serial.IsOpen());
  const struct termios2 after = pty_.Settings();
  // Settings are compared before and after, so none of the failed opens may have applied any of
  // its settings.
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_ospeed, before.c_ospeed);
  // Nothing locked or half-open: the same channel opens the port now.
  EXPECT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
}

struct CLineCase {
  uint32_t baud;
  uint8_t stopBits;
  uint32_t speedCode;  // CBAUD bits the terminal shows
  bool twoStopBits;
};

TEST_F(SerialChannel, LineSettingsReachTheTerminal) {
  // A pseudo-terminal keeps rates and stop bits but forces 8 data bits and
  // no parity, so those two are checked by the translation's unit test.
  const CLineCase cases[] = {
      {115200, 0, B115200, false}, {9600, 2, B9600, true},  {921600, 1, B921600, true},
      {250000, 0, BOTHER, false},  {14400, 2, BOTHER, true}, {4000000, 0, B4000000, false},
  };
  // One channel opens and closes the port for every case, so each case also checks that a reopen
  // with new settings takes effect.
  CSerial serial(CSerialVariant::Rtu(), Short());
  for (const CLineCase& c : cases) {
    ASSERT_NE(serial.OpenPort(pty_.Path(), c.baud, 8, c.stopBits, 0), 0) << c.baud;
    const struct termios2 t = pty_.Settings();
    // Rates with their own speed constant show it in CBAUD. 250000 and 14400 have none and show
    // BOTHER, with the rate itself in c_ospeed and c_ispeed.
    EXPECT_EQ(t.c_cflag & CBAUD, c.speedCode) << c.baud;
    EXPECT_EQ(t.c_ospeed, c.baud);
    EXPECT_EQ(t.c_ispeed, c.baud);
    // Stop-bit code 0 gives one stop bit; codes 1 and 2 both set CSTOPB, as the table expects.
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.baud;
    // Raw: no line editing, echo, signals, translation or flow control.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With VMIN 1 and VTIME 0, a blocking read returns as soon as one byte is there, with no
    // inter-byte timer.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    serial.ClosePort();
  }
}

TEST_F(SerialChannel, EveryByteValuePassesUnchangedBothWays) {
  std::string all;
  // 512 bytes: every value from 0 to 255 twice, including CR, LF, NUL and the flow-control
  // characters that a non-raw terminal would alter or consume.
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  CSerial serial(CSerialVariant::Dtu(), Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(pty_.WriteAll(all));
  EXPECT_EQ(ReadFromChannel(serial, all.size(), serial.LargestRead()), all);
  EXPECT_EQ(serial.WriteData(all.data(), static_cast<int>(all.size())), static_cast<int>(all.size()));
  EXPECT_EQ(pty_.ReadCount(all.size()), all);
}

TEST_F(SerialChannel, ReadReturnsZeroAtOnceWhenNothingIsThere) {
  CSerial serial(CSerialVariant::Rtu(), Short());
  std::vector<char> buffer(static_cast<size_t>(serial.LargestRead()));
  EXPECT_EQ(serial.ReadData(buffer.data(), serial.LargestRead()), 0);  // closed
  // A write to a closed port returns 0 as well.
  EXPECT_EQ(serial.WriteData("x", 1), 0);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  EXPECT_EQ(serial.ReadData(buffer.data(), serial.LargestRead()), 0);  // nothing queued
  ASSERT_TRUE(pty_.WriteAll("x"));
  // A null buffer, a zero capacity, and null, zero or negative write lengths all return 0 without
  // consuming the queued byte.
  EXPECT_EQ(serial.ReadData(nullptr, 100), 0);
  EXPECT_EQ(serial.ReadData(buffer.data(), 0), 0);
  EXPECT_EQ(serial.WriteData(nullptr, 5), 0);
  EXPECT_EQ(serial.WriteData("x", 0), 0);
  EXPECT_EQ(serial.WriteData("x", -1), 0);
  EXPECT_EQ(ReadFromChannel(serial, 1, 100), "x");  // the odd calls lost nothing
  serial.ClosePort();
  EXPECT_EQ(serial.ReadData(buffer.data(), serial.LargestRead()), 0);
}

// largestChunk is the most any one read may return: the smaller of the variant's largest read and
// the caller's capacity.
struct CChunkCase {
  const char* what;
  CSerialVariant variant;
  int capacity;
  size_t total;
  int largestChunk;
};

TEST_F(SerialChannel, ReadsNeverExceedTheLargestReadNorTheBuffer) {
  // The DTU reads at most 13095 bytes and the RTU at most 65959. The custom variant limits reads
  // to 100, and a 10-byte buffer limits the RTU to 10.
  const CChunkCase cases[] = {
      {"DTU", CSerialVariant::Dtu(), 20000, 30000, 13095},
      {"RTU", CSerialVariant::Rtu(), 70000, 70000, 65959},
      {"small largest read", CSerialVariant{100, 1}, 1000, 2500, 100},
      {"small caller buffer", CSerialVariant::Rtu(), 10, 95, 10},
  };
  for (const CChunkCase& c : cases) {
    // A fresh pseudo-terminal per case keeps bytes left over from one case out of the next.
    CPty pty;
    ASSERT_TRUE(pty.IsReady());
    CSerial serial(c.variant, Short());
    ASSERT_NE(serial.OpenPort(pty.Path(), 115200, 8, 0, 0), 0) << c.what;
    const std::string sent = Pattern(c.total, 7);
    // A pseudo-terminal holds only a few kilobytes: feed it while reading.
    auto writer = std::async(std::launch::async, [&] { return pty.WriteAll(sent); });
    std::vector<int> chunks;
    EXPECT_EQ(ReadFromChannel(serial, c.total, c.capacity, &chunks), sent) << c.what;
    EXPECT_TRUE(writer.get());
    // Every recorded chunk must respect the case's limit.
    for (int n : chunks) EXPECT_LE(n, c.largestChunk) << c.what;
  }
}

TEST_F(SerialChannel, MoreThanTheLargestReadQueuedComesInTwoCalls) {
  // Watching the queue needs a second open of the terminal, which its
  // exclusive flag grants only to root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look at the queue";
  // Largest read 100 with a 1000-byte buffer: 150 queued bytes must come as 100, then 50, then 0.
  CSerial serial(CSerialVariant{100, 1}, Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  int probe = open(pty_.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  const std::string sent = Pattern(150, 3);
  ASSERT_TRUE(pty_.WriteAll(sent));
  int queued = 0;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Waits until all 150 bytes are queued, so the split comes from the limit and not from bytes
  // arriving late.
  while (queued < 150 && std::chrono::steady_clock::now() < deadline) {
    ioctl(probe, FIONREAD, &queued);
    if (queued < 150) std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(queued, 150);
  char buffer[1000];
  ASSERT_EQ(serial.ReadData(buffer, sizeof(buffer)), 100);
  EXPECT_EQ(std::string(buffer, 100), sent.substr(0, 100));
  ASSERT_EQ(serial.ReadData(buffer, sizeof(buffer)), 50);
  EXPECT_EQ(std::string(buffer, 50), sent.substr(100));
  EXPECT_EQ(serial.ReadData(buffer, sizeof(buffer)), 0);
  close(probe);
}

TEST_F(SerialChannel, LargeWriteArrivesWhole) {
  CSerial serial(CSerialVariant::Rtu(), Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  const std::string sent = Pattern(100000, 11);
  // 100000 bytes exceed the pseudo-terminal's buffer. A concurrent reader drains the master while
  // WriteData must keep going until every byte went.
  auto reader = std::async(std::launch::async, [&] { return pty_.ReadCount(sent.size()); });
  EXPECT_EQ(serial.WriteData(sent.data(), static_cast<int>(sent.size())),
            static_cast<int>(sent.size()));
  EXPECT_EQ(reader.get(), sent);
}

TEST_F(SerialChannel, ConcurrentWritesDoNotInterleave) {
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 40;
  constexpr size_t kBlock = 1500;  // several pseudo-terminal write rounds each
  CSerial serial(CSerialVariant::Rtu(), Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  auto reader = std::async(std::launch::async,
                           [&] { return pty_.ReadCount(kWriters * kWritesEach * kBlock); });
  std::atomic<int> shortWrites{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWritesEach; ++i) {
        // Each block is 1500 copies of one character, 'A' + w × 40 + i. The 160 blocks thus use
        // 160 distinct values, 65 to 224.
        const std::string block(kBlock, static_cast<char>('A' + w * kWritesEach + i));
        if (serial.WriteData(block.data(), static_cast<int>(block.size())) !=
            static_cast<int>(kBlock)) {
          ++shortWrites;
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  const std::string got = reader.get();
  EXPECT_EQ(shortWrites.load(), 0);
  ASSERT_EQ(got.size(), kWriters * kWritesEach * kBlock);
  std::vector<int> seen(256, 0);
  // Slicing at every 1500 bytes finds each block whole only if no write was split by another
  // thread's bytes. Each character must then appear in exactly one slice.
  for (size_t at = 0; at < got.size(); at += kBlock) {
    const std::string block = got.substr(at, kBlock);
    EXPECT_EQ(block, std::string(kBlock, block[0])) << "block at " << at << " is mixed";
    ++seen[static_cast<unsigned char>(block[0])];
  }
  for (int w = 0; w < kWriters * kWritesEach; ++w) EXPECT_EQ(seen['A' + w], 1) << w;
}

TEST_F(SerialChannel, WriteNobodyTakesEndsWithAShortCount) {
  CTimingProfile timing = Short();
  // A 50 ms time-out with no per-byte allowance ends the write soon after the pseudo-terminal's
  // buffer fills.
  timing.writeTimeoutBaseMs = 50;
  timing.writeTimeoutPerByteMs = 0;
  CSerial serial(CSerialVariant::Rtu(), timing);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  const std::string sent(1 << 20, 'x');  // far more than a pseudo-terminal buffers
  int written = serial.WriteData(sent.data(), static_cast<int>(sent.size()));
  // Some bytes went, but not all. The count returned must match exactly the prefix the master can
  // read.
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(sent.size()));
  EXPECT_EQ(pty_.ReadCount(static_cast<size_t>(written)), sent.substr(0, static_cast<size_t>(written)));
}

TEST_F(SerialChannel, ClosingWakesABlockedWriter) {
  // The programs' own time-outs: this write would wait for minutes on its own.
  CSerial serial(CSerialVariant::Rtu(), CTimingProfile::Specified());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  const std::string sent(1 << 20, 'y');
  auto writer = std::async(std::launch::async, [&] {
    return serial.WriteData(sent.data(), static_cast<int>(sent.size()));
  });
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Waits until bytes reach the master, so the writer has started before the close.
  while (pty_.QueuedAtMaster() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // A close from another thread must finish within kPatience and wake the writer, which returns a
  // short count.
  auto closer = std::async(std::launch::async, [&] { serial.ClosePort(); });
  ASSERT_EQ(closer.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(writer.wait_for(kPatience), std::future_status::ready);
  EXPECT_LT(writer.get(), static_cast<int>(sent.size()));
  EXPECT_FALSE(serial.IsOpen());
}

TEST_F(SerialChannel, WriteReportsTransmitterEmpty) {
  CRecordingTarget target;
  CSerial serial(CSerialVariant::Rtu(), Short());
  serial.SetNotifyTarget(&target);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_EQ(serial.WriteData("AT+SHOW\r\n", 9), 9);
  EXPECT_EQ(pty_.ReadCount(9), "AT+SHOW\r\n");
  // A pseudo-terminal passes bytes on at once, so the write itself sees
  // the empty queue.
  EXPECT_EQ(target.CountOf(1132), 1);
  // After the target is cleared a write reports nothing, so the count stays at 1.
  serial.SetNotifyTarget(nullptr);
  ASSERT_EQ(serial.WriteData("AT\r\n", 4), 4);
  EXPECT_EQ(target.CountOf(1132), 1);
}

struct CHangUpCase {
  const char* what;
  bool noticedByWrite;
};

TEST_F(SerialChannel, HangUpIsReportedOnceAndReadsStayQuiet) {
  // The hang-up is noticed either by a write or by a read; both paths must report it exactly once.
  const CHangUpCase cases[] = {{"noticed by a read", false}, {"noticed by a write", true}};
  for (const CHangUpCase& c : cases) {
    CPty pty;
    ASSERT_TRUE(pty.IsReady());
    CRecordingTarget target;
    CSerial serial(CSerialVariant::Rtu(), Short());
    serial.SetNotifyTarget(&target);
    ASSERT_NE(serial.OpenPort(pty.Path(), 115200, 8, 0, 0), 0) << c.what;
    ASSERT_TRUE(pty.WriteAll("abc"));
    EXPECT_EQ(ReadFromChannel(serial, 3, 100), "abc") << c.what;
    EXPECT_FALSE(serial.IsHungUp());

    // Closing the master hangs up the terminal side.
    pty.CloseMaster();
    if (c.noticedByWrite) {
      EXPECT_EQ(serial.WriteData("x", 1), 0) << c.what;
    }
    char buffer[100];
    // All 200 reads after the hang-up return 0 and add no further hang-up report.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(serial.ReadData(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(serial.WriteData("x", 1), 0) << c.what;
    EXPECT_TRUE(serial.IsHungUp()) << c.what;
    EXPECT_TRUE(serial.IsOpen()) << c.what;  // the caller decides when to close
    EXPECT_EQ(target.HangUps(), 1) << c.what;

    serial.ClosePort();
    // ClosePort resets the hung-up state.
    EXPECT_FALSE(serial.IsHungUp()) << c.what;
    EXPECT_FALSE(serial.IsOpen()) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The event thread, with a watcher standing in for a driver whose wait for
// modem lines cannot be interrupted: each wait blocks until the test
// releases it.

class CFakeModemWatcher : public CModemWatcher {
 public:
  // Records one call to WaitModemChange: the calling thread, whether the test released it, and the
  // change mask it returns.
  struct CWait {
    std::thread::id thread;
    bool released = false;
    int changes = 0;
  };

  int WaitModemChange(int fd, CSnapshot* last) override {
    (void)fd;
    (void)last;
    std::unique_lock<std::mutex> lock(mutex_);
    // Records are held by shared_ptr, so the one this call waits on stays valid when waits_ grows
    // and reallocates.
    auto wait = std::make_shared<CWait>();
    wait->thread = std::this_thread::get_id();
    waits_.push_back(wait);
    // Wakes AwaitWait, so the test sees that this wait has begun.
    changed_.notify_all();
    // The call blocks, with the mutex released while waiting, until Release sets this record's
    // flag.
    changed_.wait(lock, [&] { return wait->released; });
    return wait->changes;
  }
  int GetModemLines(int fd) override {
    (void)fd;
    // lines_ is atomic because the event thread reads it while the test sets it.
    return lines_.load();
  }

  void SetLines(int lines) { lines_.store(lines); }
  // True once the index-th wait (from 0) has begun.
  bool AwaitWait(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false if fewer than index + 1 waits began within kPatience.
    return changed_.wait_for(lock, kPatience, [&] { return waits_.size() > index; });
  }
  void Release(size_t index, int changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // at() throws for an index whose wait has not begun.
    waits_.at(index)->changes = changes;
    waits_.at(index)->released = true;
    changed_.notify_all();
  }
  std::thread::id ThreadOf(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_.at(index)->thread;
  }
  size_t WaitCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<CWait>> waits_;
  std::atomic<int> lines_{0};
};

class SerialEvents : public SerialChannel {
 protected:
  // The watcher is shared with the channel, so the test keeps it while the event thread calls it.
  std::shared_ptr<CFakeModemWatcher> watcher_ = std::make_shared<CFakeModemWatcher>();
};

struct CModemCase {
  const char* what;
  int changes;
  int lines;  // -1: the driver cannot tell the line states
  std::vector<std::pair<int, long>> reports;
};

TEST_F(SerialEvents, ModemChangesBecomeLineStatusReports) {
  // CTS and DSR changes report the current line state as 1 or 0; ring and carrier always carry 0.
  // With unknown states (-1), CTS and DSR changes are dropped and only the ring is reported.
  const std::vector<CModemCase> cases = {
      {"CTS on", kModemCts, kModemCts, {{1126, 1}}},
      {"CTS off", kModemCts, 0, {{1126, 0}}},
      {"DSR on", kModemDsr, kModemDsr | kModemCts, {{1127, 1}}},
      {"DSR off", kModemDsr, kModemCts, {{1127, 0}}},
      {"ring", kModemRing, kModemRing, {{1128, 0}}},
      {"carrier", kModemCarrier, kModemCarrier, {{1130, 0}}},
      {"all at once", kModemCts | kModemDsr | kModemRing | kModemCarrier, kModemDsr,
       {{1126, 0}, {1127, 1}, {1128, 0}, {1130, 0}}},
      {"states unknown", kModemCts | kModemDsr | kModemRing, -1, {{1128, 0}}},
  };
  CRecordingTarget target;
  CSerial serial(CSerialVariant::Rtu(), Short(), watcher_);
  serial.SetNotifyTarget(&target);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case waits for the i-th call, sets the line states, then releases it with the case's
    // change mask.
    ASSERT_TRUE(watcher_->AwaitWait(i)) << cases[i].what;
    watcher_->SetLines(cases[i].lines);
    watcher_->Release(i, cases[i].changes);
    // The next wait begins only after this batch was reported.
    ASSERT_TRUE(watcher_->AwaitWait(i + 1)) << cases[i].what;
    EXPECT_EQ(target.TakeModemReports(), cases[i].reports) << cases[i].what;
  }
  serial.ClosePort();
  // After the close, the last pending wait is released so the event thread can end.
  watcher_->Release(cases.size(), 0);
}

// Only a batch reported while a target is set arrives. The CTS change before any target and the
// carrier after it was cleared are dropped; only the ring in between comes through.
TEST_F(SerialEvents, NothingIsSentWithoutATarget) {
  CRecordingTarget target;
  CSerial serial(CSerialVariant::Rtu(), Short(), watcher_);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(watcher_->AwaitWait(0));
  watcher_->SetLines(kModemCts);
  watcher_->Release(0, kModemCts);
  ASSERT_TRUE(watcher_->AwaitWait(1));
  serial.SetNotifyTarget(&target);
  watcher_->Release(1, kModemRing);
  ASSERT_TRUE(watcher_->AwaitWait(2));
  serial.SetNotifyTarget(nullptr);
  watcher_->Release(2, kModemCarrier);
  ASSERT_TRUE(watcher_->AwaitWait(3));
  const std::vector<std::pair<int, long>> expected = {{1128, 0}};
  EXPECT_EQ(target.TakeModemReports(), expected);
  serial.ClosePort();
  watcher_->Release(3, 0);
}

TEST_F(SerialEvents, ClosingDoesNotWaitForAStuckEventThread) {
  CRecordingTarget target;
  CSerial serial(CSerialVariant::Rtu(), Short(), watcher_);
  serial.SetNotifyTarget(&target);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(watcher_->AwaitWait(0));

  // Closing while the event thread is blocked in the watcher must still return within kPatience.
  auto closer = std::async(std::launch::async, [&] { serial.ClosePort(); });
  ASSERT_EQ(closer.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(serial.IsOpen());
  // The stuck thread still holds its duplicate of the port...
  EXPECT_FALSE(pty_.IsTerminalSideClosed());

  // ...yet the port opens again, with an event thread of its own.
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(watcher_->AwaitWait(1));
  // The new wait runs on a different thread, so the reopen started a fresh event thread.
  EXPECT_NE(watcher_->ThreadOf(1), watcher_->ThreadOf(0));

  // The old thread, woken at last, reports nothing; the new one does.
  watcher_->SetLines(kModemCts);
  // Both waits are released with a CTS change, yet only one CTS report arrives.
  watcher_->Release(0, kModemCts);
  watcher_->Release(1, kModemCts);
  ASSERT_TRUE(watcher_->AwaitWait(2));
  const std::vector<std::pair<int, long>> expected = {{1126, 1}};
  EXPECT_EQ(target.TakeModemReports(), expected);

  serial.ClosePort();
  watcher_->Release(2, kModemCts);
  // Every thread let go of the port once woken.
  EXPECT_TRUE(pty_.WaitTerminalSideClosed());
  EXPECT_TRUE(target.TakeModemReports().empty());
  // Three waits in all: one by the old thread and two by the new. The old thread did not wait
  // again after waking.
  EXPECT_EQ(watcher_->WaitCount(), 3u);
}

// The channel is destroyed while its event thread is stuck, then the thread is released. Nothing
// reaches the target, and the thread lets go of the port.
TEST_F(SerialEvents, DestroyingTheChannelSilencesAStuckEventThread) {
  CRecordingTarget target;
  {
    CSerial serial(CSerialVariant::Rtu(), Short(), watcher_);
    serial.SetNotifyTarget(&target);
    ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
    ASSERT_TRUE(watcher_->AwaitWait(0));
  }
  watcher_->SetLines(kModemCts);
  watcher_->Release(0, kModemCts | kModemRing);
  EXPECT_TRUE(pty_.WaitTerminalSideClosed());
  EXPECT_TRUE(target.TakeModemReports().empty());
}

TEST_F(SerialEvents, TargetMayCloseThePortFromAReport) {
  CRecordingTarget target;
  CSerial serial(CSerialVariant::Rtu(), Short(), watcher_);
  // The report callback closes the port from the event thread itself.
  target.SetOnReport([&](int) { serial.ClosePort(); });
  serial.SetNotifyTarget(&target);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(watcher_->AwaitWait(0));
  // Ring and carrier change together. The close after the ring report stops the carrier report,
  // and the thread does not wait again.
  watcher_->Release(0, kModemRing | kModemCarrier);
  EXPECT_TRUE(pty_.WaitTerminalSideClosed());
  EXPECT_FALSE(serial.IsOpen());
  // Closed after the first report: the second is not sent.
  const std::vector<std::pair<int, long>> expected = {{1128, 0}};
  EXPECT_EQ(target.TakeModemReports(), expected);
  EXPECT_EQ(watcher_->WaitCount(), 1u);
}

TEST_F(SerialEvents, AWatcherThatCannotWatchLeavesThePortWorking) {
  CSerial serial(CSerialVariant::Rtu(), Short(), watcher_);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(watcher_->AwaitWait(0));
  // A wait that returns no change ends the waiting: only one wait ever happens, while reads and
  // writes still work.
  watcher_->Release(0, 0);
  ASSERT_TRUE(pty_.WriteAll("CONFIGURE PROGRAM"));
  EXPECT_EQ(ReadFromChannel(serial, 17, 100), "CONFIGURE PROGRAM");
  EXPECT_EQ(serial.WriteData("AT\r\n", 4), 4);
  EXPECT_EQ(pty_.ReadCount(4), "AT\r\n");
  serial.ClosePort();
  EXPECT_TRUE(pty_.WaitTerminalSideClosed());
  EXPECT_EQ(watcher_->WaitCount(), 1u);
}

TEST_F(SerialEvents, DriverWatcherEndsQuietlyOnAPseudoTerminal) {
  // The real watcher meets ENOTTY here: no reports, no spinning, the port
  // stays usable and closes at once.
  CRecordingTarget target;
  CSerial serial(CSerialVariant::Rtu(), Short());
  serial.SetNotifyTarget(&target);
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(pty_.WriteAll("\r\nOK\r\n"));
  EXPECT_EQ(ReadFromChannel(serial, 6, 100), "\r\nOK\r\n");
  serial.ClosePort();
  EXPECT_TRUE(pty_.WaitTerminalSideClosed());
  // The driver watcher produced no report at all.
  EXPECT_TRUE(target.TakeModemReports().empty());
}

}  // namespace
