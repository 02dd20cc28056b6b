// The simulated device over a real pseudo-terminal, seen from the host side
// with plain POSIX calls: the transport faults of the framework, and the RTU
// answering what the programs send. Waits are bounded by a generous patience
// so that a loaded machine slows the tests down but never fails them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using devsim::CAtDevice;
using devsim::CDevSim;
using devsim::EAtFault;

constexpr int kPatienceMs = 20000;

template <typename F>
bool WaitUntil(F condition, int timeoutMs = kPatienceMs) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The host end of the line, as a program would use it.
class CHostPort {
 public:
  CHostPort() = default;
  // If the open fails, `Fd()` stays -1; the exclusive-open probe relies on this to tell a failed
  // open from one that succeeded.
  explicit CHostPort(const std::string& path) { Open(path); }
  ~CHostPort() { Close(); }

  // Closes first, so opening again on the same object never leaks the earlier descriptor.
  bool Open(const std::string& path) {
    Close();
    // `O_NONBLOCK` means no read or write here ever blocks; all waiting is done with `poll` and
    // bounded by the callers' deadlines. `O_NOCTTY` keeps the pty from becoming the test process's
    // controlling terminal.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd_ >= 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

  // Keeps writing through partial writes. When the pty is full, `write` reports `EAGAIN`; the loop
  // then waits up to 10 ms for room and tries again, for as long as that error repeats. A zero
  // write or any other error returns false.
  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Everything read until `needle` arrived (or the patience ran out).
  std::string ReadUntil(const std::string& needle, int timeoutMs = kPatienceMs) {
    std::string got;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.find(needle) == std::string::npos && Clock::now() < end) ReadSome(got, 5);
    return got;
  }

  // Can return more than `count` bytes if one read brings extra; tests compare the result for
  // equality, so extra bytes fail them just as missing ones do.
  std::string ReadCount(size_t count, int timeoutMs = kPatienceMs) {
    std::string got;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && Clock::now() < end) ReadSome(got, 5);
    return got;
  }

  // True once the line reports a hang-up.
  bool WaitHangUp(int timeoutMs = kPatienceMs) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        if (p.revents & (POLLHUP | POLLERR)) return true;
        char buffer[4096];
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno == EIO)) return true;
        if (n > 0) received_.append(buffer, static_cast<size_t>(n));
      }
    }
    return false;
  }
  const std::string& ReceivedBeforeHangUp() const { return received_; }

 private:
  // Waits at most `waitMs`, then appends what a single read returns (up to 4096 bytes). A timeout,
  // an error or end of file adds nothing.
  void ReadSome(std::string& got, int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }

  int fd_ = -1;
  std::string received_;
};

// Fills `size` bytes with uppercase letters that do not repeat in a simple cycle. For example, i=0
// gives 'A', i=1 gives 'H', and i=26 gives (182+1)%26=1, so 'B'. Bytes delivered out of order or
// duplicated therefore change the comparison.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
  return bytes;
}

// Echoes what it receives and keeps a copy.
class CEchoDevice : public devsim::CPersonality {
 public:
  // Records the bytes under the mutex before echoing them, because `Received()` reads `received_`
  // from the test thread.
  void OnReceived(const std::string& bytes, devsim::CDeviceOutput& out) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_ += bytes;
    }
    out.Send(bytes);
  }
  // Ticks are only counted, in an atomic, so `Ticks()` can read the count from the test thread
  // without the mutex.
  void OnTick(Clock::time_point, devsim::CDeviceOutput&) override { ++ticks_; }
  std::string Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int Ticks() const { return ticks_; }

 private:
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<int> ticks_{0};
};

class CTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start must come first: `DevicePath()` is empty until the simulator has started.
    ASSERT_TRUE(sim_.Start()) << sim_.LastError();
    ASSERT_TRUE(host_.Open(sim_.DevicePath())) << sim_.DevicePath();
  }

  CEchoDevice device_;
  // Declared after `device_`, so `sim_` is built after the device it drives and destroyed before
  // it.
  CDevSim sim_{device_};
  CHostPort host_;
};

TEST_F(CTransportTest, RoundTripIsRecordedExactly) {
  ASSERT_TRUE(host_.Write("hello\r\n"));
  EXPECT_EQ(host_.ReadUntil("\r\n"), "hello\r\n");
  EXPECT_EQ(sim_.HostBytes(), "hello\r\n");
  sim_.ClearHostBytes();
  EXPECT_EQ(sim_.HostBytes(), "");
  // A NUL and a 0xFF byte, with the length given explicitly, check that binary bytes reach the
  // simulator unchanged.
  ASSERT_TRUE(host_.Write(std::string("\x00\xff S", 4)));
  ASSERT_TRUE(sim_.WaitForHostBytes(" S", kPatienceMs));
  EXPECT_EQ(sim_.HostBytes(), std::string("\x00\xff S", 4));
  EXPECT_TRUE(WaitUntil([&] { return device_.Ticks() >= 5; }));
}

