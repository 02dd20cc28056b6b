// Port names, the two variants, line-setting translation and the counter
// comparisons: the decisions of the serial channel as pure functions.

#include <gtest/gtest.h>
#include <termios.h>

#include <climits>
#include <string>

#include "serial/serial_channel.h"

namespace {

// The two variants fix the largest read and the wait for pending reads. A CSerial built with a
// variant reports that variant's largestRead.
TEST(SerialVariant, ConstantsOfTheTwoPrograms) {
  EXPECT_EQ(CSerialVariant::Rtu().largestRead, 65959);
  EXPECT_EQ(CSerialVariant::Rtu().pendingReadWaitMs, 20);
  EXPECT_EQ(CSerialVariant::Dtu().largestRead, 13095);
  EXPECT_EQ(CSerialVariant::Dtu().pendingReadWaitMs, 1);
  EXPECT_EQ(CSerial(CSerialVariant::Dtu()).LargestRead(), 13095);
}

struct CComCase {
  int number;
  const char* path;  // empty: refused
};

// Number n maps to /dev/ttyS(n-1) only for 1..1024, for example 1024 gives ttyS1023. Anything
// outside that range, down to INT_MIN and up to INT_MAX, gives an empty path.
TEST(SerialPortNames, ComNumberMapsToTtySWithinOneTo1024) {
  const CComCase cases[] = {
      {INT_MIN, ""},           {-1, ""}, {0, ""}, {1, "/dev/ttyS0"}, {2, "/dev/ttyS1"},
      {1024, "/dev/ttyS1023"}, {1025, ""}, {INT_MAX, ""},
  };
  for (const CComCase& c : cases) {
    EXPECT_EQ(BuildComPortPath(c.number), c.path) << c.number;
  }
}

struct CNameCase {
  const char* name;
  bool accepted;
  const char* path;
};

TEST(SerialPortNames, TypedNamesResolveToDevicePaths) {
  const CNameCase cases[] = {
      {"COM1", true, "/dev/ttyS0"},
      {"com3", true, "/dev/ttyS2"},
      {"Com12", true, "/dev/ttyS11"},
      {"COM1024", true, "/dev/ttyS1023"},
      {"COM0001", true, "/dev/ttyS0"},
      {"COM0", false, ""},
      {"COM1025", false, ""},
      {"COM99999999999999999999999", false, ""},
      {"", false, ""},
      {"COM", true, "/dev/COM"},
      {"COM3x", true, "/dev/COM3x"},
      {"ttyUSB0", true, "/dev/ttyUSB0"},
      {"/dev/pts/7", true, "/dev/pts/7"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true,
       "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
  };
  for (const CNameCase& c : cases) {
    // The "untouched" start value shows that a refused name leaves the output path as it was.
    std::string path = "untouched";
    EXPECT_EQ(ResolvePortName(c.name, &path), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(path, c.path) << c.name;
    } else {
      EXPECT_EQ(path, "untouched") << c.name;
    }
  }
}

// Both OpenPort overloads return 0 for a number or name that is refused, and the port stays closed
// with no path recorded.
TEST(SerialPortNames, OutOfRangePortFailsAndStaysClosed) {
  CSerial serial;
  EXPECT_EQ(serial.OpenPort(0, 115200, 8, 0, 0), 0);
  EXPECT_EQ(serial.OpenPort(1025, 115200, 8, 0, 0), 0);
  EXPECT_EQ(serial.OpenPort(std::string("COM0"), 115200, 8, 0, 0), 0);
  EXPECT_EQ(serial.OpenPort(std::string("COM1025"), 115200, 8, 0, 0), 0);
  EXPECT_EQ(serial.OpenPort(std::string(""), 115200, 8, 0, 0), 0);
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_EQ(serial.GetPortPath(), "");
}

struct CSettingsCase {
  uint32_t baud;
  uint8_t byteSize;
  uint8_t stopBits;  // 0 one, 1 one and a half, 2 two
  uint8_t parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint32_t control;
  uint32_t input;
};

constexpr uint32_t kOtherSpeed = 0010000;  // BOTHER: rate in c_ospeed

// Standard rates take their B constant. Any other rate, even 1, takes kOtherSpeed, and the rate is
// carried in speed. Mark parity is PARENB|PARODD|CMSPAR, space parity is PARENB|CMSPAR, every
// parity sets INPCK, and stop codes 1 and 2 both set CSTOPB.
TEST(SerialLineSettings, TranslateToTermiosBits) {
  const CSettingsCase cases[] = {
      {9600, 8, 0, 0, B9600 | CS8, 0},
      {115200, 8, 0, 0, B115200 | CS8, 0},
      {115200, 7, 2, 2, B115200 | CS7 | CSTOPB | PARENB, INPCK},
      {19200, 5, 1, 1, B19200 | CS5 | CSTOPB | PARENB | PARODD, INPCK},
      {921600, 6, 0, 3, B921600 | CS6 | PARENB | PARODD | CMSPAR, INPCK},
      {4000000, 8, 0, 4, B4000000 | CS8 | PARENB | CMSPAR, INPCK},
      {250000, 8, 0, 0, kOtherSpeed | CS8, 0},
      {14400, 7, 2, 4, kOtherSpeed | CS7 | CSTOPB | PARENB | CMSPAR, INPCK},
      {1, 8, 0, 0, kOtherSpeed | CS8, 0},
  };
  for (const CSettingsCase& c : cases) {
    CLineFlags flags;
    ASSERT_TRUE(TranslateLineSettings(c.baud, c.byteSize, c.stopBits, c.parity, &flags)) << c.baud;
    EXPECT_EQ(flags.control, c.control) << c.baud << " " << int(c.byteSize);
    EXPECT_EQ(flags.input, c.input) << c.baud;
    EXPECT_EQ(flags.speed, c.baud);
  }
}

TEST(SerialLineSettings, RefusesWhatNoLineCanTake) {
  // Refused inputs: a rate of 0, data bits outside 5..8, a stop code above 2, and a parity code
  // above 4.
  const CSettingsCase cases[] = {
      {0, 8, 0, 0, 0, 0},       // would hang the line up
      {9600, 4, 0, 0, 0, 0},    // data bits
      {9600, 9, 0, 0, 0, 0},
      {9600, 8, 3, 0, 0, 0},    // stop bit code
      {9600, 8, 0, 5, 0, 0},    // parity code
      {9600, 8, 255, 255, 0, 0},
  };
  for (const CSettingsCase& c : cases) {
    CLineFlags flags;
    EXPECT_FALSE(TranslateLineSettings(c.baud, c.byteSize, c.stopBits, c.parity, &flags))
        << c.baud << " " << int(c.byteSize) << " " << int(c.stopBits) << " " << int(c.parity);
  }
}

struct CCounterCase {
  const char* what;
  CLineCounters before;
  CLineCounters now;
  int errors;
  int modem;
};

// The arguments follow the field order: the four modem lines first, then the five error counters.
CLineCounters Counters(uint32_t cts, uint32_t dsr, uint32_t ring, uint32_t carrier,
                       uint32_t frame, uint32_t overrun, uint32_t parity, uint32_t brk,
                       uint32_t overflow) {
  CLineCounters c;
  c.cts = cts;
  c.dsr = dsr;
  c.ring = ring;
  c.carrier = carrier;
  c.frame = frame;
  c.overrun = overrun;
  c.parity = parity;
  c.brk = brk;
  c.inputOverflow = overflow;
  return c;
}

TEST(SerialLineCounters, MovedCountersBecomeFlags) {
  const CLineCounters zero;
  // Only a change in a counter counts, not a rise. A frame counter that wraps from 0xFFFFFFFF to 0
  // still sets 0x0008, and equal nonzero counters set nothing. Error bits are overflow 0x1,
  // overrun 0x2, parity 0x4, frame 0x8 and break 0x10.
  const CCounterCase cases[] = {
      {"nothing moved", zero, zero, 0, 0},
      {"frame", zero, Counters(0, 0, 0, 0, 1, 0, 0, 0, 0), 0x0008, 0},
      {"overrun", zero, Counters(0, 0, 0, 0, 0, 3, 0, 0, 0), 0x0002, 0},
      {"parity", zero, Counters(0, 0, 0, 0, 0, 0, 1, 0, 0), 0x0004, 0},
      {"break", zero, Counters(0, 0, 0, 0, 0, 0, 0, 1, 0), 0x0010, 0},
      {"driver buffer overflow", zero, Counters(0, 0, 0, 0, 0, 0, 0, 0, 1), 0x0001, 0},
      {"all errors", zero, Counters(0, 0, 0, 0, 1, 1, 1, 1, 1), 0x001F, 0},
      {"cts", zero, Counters(1, 0, 0, 0, 0, 0, 0, 0, 0), 0, kModemCts},
      {"dsr and ring", zero, Counters(0, 2, 1, 0, 0, 0, 0, 0, 0), 0, kModemDsr | kModemRing},
      {"carrier", zero, Counters(0, 0, 0, 5, 0, 0, 0, 0, 0), 0, kModemCarrier},
      {"modem and error apart", zero, Counters(1, 0, 0, 0, 1, 0, 0, 0, 0), 0x0008, kModemCts},
      {"counter wrapped", Counters(0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0),
       Counters(0, 0, 0, 0, 0, 0, 0, 0, 0), 0x0008, 0},
      {"same high values", Counters(7, 7, 7, 7, 7, 7, 7, 7, 7), Counters(7, 7, 7, 7, 7, 7, 7, 7, 7),
       0, 0},
  };
  for (const CCounterCase& c : cases) {
    EXPECT_EQ(CompareLineErrors(c.before, c.now), c.errors) << c.what;
    EXPECT_EQ(CompareModemLines(c.before, c.now), c.modem) << c.what;
  }
}

TEST(SerialLineStatus, MessageCodes) {
  // The message codes are fixed numbers, and 1129 is not among them.
  EXPECT_EQ(kLineStatusCts, 1126);
  EXPECT_EQ(kLineStatusDsr, 1127);
  EXPECT_EQ(kLineStatusRing, 1128);
  EXPECT_EQ(kLineStatusCarrier, 1130);
  EXPECT_EQ(kLineStatusBreak, 1131);
  EXPECT_EQ(kLineStatusTxEmpty, 1132);
  EXPECT_EQ(kLineStatusLineError, 1133);
}

}  // namespace
