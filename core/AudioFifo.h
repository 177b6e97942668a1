#pragma once

#include "core/Signal.h"

namespace duvo::audio
{

// First-in first-out store of multichannel audio in one preallocated ring: blocks go in at the back and
// come out at the front, copied both ways (nothing is shared with the caller's signals).
//
// Threads and allocation: one thread at a time, no locks. prepare() allocates; push() allocates only when
// more samples are held than the ring has room for (it then doubles); pushSilence, pop, skip and clear
// never allocate, so a prepared FIFO is fit for the audio thread.
class AudioFifo
{
public:
    // Room for `capacity` samples of numChannels channels; drops what is held.
    void prepare(int numChannels, int capacity);
    // Drops every held sample; the channel count and the room stay.
    void clear();

    // Appends x's samples; channels the FIFO has and x lacks get silence, extra channels are dropped.
    void push(Signal32 const& x);
    void pushSilence(int n);
    // Moves the oldest n samples (at most the held count; the rest silent) into dest[c] for the first
    // numDest channels (channels beyond the FIFO's are left alone).
    void pop(float* const* dest, int numDest, int n);

    int size() const { return held; }
    int getNumOfChannels() const { return channels; }

private:
    void reserve(int samples);
    // Appends n samples of x (silence where x is null or lacks the channel).
    void append(int n, Signal32 const* x);

    Signal32 ring;
    int channels = 0;
    int capacity = 0;
    int start = 0;
    int held = 0;
};

} // namespace duvo::audio
