#pragma once
// Every time-out, pause and poll period of the programs, in one place.
// The programs always run on Specified(); only tests pass Short(), so the
// same code paths run in a fraction of the time.

#include <chrono>
#include <cstdint>

struct CTimingProfile {
  // Serial channel.
  // A write gives up after this long, plus so much per byte, and reports
  // how many bytes the driver took.
  int writeTimeoutBaseMs = 1000;
  int writeTimeoutPerByteMs = 1;

  // Receive loop: sleep when nothing was queued.
  int receiveIdleSleepMs = 1;

  // Configurator.
  int pokePeriodMs = 50;         // restart poke "S" while waiting for a restart
  // The worker is woken when an action or a clock text is handed to it; an
  // idle worker still looks this often, should a wake-up ever go astray.
  int workerIdleWaitMs = 1000;
  int pauseAfterAnswerMs = 1000; // pacing after every answered command
  // Command time-outs come from the catalogues; the profile scales them.
  int timeoutPercent = 100;
  int minTimeoutMs = 0;

  // Download engine.
  int downloadPokePeriodMs = 50;  // "B" / "P" pokes
  int ackWaitMs = 2000;           // wait for a block's acknowledgement (RTU loader)
  int dtuAckWaitMs = 20000;       // the DTU loader may take this long per block
  int transferIdleWaitMs = 1000;  // transfer thread's nap while nothing is to be sent

  // A catalogue time-out as this profile waits it.
  int CommandTimeoutMs(int specifiedMs) const {
    int64_t scaled = static_cast<int64_t>(specifiedMs) * timeoutPercent / 100;
    if (scaled < minTimeoutMs) scaled = minTimeoutMs;
    return static_cast<int>(scaled);
  }

  static CTimingProfile Specified() { return CTimingProfile{}; }

  // For tests: time-outs a tenth (at least 100 ms, enough for a pseudo-terminal
  // round trip on a loaded machine), pauses short, polls as specified or faster.
  static CTimingProfile Short() {
    CTimingProfile p;
    p.pauseAfterAnswerMs = 10;
    p.timeoutPercent = 10;
    p.minTimeoutMs = 100;
    p.pokePeriodMs = 10;
    p.downloadPokePeriodMs = 10;
    // Long enough that a loaded machine never times out a block by mistake.
    p.ackWaitMs = 1000;
    p.dtuAckWaitMs = 1000;
    p.transferIdleWaitMs = 100;
    return p;
  }
};
