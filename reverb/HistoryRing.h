#pragma once

#include "core/Signal.h"

namespace duvo::audio
{

// The most recent samples of a stream in a ring that grows only when a longer span or block needs
// it, so appending never allocates after warm-up.
//
// reserve allocates (message thread); append allocates only when a block does not fit what was reserved.
// One thread at a time.
class HistoryRing
{
public:
    void clear();
    // Room for `samples` samples of numChannels channels, keeping the newest held ones.
    void reserve(int numChannels, int samples);
    void append(Signal32 const& input);
    // Drops the oldest samples so that at most `samples` remain.
    void trim(int samples);
    // The newest `samples` samples (at most the held count) into out.
    void copyNewest(int samples, Signal32& out) const;
    int size() const { return count; }

private:
    Signal32 buffer;
    int start = 0;
    int count = 0;
};

} // namespace duvo::audio
