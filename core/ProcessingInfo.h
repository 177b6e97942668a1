#pragma once

#include <cstdint>

namespace duvo::audio
{

// What a processor tells the plug-in frame about its timing, per block. The frame absorbs `latency` with
// its own output queue and reports latency + extraLatency to the host.
// A plain value: never allocates; any thread.
struct ProcessingInfo
{
    std::int32_t reserved = 0;
    std::int32_t latency = 0;      // frames the output lags the input
    std::int32_t extraLatency = 0; // further frames only reported to the host
    double rateRatio = 1.0;        // output frames per input frame
    std::int64_t reserved2 = 0;
};

} // namespace duvo::audio
