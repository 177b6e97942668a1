#pragma once

#include <cstdint>

namespace duvo::audio
{

// The late-reverberation algorithm chosen by the "Algorithm" parameter.
enum class ReverbAlgorithm : std::int32_t
{
    Random = 0, // the spectral algorithm (RandomReverb)
    Fdn = 1,    // the feedback delay network (FdnReverb)
};

} // namespace duvo::audio
