#pragma once
// The serial ports present on this system, as device paths for the port list.

#include <string>
#include <vector>

// Device paths of the serial ports found: /dev/ttyUSB*, /dev/ttyACM*,
// /dev/ttyAMA*, /dev/rfcomm*, the /dev/ttyS* backed by a real UART, and the
// stable names under /dev/serial/by-id. Sorted naturally (ttyUSB2 before
// ttyUSB10). rootDir replaces "/" when looking (a test builds a fake /dev
// and /sys there); the paths returned are always the system's own.
std::vector<std::string> EnumerateSerialPorts(const std::string& rootDir = std::string());

// Natural order: runs of digits compare by value, the rest byte by byte.
bool IsNaturallyBefore(const std::string& left, const std::string& right);
