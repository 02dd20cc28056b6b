#pragma once
// A port panel's boxes as line settings: the texts as shown, typed values
// included. A program without data and stop bit boxes passes "8" and "1".

#include <QString>

#include "session/device_session.h"

// Stop bits: "1.5" one and a half, "2" two, anything else one. Parity:
// "Odd", "Even", "Mark", "Space", anything else none.
CLineSettings LineSettingsFromTexts(const QString& port, const QString& baudRate, const QString& dataBits,
                                  const QString& stopBits, const QString& parity);
