#pragma once
// The shared main() of both command line programs: SIGINT stops a run at
// once and cleanly, a closed standard output does not kill the program.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_run.h"

namespace cli_main {

inline std::atomic<bool> gInterrupted{false};

inline void OnInterrupt(int) { gInterrupted.store(true); }

inline int Main(const CCliProgram& program, int argc, char** argv) {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A second Ctrl-C ends the program the hard way, should the first not.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> words(argv + 1, argv + argc);
  CCliEnvironment env{std::cout, std::cerr};
  env.interrupted = &gInterrupted;
  env.errIsTerminal = isatty(STDERR_FILENO) == 1;
  return RunCli(program, words, env);
}

}  // namespace cli_main
