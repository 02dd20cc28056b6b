// Arbitrary device bytes in arbitrary chunks through the exchange's append
// and recognise path, for both buffer sizes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "configurator/exchange.h"
#include "rtu_configurator/rtu_catalogue.h"

namespace {

class CNullPort : public CBytePort {
 public:
  bool IsOpen() const override { return false; }
  int WriteData(const void*, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CRtuCatalogue catalogue;
  static CNullPort port;
  static CExchange rtu(port, catalogue, CTimingProfile::Short(), CExchange::kRtuSizes, "");
  static CExchange dtu(port, catalogue, CTimingProfile::Short(), {300, 100}, "");
  if (size < 2) return 0;
  // First byte picks the chunking, the rest is the stream.
  const std::size_t chunk = 1 + data[0] % 97;
  const bool clear = data[1] & 1;
  CExchange& ex = (data[1] & 2) ? dtu : rtu;
  if (clear) ex.ClearReceived();
  for (std::size_t i = 2; i < size; i += chunk) {
    const std::size_t n = std::min(chunk, size - i);
    if (data[1] & 4)
      ex.AppendReceived(reinterpret_cast<const char*>(data + i), static_cast<int>(n));
    else
      ex.AcceptReply(reinterpret_cast<const char*>(data + i), static_cast<int>(n));
  }
  const std::string text = ex.ReplyText();
  if (text.find('\0') != std::string::npos) __builtin_trap();
  if (static_cast<int>(text.size()) > ((data[1] & 2) ? 300 : 65960)) __builtin_trap();
  return 0;
}
