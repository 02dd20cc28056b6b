#include "serial/port_enumeration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Device name families that are serial ports whenever their node exists.
constexpr const char* kPortFamilies[] = {"ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};

// The legacy UART family: the kernel creates nodes for ports that have no
// hardware behind them, so each is checked in sysfs.
constexpr const char* kUartFamily = "ttyS";

// The UART type that means no UART answered at that address.
constexpr const char* kUnknownUartType = "0";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ttyUSB12" is in family "ttyUSB"; "ttyUSBx" or "ttyUSB" alone is not.
bool IsFamilyMember(const std::string& name, const std::string& family) {
  if (name.size() <= family.size() || name.compare(0, family.size(), family) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(family.size()), name.end(), IsDigit);
}

bool HasRealUart(const fs::path& root, const std::string& name) {
  std::error_code error;
  const fs::path classDir = root / "sys/class/tty" / name;
  // No driver bound: a placeholder node.
  if (!fs::exists(classDir / "device/driver", error)) return false;
  std::ifstream typeFile(classDir / "type");
  std::string type;
  if (typeFile && std::getline(typeFile, type)) {
    while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
    if (type == kUnknownUartType) return false;
  }
  // Without a type attribute the bound driver is all there is to go by.
  return true;
}

}  // namespace

bool IsNaturallyBefore(const std::string& left, const std::string& right) {
  size_t i = 0;
  size_t j = 0;
  while (i < left.size() && j < right.size()) {
    if (IsDigit(left[i]) && IsDigit(right[j])) {
      size_t iEnd = i;
      size_t jEnd = j;
      while (iEnd < left.size() && IsDigit(left[iEnd])) ++iEnd;
      while (jEnd < right.size() && IsDigit(right[jEnd])) ++jEnd;
      // Compare by value without converting, so any length of digits works.
      size_t iStart = i;
      size_t jStart = j;
      while (iStart + 1 < iEnd && left[iStart] == '0') ++iStart;
      while (jStart + 1 < jEnd && right[jStart] == '0') ++jStart;
      size_t iLength = iEnd - iStart;
      size_t jLength = jEnd - jStart;
      if (iLength != jLength) return iLength < jLength;
      int order = left.compare(iStart, iLength, right, jStart, jLength);
      if (order != 0) return order < 0;
      // Equal values: fewer leading zeros first, so the order stays strict.
      if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j;
      i = iEnd;
      j = jEnd;
      continue;
    }
    if (left[i] != right[j]) {
      return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
    }
    ++i;
    ++j;
  }
  return left.size() - i < right.size() - j;
}

std::vector<std::string> EnumerateSerialPorts(const std::string& rootDir) {
  const fs::path root = rootDir.empty() ? fs::path("/") : fs::path(rootDir);
  std::vector<std::string> ports;
  std::error_code error;

  for (fs::directory_iterator it(root / "dev", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code statError;
    if (fs::is_directory(it->path(), statError)) continue;
    bool wanted = false;
    for (const char* family : kPortFamilies) {
      if (IsFamilyMember(name, family)) wanted = true;
    }
    if (!wanted && IsFamilyMember(name, kUartFamily)) wanted = HasRealUart(root, name);
    if (wanted) ports.push_back("/dev/" + name);
  }

  error.clear();
  for (fs::directory_iterator it(root / "dev/serial/by-id", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code linkError;
    // Only links that still lead to a device: udev removes them late.
    if (!fs::is_symlink(it->symlink_status(linkError)) || linkError) continue;
    if (!fs::exists(it->path(), linkError) || linkError) continue;
    ports.push_back("/dev/serial/by-id/" + it->path().filename().string());
  }

  std::sort(ports.begin(), ports.end(), IsNaturallyBefore);
  return ports;
}
