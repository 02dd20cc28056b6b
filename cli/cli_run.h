#pragma once
// One run of quarto-cli or mistral-cli: the command line in, the exit code
// out. The session, the configurator and their threads live for this call
// only; the programs' main() and the tests call it alike.

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "base/timing_profile.h"
#include "cli/cli_device.h"

struct CCliEnvironment {
  std::ostream& out;
  std::ostream& err;
  CTimingProfile timing = CTimingProfile::Specified();
  // Set (by a SIGINT handler) to stop at once: the port is closed, nothing more is sent.
  const std::atomic<bool>* interrupted = nullptr;
  // Progress is redrawn in place on a terminal, else written a line per step.
  bool errIsTerminal = false;
};

// `words` is the command line without the program's own name.
int RunCli(const CCliProgram& program, const std::vector<std::string>& words, const CCliEnvironment& env);

// A label as the user may give it: without its trailing blanks and colon.
std::string ShortLabel(const std::string& label);

// The text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
