/*
 * Defines the two variants. The RTU uses an XOR check, writes each frame at once and goes straight
 * to the transfer on the greeting. The DTU uses a summed check, writes each frame in six parts,
 * passes through LoaderAnswered first and watches for an input-error text.
 */
#include "download/download_variant.h"

// The banners' colon is the full-width one (U+FF1A).
const CDownloadVariant CDownloadVariant::kRtu{
    "RTU",
    ECheckByteRule::kXor,
    EFrameWriting::kOneWrite,
    &CTimingProfile::ackWaitMs,
    kTransfer,
    nullptr,
    false,
    "******Download software version\xEF\xBC\x9AV2.0.1******\r\n",
};

const CDownloadVariant CDownloadVariant::kDtu{
    "DTU",
    ECheckByteRule::kSum,
    EFrameWriting::kSixWrites,
    &CTimingProfile::dtuAckWaitMs,
    kLoaderAnswered,
    "err_input_1",
    true,
    "******Download software version\xEF\xBC\x9AV1.1.2******\r\n",
};
