#pragma once
// How the RTU and the DTU program differ in downloading firmware. One engine
// runs both; everything that differs is in this description.

#include <cstdint>

#include "base/timing_profile.h"
#include "download/download_frame.h"

// Download states, as the page and the tests see them.
enum EDownloadState : int32_t {
  kDownloadIdle = 0,
  kWaitBootAnnounce = 1,  // poking "B" until the device prints "boot update"
  kWaitLoader = 2,        // poking "P" until the loader greets with 'P'
  kLoaderAnswered = 3,    // DTU: greeted; the next quiet poll starts the transfer
  kTransfer = 4,          // frames are being sent
  kFinished = 5,          // ended (success or time-out); the stop step is due
};

// What the receive path stores for the transfer thread.
enum EAckResult : int32_t { kAckNone = 0, kAckPositive = 1, kAckNegative = 2 };

enum class EFrameWriting {
  kOneWrite,   // the whole frame in one write
  kSixWrites,  // start, length high, length low, data, check byte, end byte
};

struct CDownloadVariant {
  const char* name;
  ECheckByteRule checkByte;
  EFrameWriting frameWriting;
  int CTimingProfile::*ackWait;  // which profile field bounds the acknowledgement wait
  EDownloadState greetedState;   // state entered on the loader's greeting
  // Loader text that sends the program back to poking "P" without ending the
  // acknowledgement wait; null when the loader has no such text.
  const char* inputErrorMarker;
  // After a frame went out while the state left Transfer: keep the offset, so
  // that the next Transfer resends the same block (else start over).
  bool keepsOffsetWhenTransferLeft;
  const char* banner;  // first text of the download log

  static const CDownloadVariant kRtu;
  static const CDownloadVariant kDtu;
};
