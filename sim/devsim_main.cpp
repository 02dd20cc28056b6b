// devsim: a simulated device behind a pseudo-terminal, for trying the
// programs without hardware. Prints the device path on its first line, then
// runs until SIGINT or SIGTERM, logging each command it takes to stderr.
//
//   devsim <personality> [options]
//
// A personality is added with one row of kPersonalities.

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/at_device.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/dtu_personality.h"
#include "sim/loader_personality.h"
#include "sim/rtu_fixture.h"

namespace {

// Defaults match running with no switches: splitBytes 0 sends output as soon as it is ready, baud
// 0 lifts pacing, and hangUpAfter -1 means main never arms a hang-up. configMode starts an AT
// device in configuration mode and a loader in its loader.
struct COptions {
  bool configMode = false;
  int restartDelayMs = 300;
  int splitBytes = 0;
  int replyDelayMs = 0;
  bool nulBytes = false;
  bool echo = false;
  std::vector<std::string> errorFor;
  std::vector<std::string> silentFor;
  int baud = 0;
  int hangUpAfter = -1;
  std::string imagePath;  // loaders: where a received firmware image goes
};

// Printable ASCII (0x20 to 0x7E) is shown as is, and every other byte becomes an upper-case
// escape. For example, "AT\r\n" is logged as "AT\x0D\x0A". hex needs only five of its eight chars,
// four plus the terminator.
void LogCommand(const std::string& line) {
  std::string shown;
  for (unsigned char c : line) {
    if (c >= 0x20 && c < 0x7f) {
      shown.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  std::fprintf(stderr, "devsim: <- %s\n", shown.c_str());
}

// Personalities built on CAtDevice share the device-level options.
devsim::CAtDeviceOptions AtDeviceOptions(const COptions& options) {
  devsim::CAtDeviceOptions deviceOptions;
  deviceOptions.startInConfigMode = options.configMode;
  deviceOptions.restartDelayMs = options.restartDelayMs;
  return deviceOptions;
}

// Each --error and --silent pattern becomes a fault on the device, errors first, then silences.
// The observer sends every command the device takes to LogCommand on stderr.
void ApplyAtFaults(devsim::CAtDevice& device, const COptions& options) {
  device.SetEcho(options.echo);
  device.SetNulBytes(options.nulBytes);
  for (const std::string& pattern : options.errorFor) device.SetFault(pattern, devsim::EAtFault::kError);
  for (const std::string& pattern : options.silentFor) device.SetFault(pattern, devsim::EAtFault::kSilent);
  device.SetCommandObserver(LogCommand);
}

std::unique_ptr<devsim::CPersonality> MakeRtu(const COptions& options) {
  auto device = std::make_unique<devsim::CAtDevice>(devsim::RtuFixture(), AtDeviceOptions(options));
  ApplyAtFaults(*device, options);
  return device;
}

std::unique_ptr<devsim::CPersonality> MakeDtu(const COptions& options) {
  auto device = std::make_unique<devsim::CDtuDevice>(AtDeviceOptions(options));
  // The DTU keeps its AT engine inside, so the faults go to the CAtDevice that Device() returns.
  ApplyAtFaults(device->Device(), options);
  return device;
}

// The AT-only switches get a warning but do not stop the start. configMode maps to startInLoader.
// Without --image, the name picks the file, for example "devsim-rtu-loader.bin".
std::unique_ptr<devsim::CPersonality> MakeLoader(devsim::ELoaderVariant variant, const char* name,
                                                 const COptions& options) {
  if (options.echo || options.nulBytes || !options.errorFor.empty() || !options.silentFor.empty()) {
    std::fprintf(stderr, "devsim: --echo, --nul, --error and --silent are for AT devices; %s ignores them\n",
                 name);
  }
  devsim::CLoaderOptions loaderOptions;
  loaderOptions.startInLoader = options.configMode;
  loaderOptions.restartDelayMs = options.restartDelayMs;
  std::string image = options.imagePath.empty() ? std::string("devsim-") + name + ".bin" : options.imagePath;
  std::fprintf(stderr, "devsim: received firmware images go to %s\n", image.c_str());
  return std::make_unique<devsim::CLoaderPersonality>(variant, image, loaderOptions);
}

std::unique_ptr<devsim::CPersonality> MakeRtuLoader(const COptions& options) {
  return MakeLoader(devsim::ELoaderVariant::kRtu, "rtu-loader", options);
}

std::unique_ptr<devsim::CPersonality> MakeDtuLoader(const COptions& options) {
  return MakeLoader(devsim::ELoaderVariant::kDtu, "dtu-loader", options);
}

// The firmware and its loader on one line, owned together.
class CWholeDevice : public devsim::CPersonality {
 public:
  // The cast holds because every loader passed in here comes from MakeLoader, which always builds
  // a CLoaderPersonality.
  CWholeDevice(std::unique_ptr<devsim::CPersonality> firmware, std::unique_ptr<devsim::CPersonality> loader)
      : firmware_(std::move(firmware)),
        loader_(std::move(loader)),
        whole_(*firmware_, static_cast<devsim::CLoaderPersonality&>(*loader_)) {}
  void OnReceived(const std::string& bytes, devsim::CDeviceOutput& out) override { whole_.OnReceived(bytes, out); }
  void OnTick(std::chrono::steady_clock::time_point now, devsim::CDeviceOutput& out) override {
    whole_.OnTick(now, out);
  }

 private:
  std::unique_ptr<devsim::CPersonality> firmware_;
  std::unique_ptr<devsim::CPersonality> loader_;
  // Declared after the two owners, so it is built after them and can bind to live objects. It is
  // also destroyed before them, so its references never dangle.
  devsim::CDeviceWithLoader whole_;
};

// The AT switches and --config-mode belong to the firmware.
COptions LoaderPart(COptions options) {
  // Taken by value, so the firmware keeps the caller's switches. With configMode cleared the
  // loader starts in firmware mode, and with the AT switches cleared MakeLoader prints no warning.
  // restartDelayMs and imagePath still reach the loader.
  options.configMode = false;
  options.echo = false;
  options.nulBytes = false;
  options.errorFor.clear();
  options.silentFor.clear();
  return options;
}

// Built in one expression, MakeRtu(options) and MakeLoader(...) are separate arguments, so their
// stderr notes may print in either order.
std::unique_ptr<devsim::CPersonality> MakeRtuWithLoader(const COptions& options) {
  return std::make_unique<CWholeDevice>(MakeRtu(options),
                                        MakeLoader(devsim::ELoaderVariant::kRtu, "rtu-loader", LoaderPart(options)));
}

std::unique_ptr<devsim::CPersonality> MakeDtuWithLoader(const COptions& options) {
  return std::make_unique<CWholeDevice>(MakeDtu(options),
                                        MakeLoader(devsim::ELoaderVariant::kDtu, "dtu-loader", LoaderPart(options)));
}

struct CPersonalityEntry {
  const char* name;
  const char* description;
  // A factory that builds a fresh personality from the parsed options. main calls it once, for the
  // matched row.
  std::unique_ptr<devsim::CPersonality> (*make)(const COptions&);
};

// The row order is the order PrintUsage lists. main matches argv[1] against name exactly and
// case-sensitively.
const CPersonalityEntry kPersonalities[] = {
    {"rtu", "the RTU in front of its configurator (AT commands, AT+SHOW listing)", MakeRtu},
    {"dtu", "the DTU in front of its configurator", MakeDtu},
    {"rtu-loader", "the RTU's boot loader (firmware download)", MakeRtuLoader},
    {"dtu-loader", "the DTU's boot loader (firmware download)", MakeDtuLoader},
    {"rtu-with-loader", "the RTU and its boot loader on one line (pokes \"B\"/\"P\" reach the loader)",
     MakeRtuWithLoader},
    {"dtu-with-loader", "the DTU and its boot loader on one line", MakeDtuWithLoader},
};

const char kUsage[] =
    "usage: devsim <personality> [options]\n"
    "options:\n"
    "  --config-mode        start in configuration mode, a loader in its loader\n"
    "                       (no restart needed)\n"
    "  --restart-delay MS   time from the restart pokes to the banner (default 300)\n"
    "  --split N            send replies in chunks of N bytes\n"
    "  --delay MS           wait MS before any reply\n"
    "  --nul                put NUL bytes into replies\n"
    "  --echo               echo each command before its answer\n"
    "  --error CMD          answer ERROR to CMD (CMD* matches every command starting so)\n"
    "  --silent CMD         never answer CMD\n"
    "  --baud B             pace both directions to B baud (B / 10 bytes per second)\n"
    "  --hangup-after K     drop the line after K more bytes from the host\n"
    "  --image PATH         loaders: file for a received firmware image\n"
    "                       (default devsim-<personality>.bin)\n"
    "personalities:\n";

void PrintUsage(FILE* to) {
  std::fputs(kUsage, to);
  for (const CPersonalityEntry& entry : kPersonalities) {
    std::fprintf(to, "  %-12s %s\n", entry.name, entry.description);
  }
}

// Accepts only a plain decimal from 0 to INT_MAX with nothing after it. "12ms", "-1", "" and an
// overflowing "99999999999" all fail, and value is left untouched on failure. strtol does skip
// leading whitespace, so " 5" passes.
bool ParseCount(const char* text, int& value) {
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 0 || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Returns false with a message for anything it cannot take.
bool ParseOptions(int argc, char** argv, COptions& options, std::string& message) {
  // A pointer to an int member lets one loop fill whichever field the matched name selects.
  struct CNumberOption {
    const char* name;
    int COptions::*field;
  };
  static const CNumberOption kNumbers[] = {
      {"--restart-delay", &COptions::restartDelayMs}, {"--split", &COptions::splitBytes},
      {"--delay", &COptions::replyDelayMs},           {"--baud", &COptions::baud},
      {"--hangup-after", &COptions::hangUpAfter},
  };
  // Starts at 2 because argv[1] is the personality, which main has already matched.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--config-mode") {
      options.configMode = true;
    } else if (arg == "--nul") {
      options.nulBytes = true;
    } else if (arg == "--echo") {
      options.echo = true;
    } else if (arg == "--error" || arg == "--silent") {
      // Only a missing or empty value is refused. "--error --echo" takes "--echo" as the command
      // pattern.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        message = arg + " needs a command";
        return false;
      }
      (arg == "--error" ? options.errorFor : options.silentFor).push_back(argv[++i]);
    } else if (arg == "--image") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        message = arg + " needs a file path";
        return false;
      }
      options.imagePath = argv[++i];
    } else {
      bool known = false;
      for (const CNumberOption& number : kNumbers) {
        if (arg != number.name) continue;
        known = true;
        // Writes through the member pointer straight into options. Since negatives fail,
        // --hangup-after can never set the -1 "not armed" value.
        if (i + 1 >= argc || !ParseCount(argv[i + 1], options.*number.field)) {
          message = arg + " needs a whole number of 0 or more";
          return false;
        }
        // Skips the value just consumed, so it is not read as an option.
        ++i;
      }
      if (!known) {
        message = "unknown option " + arg;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the first argument. It goes to stdout with status 0, while a bare
  // "devsim" prints to stderr with status 2.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const CPersonalityEntry* entry = nullptr;
  // Personality names are distinct, so at most one row matches.
  for (const CPersonalityEntry& candidate : kPersonalities) {
    if (std::strcmp(candidate.name, argv[1]) == 0) entry = &candidate;
  }
  if (entry == nullptr) {
    std::fprintf(stderr, "devsim: unknown personality \"%s\"\n", argv[1]);
    PrintUsage(stderr);
    return 2;
  }
  COptions options;
  std::string message;
  if (!ParseOptions(argc, argv, options, message)) {
    std::fprintf(stderr, "devsim: %s\n", message.c_str());
    PrintUsage(stderr);
    return 2;
  }

  // Blocked before the device thread starts, so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask is inherited by the device thread created inside Start(), so SIGINT and SIGTERM reach
  // sigtimedwait instead of killing the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // personality is declared before sim, so it is destroyed after sim's destructor has run Stop().
  // That keeps the reference sim holds valid for the whole run.
  std::unique_ptr<devsim::CPersonality> personality = entry->make(options);
  devsim::CDevSim sim(*personality);
  // Uses the default gap of kDefaultSplitGapMs between chunks, since the gap has no switch.
  sim.SetSplit(options.splitBytes);
  sim.SetReplyDelayMs(options.replyDelayMs);
  sim.SetBaud(options.baud);
  if (!sim.Start()) {
    std::fprintf(stderr, "devsim: cannot start: %s\n", sim.LastError().c_str());
    return 1;
  }
  // Counted from the bytes received so far. With 0 the line closes at the device thread's next
  // turn, before the host can send anything.
  if (options.hangUpAfter >= 0) sim.HangUpAfter(options.hangUpAfter);

  // The path is alone on the first stdout line, and the flush makes a reader on a pipe get it at
  // once instead of when the buffer fills.
  std::printf("%s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "devsim: %s on %s%s\n", entry->name, sim.DevicePath().c_str(),
               options.configMode ? " (configuration mode)" : "");

  // Waits for the stop signal, looking up now and then to report a hang-up once.
  const timespec kLookInterval = {0, 100 * 1000 * 1000};
  bool hangUpReported = false;
  int signal = -1;
  while (signal < 0) {
    // Returns the signal number, or -1 with EAGAIN when the interval passes and EINTR when
    // interrupted. Both of those keep the loop going.
    signal = sigtimedwait(&stopSignals, nullptr, &kLookInterval);
    if (signal < 0 && errno != EAGAIN && errno != EINTR) {
      std::fprintf(stderr, "devsim: waiting for a signal failed: %s\n", std::strerror(errno));
      // Leaves with signal still -1, so the stop message reports signal -1 and the program shuts
      // down as usual.
      break;
    }
    // The device thread keeps running after a hang-up but only sleeps, so the note is printed once
    // and the program waits for a signal.
    if (!hangUpReported && sim.IsHungUp()) {
      std::fprintf(stderr, "devsim: the line is hung up; Ctrl-C ends the program\n");
      hangUpReported = true;
    }
  }
  std::fprintf(stderr, "devsim: stopped by signal %d\n", signal);
  // Joins the device thread and closes the pseudo-terminal before the personality is destroyed at
  // scope end.
  sim.Stop();
  return 0;
}
