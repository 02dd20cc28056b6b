#pragma once
// The command line of quarto-cli and mistral-cli: one command, its
// arguments and the options, read without touching a port or a file.

#include <cstdint>
#include <string>
#include <vector>

// Exit codes, the same for both programs. With several ports the run exits
// with the highest code any port gave.
enum ECliExit : int {
  kExitDone = 0,
  kExitNoAnswer = 1,       // no restart seen, no reply, not read, the line went away
  kExitBadInput = 2,       // wrong usage, unknown name, unusable file or image, port busy or missing: nothing sent
  kExitWritesFailed = 3,   // the device refused a value or a command
  kExitVerifyDiffers = 4,  // read back after a write, the device differs from the file
  kExitInterrupted = 130,  // SIGINT or SIGTERM: the port was closed at once
};

enum class ECliCommand {
  kHelp,
  kRead,     // [-o FILE]
  kGet,      // NAME...
  kDiff,     // FILE
  kWrite,    // FILE [--verify]
  kSet,      // NAME=VALUE...
  kInfo,
  kClock,    // [DATE TIME]
  kRestart,
  kFactory,  // --yes
  kFlash,    // IMAGE [--boot]
  kCheck,    // FILE
  kNames,
  kPorts,
};

// How the device is brought into configuration mode.
enum class ECliEntry {
  kRestart,  // pokes, the user (or the pokes) restart it, its announcement is answered
  kDirect,   // the RTU's "---" into a running device
  kNone,     // it is in configuration mode already
};

struct CCliArgs {
  ECliCommand command = ECliCommand::kHelp;
  std::vector<std::string> operands;
  std::vector<std::string> ports;
  // The line settings, with the windows' defaults.
  uint32_t baudRate = 115200;
  uint8_t dataBits = 8;
  uint8_t stopBits = 0;  // serial/serial_channel.h: kStopBitsOne
  uint8_t parity = 0;    // kParityNone
  ECliEntry entry = ECliEntry::kRestart;
  int waitSeconds = 60;
  std::string output;   // read -o
  std::string logPath;
  bool verify = false;  // write --verify
  bool boot = false;    // flash --boot
  bool yes = false;     // factory --yes
  bool json = false;
  bool verbose = false;
};

// False with the reason when the line cannot be used.
bool ParseCliArgs(const std::vector<std::string>& words, CCliArgs& args, std::string& error);

// Whether the command talks to a device (and so needs --port).
bool CommandNeedsPort(ECliCommand command);

// The help text, for the program named `program` and its device ("RTU", "DTU").
std::string CliUsage(const std::string& program, const std::string& device, bool directEntry);
