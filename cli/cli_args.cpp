/*
 * Turns the command line's words into a CCliArgs and builds the usage text. ParseCliArgs reads the
 * words once, left to right. Words that are not options become the command name first, then its
 * operands. Each option is checked and stored as soon as it is met. Once all words are read, the
 * command is looked up in Commands() for its operand bounds, and the cross-checks follow: options
 * tied to one command, a port for commands that need one, and options that allow only one port.
 * CommandNeedsPort is also public on its own, and CliUsage words the entry options by whether
 * direct entry is offered.
 */
#include "cli/cli_args.h"

#include <charconv>
#include <map>
#include <optional>

#include "serial/serial_channel.h"

namespace {

// The operand bounds of one command, checked only after every word has been read.
struct CCommandInfo {
  ECliCommand command;
  int minOperands;
  int maxOperands;  // -1: any number
};

// The table is built on the first call and shared after that; "clock" allows 0 to 2 operands, so
// it takes either nothing or a date and a time.
const std::map<std::string, CCommandInfo>& Commands() {
  static const std::map<std::string, CCommandInfo> commands = {
      {"help", {ECliCommand::kHelp, 0, 0}},      {"read", {ECliCommand::kRead, 0, 0}},
      {"get", {ECliCommand::kGet, 1, -1}},       {"diff", {ECliCommand::kDiff, 1, 1}},
      {"write", {ECliCommand::kWrite, 1, 1}},    {"set", {ECliCommand::kSet, 1, -1}},
      {"info", {ECliCommand::kInfo, 0, 0}},      {"clock", {ECliCommand::kClock, 0, 2}},
      {"restart", {ECliCommand::kRestart, 0, 0}}, {"factory", {ECliCommand::kFactory, 0, 0}},
      {"flash", {ECliCommand::kFlash, 1, 1}},    {"check", {ECliCommand::kCheck, 1, 1}},
      {"names", {ECliCommand::kNames, 0, 0}},    {"ports", {ECliCommand::kPorts, 0, 0}},
  };
  return commands;
}

// Accepts only a whole base-10 number: "12" gives 12, but "12x" and "" give nothing, because the
// parse must reach the end; a value outside long's range also gives nothing, and "-5" parses to
// -5, which each caller's range check must refuse.
std::optional<long> ParseNumber(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

// These four commands run without a device: help, checking a file, listing names and listing
// ports.
bool CommandNeedsPort(ECliCommand command) {
  switch (command) {
    case ECliCommand::kHelp:
    case ECliCommand::kCheck:
    case ECliCommand::kNames:
    case ECliCommand::kPorts: return false;
    default: return true;
  }
}

bool ParseCliArgs(const std::vector<std::string>& words, CCliArgs& args, std::string& error) {
  // Starts from defaults, so nothing from an earlier parse carries over.
  args = CCliArgs{};
  std::optional<std::string> commandName;
  bool optionsEnded = false;
  bool help = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is shorter than two characters, so it counts as a word; a dashed operand such as
    // "-5" is taken as an option and refused as unknown unless it comes after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      if (!commandName)
        commandName = word;
      else
        args.operands.push_back(word);
      continue;
    }
    // After "--", every later word is a command or operand, even one that starts with a dash.
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" alike.
    std::string name = word;
    std::optional<std::string> inlineValue;
    // Only long options are split at '='; "-p=x" is looked up whole and refused as an unknown
    // option.
    if (word.rfind("--", 0) == 0) {
      const auto eq = word.find('=');
      if (eq != std::string::npos) {
        name = word.substr(0, eq);
        inlineValue = word.substr(eq + 1);
      }
    }
    // Options that take a value; every other known option is a plain flag.
    static const char* const kValued[] = {"-p",          "--port",   "-b",       "--baud",  "--data-bits",
                                          "--stop-bits", "--parity", "--entry",  "--wait",  "-o",
                                          "--output",    "--log"};
    bool takesValue = false;
    for (const char* v : kValued) takesValue = takesValue || name == v;
    // A flag given an inline value, such as "--verify=1", is refused rather than ignored.
    if (!takesValue && inlineValue) {
      error = name + " takes no value";
      return false;
    }
    std::string text;
    if (takesValue) {
      if (inlineValue) {
        text = *inlineValue;
      } else if (i + 1 < words.size()) {
        // The next word is taken as the value even if it starts with a dash, so "--port --baud"
        // uses "--baud" as the path.
        text = words[++i];
      } else {
        error = name + " needs a value";
        return false;
      }
      // Catches "--port=" and an empty next word alike.
      if (text.empty()) {
        error = name + " needs a value";
        return false;
      }
    }
    if (name == "-p" || name == "--port") {
      // The same path given twice is refused, so no port is configured twice.
      for (const std::string& p : args.ports)
        if (p == text) {
          error = "--port " + text + " is given twice";
          return false;
        }
      args.ports.push_back(text);
    } else if (name == "-b" || name == "--baud") {
      const auto n = ParseNumber(text);
      // The speed must be from 1 to 4000000; anything not a whole number is refused as well.
      if (!n || *n <= 0 || *n > 4000000) {
        error = "--baud: not a line speed: " + text;
        return false;
      }
      args.baudRate = static_cast<uint32_t>(*n);
    } else if (name == "--data-bits") {
      const auto n = ParseNumber(text);
      if (!n || *n < 5 || *n > 8) {
        error = "--data-bits: 5, 6, 7 or 8, not " + text;
        return false;
      }
      args.dataBits = static_cast<uint8_t>(*n);
    } else if (name == "--stop-bits") {
      if (text == "1") {
        args.stopBits = kStopBitsOne;
      } else if (text == "1.5") {
        args.stopBits = kStopBitsOneAndHalf;
      } else if (text == "2") {
        args.stopBits = kStopBitsTwo;
      } else {
        error = "--stop-bits: 1, 1.5 or 2, not " + text;
        return false;
      }
    } else if (name == "--parity") {
      static const std::map<std::string, uint8_t> parities = {
          {"none", kParityNone}, {"odd", kParityOdd}, {"even", kParityEven}, {"mark", kParityMark},
          {"space", kParitySpace}};
      const auto found = parities.find(text);
      if (found == parities.end()) {
        error = "--parity: none, odd, even, mark or space, not " + text;
        return false;
      }
      args.parity = found->second;
    } else if (name == "--entry") {
      if (text == "restart") {
        args.entry = ECliEntry::kRestart;
      } else if (text == "direct") {
        args.entry = ECliEntry::kDirect;
      } else if (text == "none") {
        args.entry = ECliEntry::kNone;
      } else {
        error = "--entry: restart, direct or none, not " + text;
        return false;
      }
    } else if (name == "--direct") {
      // Works like "--entry direct"; whichever entry option comes last wins, because each one
      // overwrites args.entry.
      args.entry = ECliEntry::kDirect;
    } else if (name == "--wait") {
      const auto n = ParseNumber(text);
      if (!n || *n <= 0 || *n > 3600) {
        error = "--wait: seconds from 1 to 3600, not " + text;
        return false;
      }
      args.waitSeconds = static_cast<int>(*n);
    } else if (name == "-o" || name == "--output") {
      args.output = text;
    } else if (name == "--log") {
      args.logPath = text;
    } else if (name == "--verify") {
      args.verify = true;
    } else if (name == "--boot") {
      args.boot = true;
    } else if (name == "--yes") {
      args.yes = true;
    } else if (name == "--json") {
      args.json = true;
    } else if (name == "-v" || name == "--verbose") {
      args.verbose = true;
    } else if (name == "-h" || name == "--help") {
      help = true;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  // Help wins over everything else: a missing or unknown command and wrong operand counts are not
  // reported.
  if (help) {
    args.command = ECliCommand::kHelp;
    return true;
  }
  if (!commandName) {
    error = "no command given";
    return false;
  }
  const auto found = Commands().find(*commandName);
  if (found == Commands().end()) {
    error = "unknown command " + *commandName;
    return false;
  }
  const CCommandInfo& info = found->second;
  args.command = info.command;
  const int count = static_cast<int>(args.operands.size());
  // For example, "diff a b" gives a count of 2, which is above diff's maximum of 1, so it fails
  // with "too many arguments"; a maximum of -1 has no upper bound.
  if (count < info.minOperands || (info.maxOperands >= 0 && count > info.maxOperands)) {
    error = *commandName + ": " +
            (count < info.minOperands ? std::string("missing argument") : std::string("too many arguments"));
    return false;
  }
  // Options that belong to one command are refused elsewhere, rather than ignored.
  const auto only = [&](bool given, ECliCommand command, const char* option) {
    if (given && args.command != command) {
      // Finds the name of the command that owns the option by searching the table, so the message
      // stays in step with Commands().
      for (const auto& [name, c] : Commands())
        if (c.command == command) error = std::string(option) + " belongs to " + name;
      return false;
    }
    return true;
  };
  // The checks stop at the first failure, so the error names only one option.
  if (!only(!args.output.empty(), ECliCommand::kRead, "-o") || !only(args.verify, ECliCommand::kWrite, "--verify") ||
      !only(args.boot, ECliCommand::kFlash, "--boot") || !only(args.yes, ECliCommand::kFactory, "--yes"))
    return false;
  // Comes after the command is known, because the need for a port depends on the command.
  if (CommandNeedsPort(args.command) && args.ports.empty()) {
    error = *commandName + " needs --port";
    return false;
  }
  // One output file or log cannot serve several ports; when both are given, the message names -o.
  if (args.ports.size() > 1 && (!args.output.empty() || !args.logPath.empty())) {
    error = std::string(args.output.empty() ? "--log" : "-o") + " takes one port";
    return false;
  }
  return true;
}

// The device text fills in the description; directEntry decides whether --direct and the "direct"
// entry mode appear in the text.
std::string CliUsage(const std::string& program, const std::string& device, bool directEntry) {
  std::string text = "usage: " + program + " --port PATH [--port PATH...] [options] COMMAND [ARGUMENTS]\n\n";
  text += "Configures a " + device + " over a serial port; with several ports, all at once.\n\nCommands:\n";
  text +=
      "  read [-o FILE]       read every parameter; write them to FILE as \"Save Config\" does\n"
      "                       (atomically), or print NAME = VALUE lines\n"
      "  get NAME...          read, then print the named parameters\n"
      "  diff FILE            read, then show what writing FILE would change; sends no write\n"
      "  write FILE [--verify]  read, then send the file's values that differ from the device's;\n"
      "                       --verify reads the device again and compares it with the file\n"
      "  set NAME=VALUE...    read, then send the values that differ from the device's\n"
      "  info                 the device's version and signal strength\n"
      "  clock [DATE TIME]    set the device's clock to this computer's local time,\n"
      "                       or to DATE (YYYY/MM/DD) and TIME (HH:MM:SS)\n"
      "  restart              restart the device; it leaves configuration mode\n"
      "  factory --yes        reset the device to its factory settings, then read it again\n"
      "  flash IMAGE [--boot] send a firmware image to the device's boot loader; --boot pokes\n"
      "                       with B until it answers \"boot update\", then with P\n"
      "  check FILE           tell whether FILE is a configuration file of this program\n"
      "  names                list the parameter names and the labels of their file lines\n"
      "  ports                list the serial ports found\n\n"
      "A NAME is the parameter's command without \"AT+\" and \"=\", with its two-digit instance\n"
      "number where it has several (APN, MULTISER02); a file line's label is taken as well.\n\n"
      "Options:\n"
      "  -p, --port PATH      the device's serial port; may be given several times\n"
      "  -b, --baud RATE      line speed (115200)\n"
      "  --data-bits N        5 to 8 (8)\n"
      "  --stop-bits N        1, 1.5 or 2 (1)\n"
      "  --parity P           none, odd, even, mark or space (none)\n";
  text += directEntry ? "  --direct             enter a running device without a restart\n"
                        "  --entry MODE         restart (default): restart the device and answer it;\n"
                        "                       direct: as --direct; none: it is in configuration mode already\n"
                      : "  --entry MODE         restart (default): restart the device and answer it;\n"
                        "                       none: the device is in configuration mode already\n";
  text +=
      "  --wait SECONDS       how long to wait for the device or its loader to restart (60)\n"
      "  --json               print the results as one JSON object\n"
      "  --log FILE           write the configuration (or download) log to FILE at the end\n"
      "  -v, --verbose        copy the log to standard error as it grows\n"
      "  -h, --help           this text\n\n"
      "Exit status: 0 all done, 1 the device did not answer, 2 bad input (nothing sent),\n"
      "3 some writes failed, 4 verify found differences, 130 interrupted.\n"
      "With several ports, the highest status of any port.\n";
  return text;
}