TEST_F(CTransportTest, SingleByteChunksDeliverTheSameBytes) {
  sim_.SetSplit(1);
  const std::string bytes = Pattern(300);
  ASSERT_TRUE(host_.Write(bytes));
  EXPECT_EQ(host_.ReadCount(bytes.size()), bytes);
}

TEST_F(CTransportTest, DelayedRepliesArriveIntact) {
  sim_.SetReplyDelayMs(30);
  sim_.SetSplit(7, 2);
  const std::string bytes = Pattern(1000);
  ASSERT_TRUE(host_.Write(bytes));
  EXPECT_EQ(host_.ReadCount(bytes.size()), bytes);
}

// 9600 baud carries 960 bytes a second; the figures belong to a benchmark,
// here only the bytes count.
TEST_F(CTransportTest, PacedLineCarriesBothDirectionsIntact) {
  // At 960 bytes a second, these 480 bytes take about half a second in each direction.
  sim_.SetBaud(9600);
  const std::string bytes = Pattern(480);
  ASSERT_TRUE(host_.Write(bytes));
  EXPECT_EQ(host_.ReadCount(bytes.size()), bytes);
  EXPECT_EQ(device_.Received(), bytes);
}

// Far more than a pty buffer holds while the host does not read: the device
// must wait for room, never drop.
TEST_F(CTransportTest, FullPtyBufferLosesNothing) {
  const std::string bytes = Pattern(512 * 1024);
  sim_.Inject(bytes);
  // The host has not read yet, so part of the 512 KiB must still be queued inside the simulator.
  // Reading everything then drains the queue to 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(sim_.PendingOutputBytes(), 0);
  EXPECT_EQ(host_.ReadCount(bytes.size()), bytes);
  EXPECT_EQ(sim_.PendingOutputBytes(), 0);
}

TEST_F(CTransportTest, HangUpNowIsSeenByTheHost) {
  ASSERT_TRUE(host_.Write("x"));
  ASSERT_EQ(host_.ReadCount(1), "x");
  sim_.HangUpNow();
  EXPECT_TRUE(host_.WaitHangUp());
  EXPECT_TRUE(sim_.IsHungUp());
}

TEST_F(CTransportTest, HangUpAfterReceivedBytesCutsTheLineThere) {
  // Only the first five bytes reach the device. `HostBytes` may hold more than that, so only its
  // prefix is compared.
  sim_.HangUpAfter(5);
  ASSERT_TRUE(host_.Write("0123456789"));
  EXPECT_TRUE(host_.WaitHangUp());
  EXPECT_EQ(device_.Received(), "01234");
  EXPECT_EQ(sim_.HostBytes().substr(0, 5), "01234");
}

TEST_F(CTransportTest, HangUpAfterNoMoreBytesCutsTheLineAtOnce) {
  sim_.HangUpAfter(0);
  EXPECT_TRUE(host_.WaitHangUp());
  EXPECT_EQ(device_.Received(), "");
}

TEST_F(CTransportTest, HostMayCloseAndReopenThePort) {
  ASSERT_TRUE(host_.Write("one"));
  ASSERT_EQ(host_.ReadCount(3), "one");
  host_.Close();
  ASSERT_TRUE(host_.Open(sim_.DevicePath()));
  ASSERT_TRUE(host_.Write("two"));
  EXPECT_EQ(host_.ReadCount(3), "two");
}

