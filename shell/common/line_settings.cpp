/*
 * Turns a port panel's box texts into CLineSettings, trimming each text first.
 */
#include "shell/common/line_settings.h"

namespace {

struct CParityEntry {
  const char* text;
  uint8_t code;
};
const CParityEntry kParities[] = {{"Odd", kParityOdd}, {"Even", kParityEven}, {"Mark", kParityMark},
                                  {"Space", kParitySpace}};

}  // namespace

CLineSettings LineSettingsFromTexts(const QString& port, const QString& baudRate, const QString& dataBits,
                                  const QString& stopBits, const QString& parity) {
  CLineSettings settings;
  settings.port = port.trimmed().toStdString();
  // toUInt yields 0 for text that is not a number, so "abc" gives baud rate 0, which the channel
  // refuses when opening.
  settings.baudRate = baudRate.trimmed().toUInt();
  settings.dataBits = static_cast<uint8_t>(dataBits.trimmed().toUInt());
  const QString stop = stopBits.trimmed();
  settings.stopBits = stop == "1.5" ? kStopBitsOneAndHalf : stop == "2" ? kStopBitsTwo : kStopBitsOne;
  settings.parity = kParityNone;
  // Matching is exact and case-sensitive: "odd" leaves parity at none.
  for (const CParityEntry& p : kParities)
    if (parity.trimmed() == p.text) settings.parity = p.code;
  return settings;
}
