#include "sim/dtu_personality.h"

#include <optional>

#include "sim/dtu_fixture.h"

namespace devsim {
namespace {

const char kSerialFormatCommand[] = "AT+SERMODE";

}  // namespace

CDtuDevice::CDtuDevice(CAtDeviceOptions options) : device_(DtuFixture(), options) {}

void CDtuDevice::OnReceived(const std::string& bytes, CDeviceOutput& out) {
  // Line by line, so that a listing asked for in the same chunk as a serial
  // format write already shows the device's form.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    device_.OnReceived(bytes.substr(start, end - start), out);
    KeepSerialFormatInDeviceForm();
    start = end;
  }
}

void CDtuDevice::OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) {
  device_.OnTick(now, out);
}

void CDtuDevice::KeepSerialFormatInDeviceForm() {
  std::string written;
  if (!device_.GetValue(kSerialFormatCommand, written)) return;
  const std::optional<std::string> printed = DtuSerialFormatDeviceForm(written);
  if (printed && *printed != written) device_.SetValue(kSerialFormatCommand, *printed);
}

}  // namespace devsim