// A program that opens its port exclusively and closes it must be able to
// open it again; with the simulator's own descriptor held open the flag
// would otherwise outlive the program's close.
TEST_F(CTransportTest, ExclusiveOpenEndsWhenTheHostCloses) {
  int flag = 0;
  // `TIOCEXCL` sets exclusive mode, and `TIOCGEXCL` reads it back as 1.
  ASSERT_EQ(ioctl(host_.Fd(), TIOCEXCL), 0);
  ASSERT_EQ(ioctl(host_.Fd(), TIOCGEXCL, &flag), 0);
  ASSERT_EQ(flag, 1);
  host_.Close();
  // Each attempt opens a fresh probe, which its destructor closes. The wait succeeds once a new
  // open sees the exclusive flag cleared.
  EXPECT_TRUE(WaitUntil([&] {
    CHostPort probe(sim_.DevicePath());
    int exclusive = 1;
    return probe.Fd() >= 0 && ioctl(probe.Fd(), TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
  }));
}

TEST(Transport, StartsOnceAndStopsCleanlyWithOutputStuck) {
  CEchoDevice device;
  CDevSim sim(device);
  // Before `Start` there is no device path.
  EXPECT_EQ(sim.DevicePath(), "");
  ASSERT_TRUE(sim.Start()) << sim.LastError();
  // `rfind` with position 0 is a starts-with test for "/dev/".
  EXPECT_EQ(sim.DevicePath().rfind("/dev/", 0), 0u);
  EXPECT_FALSE(sim.Start());
  EXPECT_NE(sim.LastError(), "");
  CHostPort host(sim.DevicePath());
  // Stop must return even with this output unread and the host still open. Calling `Stop` twice
  // must also be harmless.
  sim.Inject(Pattern(512 * 1024));  // nobody reads it
  sim.Stop();
  sim.Stop();
}

// The RTU over the line.

class CRtuOverPty : public ::testing::Test {
 protected:
  // The configuration-mode start is the default; `CRtuRunning` passes false. The short restart
  // delay keeps restarts quick.
  explicit CRtuOverPty(bool configMode = true) : device_(devsim::RtuFixture(), Options(configMode)) {}

  static devsim::CAtDeviceOptions Options(bool configMode) {
    devsim::CAtDeviceOptions options;
    options.startInConfigMode = configMode;
    options.restartDelayMs = 20;
    return options;
  }

  void SetUp() override {
    ASSERT_TRUE(sim_.Start()) << sim_.LastError();
    ASSERT_TRUE(host_.Open(sim_.DevicePath()));
  }

  std::string Ask(const std::string& command, const std::string& until = "\r\nOK\r\n") {
    EXPECT_TRUE(host_.Write(command));
    return host_.ReadUntil(until);
  }

  CAtDevice device_;
  CDevSim sim_{device_};
  CHostPort host_;
};

TEST_F(CRtuOverPty, ProbeIsAnsweredExactlyOk) {
  EXPECT_EQ(Ask("AT\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(sim_.HostBytes(), "AT\r\n");
}

TEST_F(CRtuOverPty, DirectEntryNeedsNoLineEnd) {
  EXPECT_EQ(Ask("---", "\r\nCMD OK\r\n"), "\r\nCMD OK\r\n");
  EXPECT_EQ(sim_.HostBytes(), "---");
}

TEST_F(CRtuOverPty, ListingEndsWithOkAndShowsWrittenValues) {
  EXPECT_EQ(Ask("AT+MULTISER10=192.168.1.20\r\n"), "\r\nOK\r\n");
  // An empty value is listed as ".", as the expected "Modem Apn" line shows.
  EXPECT_EQ(Ask("AT+APN=\r\n"), "\r\nOK\r\n");
  std::string listing = Ask("AT+SHOW\r\n");
  ASSERT_GE(listing.size(), 6u);
  EXPECT_EQ(listing.substr(listing.size() - 6), "\r\nOK\r\n");
  for (const char* line : {"\r\nModem's ID number:      12345678\r\n", "\r\nChannel09 type:  101\r\n",
                           "\r\nServer10's Ip:  192.168.1.20\r\n", "\r\nServer9's Ip:  10.0.0.9\r\n",
                           "\r\nmbSensor5's mqtt_devAddr:  5\r\n", "\r\nModem Apn:  .\r\n"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  }
}

TEST_F(CRtuOverPty, ListingSurvivesPacingAndSplitting) {
  sim_.SetBaud(460800);
  sim_.SetSplit(512, 1);
  std::string listing = Ask("AT+SHOW\r\n");
  std::string expected = "\r\n" + devsim::RtuFactoryListing() + "\r\nOK\r\n";
  EXPECT_EQ(listing.size(), expected.size());
  // `EXPECT_TRUE` instead of `EXPECT_EQ` keeps a failure from printing both 23 kB texts.
  EXPECT_TRUE(listing == expected);  // not printed: 23 kB
}

TEST_F(CRtuOverPty, SingleByteChunksCarryTheSameReply) {
  sim_.SetSplit(1);
  EXPECT_EQ(Ask("AT+VER\r\n"), "\r\nRTU V3.2.1 2024-03-18\r\n\r\nOK\r\n");
}

TEST_F(CRtuOverPty, NulBytesArriveInReplies) {
  device_.SetNulBytes(true);
  // The terminator includes a trailing NUL, so its length of 7 is given explicitly. The NULs are
  // then replaced with blanks so the text can be searched.
  std::string reply = Ask("AT+CSQ\r\n", std::string("\r\nOK\r\n\0", 7));
  EXPECT_NE(reply.find('\0'), std::string::npos);
  for (char& c : reply) c = c == '\0' ? ' ' : c;
  EXPECT_NE(reply.find("+CSQ: 23,99\r\n"), std::string::npos);
  EXPECT_NE(reply.find("\r\nOK\r\n"), std::string::npos);
}

TEST_F(CRtuOverPty, ChosenCommandsGetErrorOrSilence) {
  device_.SetFault("AT+APN", EAtFault::kError);
  device_.SetFault("AT+SIMNO", EAtFault::kSilent);
  EXPECT_EQ(Ask("AT+APN=x\r\n", "\r\nERROR\r\n"), "\r\nERROR\r\n");
  // Whatever the silent command drew would arrive before the probe's answer.
  ASSERT_TRUE(host_.Write("AT+SIMNO=1\r\n"));
  EXPECT_EQ(Ask("AT\r\n"), "\r\nOK\r\n");
  // The silenced write leaves the factory value in place.
  std::string value;
  ASSERT_TRUE(device_.GetValue("AT+SIMNO", value));
  EXPECT_EQ(value, "13800138000");
}

TEST_F(CRtuOverPty, ProbeAnsweredAtTheThirdAttempt) {
  // The first two "AT" go unanswered. Each `AT+CSQ` reply arriving alone shows nothing came back
  // for the "AT" before it; the third "AT" is answered.
  device_.SetFault("AT", EAtFault::kAnswerFromAttempt, 3);
  const std::string csq = "\r\n+CSQ: 23,99\r\n\r\nOK\r\n";
  ASSERT_TRUE(host_.Write("AT\r\n"));
  EXPECT_EQ(Ask("AT+CSQ\r\n"), csq);
  ASSERT_TRUE(host_.Write("AT\r\n"));
  EXPECT_EQ(Ask("AT+CSQ\r\n"), csq);
  EXPECT_EQ(Ask("AT\r\n"), "\r\nOK\r\n");
}

TEST_F(CRtuOverPty, EchoPrecedesTheAnswer) {
  device_.SetEcho(true);
  EXPECT_EQ(Ask("AT+APN=abc\r\n"), "AT+APN=abc\r\n\r\nOK\r\n");
}

TEST_F(CRtuOverPty, HangUpInTheMiddleOfTheListing) {
  sim_.SetBaud(115200);  // slow enough that the listing is still going out
  ASSERT_TRUE(host_.Write("AT+SHOW\r\n"));
  // Reading 100 bytes shows the listing had started before the hang-up. Its final OK must never
  // arrive.
  std::string first = host_.ReadCount(100);
  ASSERT_GE(first.size(), 100u);
  sim_.HangUpNow();
  EXPECT_TRUE(host_.WaitHangUp());
  EXPECT_EQ((first + host_.ReceivedBeforeHangUp()).find("\r\nOK\r\n"), std::string::npos);
}

TEST_F(CRtuOverPty, HangUpRightAfterACommand) {
  // 9 is the length of "AT+SHOW\r\n", so the line is cut right after the command and nothing of
  // the listing arrives.
  sim_.HangUpAfter(9);
  ASSERT_TRUE(host_.Write("AT+SHOW\r\n"));
  EXPECT_TRUE(host_.WaitHangUp());
  EXPECT_EQ(host_.ReceivedBeforeHangUp(), "");
}

class CRtuRunning : public CRtuOverPty {
 protected:
  CRtuRunning() : CRtuOverPty(false) {}
};

TEST_F(CRtuRunning, PokesRestartItIntoConfigurationMode) {
  ASSERT_TRUE(host_.Write("AT\r\n"));  // a running device does not answer it
  // Waiting until the ignored "AT" is recorded and then clearing leaves only the pokes in
  // `HostBytes`.
  ASSERT_TRUE(sim_.WaitForHostBytes("AT\r\n", kPatienceMs));
  sim_.ClearHostBytes();
  std::string seen;
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  // Sends one 'S' at a time and reads for at most 10 ms after each. At least three are needed
  // before the banner appears.
  while (seen.find("CONFIGURE PROGRAM") == std::string::npos && Clock::now() < end) {
    ASSERT_TRUE(host_.Write("S"));
    seen += host_.ReadUntil("CONFIGURE PROGRAM", 10);
  }
  EXPECT_EQ(seen, "\r\nCONFIGURE PROGRAM\r\n");
  const std::string pokes = sim_.HostBytes();
  EXPECT_GE(pokes.size(), 3u);
  EXPECT_EQ(pokes.find_first_not_of('S'), std::string::npos);
  // A leading 'S' before a command still gets OK.
  EXPECT_EQ(Ask("SAT\r\n"), "\r\nOK\r\n");
}

}  // namespace
