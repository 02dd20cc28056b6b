// Port enumeration over a fake /dev and /sys tree.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/port_enumeration.h"

namespace fs = std::filesystem;

namespace {

class SerialEnumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six trailing template characters.
    std::string pattern = (fs::temp_directory_path() / "serial_enum_").string() + std::string(6, 'X');
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "dev");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Node(const std::string& name) { std::ofstream(root_ / "dev" / name).put('\0'); }

  // A ttyS node with its sysfs entry; type empty means no type attribute.
  void Uart(const std::string& name, bool driverBound, const std::string& type) {
    Node(name);
    fs::path classDir = root_ / "sys/class/tty" / name;
    fs::create_directories(classDir / "device");
    if (driverBound) fs::create_directories(classDir / "device/driver");
    if (!type.empty()) std::ofstream(classDir / "type") << type << "\n";
  }

  fs::path root_;
};

TEST_F(SerialEnumeration, ListsSerialFamiliesRealUartsAndStableNamesNaturally) {
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM0", "ttyAMA0", "rfcomm1"}) {
    Node(name);
  }
  // Not serial ports, or not of the listed families.
  for (const char* name : {"tty0", "tty12", "console", "null", "ttyUSB", "ttyUSBx", "ttySAC0",
                           "ptmx"}) {
    Node(name);
  }
  fs::create_directories(root_ / "dev/ttyACM9");  // a directory is no device
  Uart("ttyS0", true, "4");    // 16550A answered
  Uart("ttyS1", true, "0");    // no UART at that address
  Uart("ttyS2", false, "4");   // no driver bound
  Uart("ttyS3", true, "");     // older kernel without the type attribute
  Node("ttyS4");               // no sysfs entry at all
  fs::create_directories(root_ / "dev/serial/by-id");
  fs::create_symlink("../../ttyUSB0", root_ / "dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  fs::create_symlink("../../ttyUSB7", root_ / "dev/serial/by-id/usb-gone-if00");  // dangling

  const std::vector<std::string> expected = {
      "/dev/rfcomm1",
      "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
      "/dev/ttyACM0",
      "/dev/ttyAMA0",
      "/dev/ttyS0",
      "/dev/ttyS3",
      "/dev/ttyUSB0",
      "/dev/ttyUSB2",
      "/dev/ttyUSB10",
  };
  EXPECT_EQ(EnumerateSerialPorts(root_.string()), expected);
}

TEST_F(SerialEnumeration, EmptyOrMissingTreesGiveNoPorts) {
  EXPECT_TRUE(EnumerateSerialPorts(root_.string()).empty());
  EXPECT_TRUE(EnumerateSerialPorts((root_ / "no/such/root").string()).empty());
}

TEST_F(SerialEnumeration, ManyUartsSortByNumber) {
  for (int i = 0; i < 12; ++i) Uart("ttyS" + std::to_string(i), true, "4");
  std::vector<std::string> ports = EnumerateSerialPorts(root_.string());
  ASSERT_EQ(ports.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ports[static_cast<size_t>(i)], "/dev/ttyS" + std::to_string(i));
}

struct COrderCase {
  const char* left;
  const char* right;
  bool before;
};

TEST(SerialNaturalOrder, DigitRunsCompareByValue) {
  const COrderCase cases[] = {
      {"ttyUSB2", "ttyUSB10", true},
      {"ttyUSB10", "ttyUSB2", false},
      {"ttyUSB2", "ttyUSB2", false},
      {"ttyACM0", "ttyUSB0", true},
      {"ttyS9", "ttyS10", true},
      {"ttyS", "ttyS0", true},
      {"ttyS0", "ttyS", false},
      {"a1b2", "a1b10", true},
      {"x01", "x1", false},   // equal value: fewer leading zeros first
      {"x1", "x01", true},
      {"x99999999999999999999999", "x100000000000000000000000", true},
      {"", "a", true},
      {"a", "", false},
  };
  for (const COrderCase& c : cases) {
    EXPECT_EQ(IsNaturallyBefore(c.left, c.right), c.before) << c.left << " < " << c.right;
  }
}

TEST(SerialEnumerationLive, RunsOnThisSystem) {
  // Whatever this machine has: every entry is a /dev path, sorted, no duplicates.
  std::vector<std::string> ports = EnumerateSerialPorts();
  for (const std::string& port : ports) {
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_TRUE(std::filesystem::exists(port)) << port;
  }
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), IsNaturallyBefore));
  EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
  // Every USB, ACM, AMA and Bluetooth serial device the system has is listed,
  // none left out; on a machine without any the list holds none of them either.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyAMA", "rfcomm"}) {
      if (name.rfind(prefix, 0) == 0 && name.size() > std::string(prefix).size()) {
        EXPECT_NE(std::find(ports.begin(), ports.end(), "/dev/" + name), ports.end()) << name;
      }
    }
  }
  for (const std::string& port : ports) {
    if (port.rfind("/dev/serial/by-id/", 0) == 0) continue;
    const std::string name = port.substr(5);
    const bool known = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0 ||
                       name.rfind("ttyAMA", 0) == 0 || name.rfind("rfcomm", 0) == 0 ||
                       name.rfind("ttyS", 0) == 0;
    EXPECT_TRUE(known) << port;
  }
}

}  // namespace
