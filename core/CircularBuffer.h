#pragma once

#include "core/Signal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace duvo::audio
{

// Ring of past multichannel input. Blocks are appended at writePosition; readPosition marks the first
// sample of the block being processed, and peek offsets count from there (negative offsets reach into
// the history). The ring only ever grows: a resize never drops or reorders stored history.
//
// Allocation: allocate(), resize() to a larger length, and add() of the first block (when no storage
// exists yet) or of a block longer than maxBlockSize. peek(), clear() and add() of other blocks never
// allocate and take no lock, so they are fit for the audio thread.
// Threads: one thread at a time.
// Used with Signal32 only.
template <typename SignalType>
class CircularBuffer
{
public:
    using Element = typename SignalType::value_type;

    CircularBuffer() = default;

    // Makes zeroed storage for `channels` channels of bufferLength samples now, rather than at the
    // first add(). Drops what was stored and puts both positions at 0.
    void allocate(int channels)
    {
        numChannels = channels;
        writePosition = 0;
        readPosition = 0;
        written = 0;
        read = 0;
        clearedAt = 0;
        buffer = channels > 0 ? SignalType(channels, bufferLength, Element{}) : SignalType();
    }

    // allocate(channels) with a ring of at least minimumLength samples.
    void allocate(int channels, int minimumLength)
    {
        bufferLength = std::max(bufferLength, minimumLength);
        allocate(channels);
    }

    // Drops the storage and forgets the channel count (the next add() or allocate() sets it again);
    // the lengths stay.
    void release()
    {
        numChannels = -1;
        buffer = SignalType();
        writePosition = 0;
        readPosition = 0;
        written = 0;
        read = 0;
        clearedAt = 0;
    }

    // Makes room for blocks of n samples: grows the ring by what n adds to maxBlockSize (at least
    // doubling it). Nothing happens for n <= maxBlockSize.
    void provideForBlock(int n)
    {
        if (n <= maxBlockSize)
            return;
        int const m = std::max(2 * maxBlockSize, n);
        resize(bufferLength + m - maxBlockSize);
        maxBlockSize = m;
    }

    // Moves the read position on by n samples (past the block just processed).
    void advance(int n)
    {
        readPosition = bufferLength < 1 ? 0 : (readPosition + n) % bufferLength;
        read += n;
    }

    // Appends x at writePosition. A block longer than maxBlockSize grows the ring first. Channels the
    // ring has and x lacks receive silence; extra channels of x are ignored.
    void add(SignalType const& x) { add(x, 0, x.getNumOfSamples()); }

    // Appends samples [start, start + length) of x.
    void add(SignalType const& x, int start, int length)
    {
        int const n = length;
        if (numChannels == -1)
            numChannels = x.getNumOfChannels();
        provideForBlock(n);
        if (buffer.isEmpty() && numChannels > 0)
            buffer = SignalType(numChannels, bufferLength, Element{});
        if (n <= 0 || bufferLength < 1 || buffer.isEmpty())
            return;
        int const first = std::min(n, bufferLength - writePosition);
        int const inputChannels = x.getNumOfChannels();
        for (int c = 0; c < numChannels; ++c)
        {
            Element* row = buffer.getWriteChannelPtr(c);
            if (c < inputChannels)
            {
                Element const* in = x.getReadChannelPtr(c) + start;
                std::memcpy(row + writePosition, in, sizeof(Element) * static_cast<std::size_t>(first));
                std::memcpy(row, in + first, sizeof(Element) * static_cast<std::size_t>(n - first));
            }
            else
            {
                std::fill_n(row + writePosition, first, Element{});
                std::fill_n(row, n - first, Element{});
            }
        }
        writePosition = (writePosition + n) % bufferLength;
        written += n;
    }

    // Fills out's whole view (its channel count and length stay) with the samples that start `offset`
    // samples after readPosition, wrapping once. out's length is at most bufferLength.
    void peek(int offset, SignalType& out) const
    {
        for (int c = 0; c < out.getNumOfChannels(); ++c)
            peek(c, offset, out.getNumOfSamples(), out.getWriteChannelPtr(c));
    }

    // Copies `length` (at most bufferLength) samples of one channel, starting `offset` samples after
    // readPosition, to dest.
    void peek(int channel, int offset, int length, Element* dest) const
    {
        if (length <= 0)
            return;
        if (buffer.isEmpty() || channel >= numChannels)
        {
            std::fill_n(dest, length, Element{});
            return;
        }
        // Samples stored before the last clear() read as silence.
        auto const silent = static_cast<int>(std::clamp<std::int64_t>(clearedAt - (read + offset), 0, length));
        std::fill_n(dest, silent, Element{});
        dest += silent;
        offset += silent;
        length -= silent;
        if (length <= 0)
            return;
        int start = (readPosition + offset) % bufferLength;
        if (start < 0)
            start += bufferLength;
        int const first = std::min(length, bufferLength - start);
        Element const* row = buffer.getReadChannelPtr(channel);
        std::memcpy(dest, row + start, sizeof(Element) * static_cast<std::size_t>(first));
        std::memcpy(dest + first, row, sizeof(Element) * static_cast<std::size_t>(length - first));
    }

    // Grows the ring to newLength, keeping the stored history in order behind writePosition (the
    // samples from writePosition on move to the end of the new ring, zeros fill the gap). A length that
    // is not larger than the current one changes nothing: shrinking would scramble the history.
    void resize(int newLength)
    {
        if (newLength <= bufferLength)
            return;
        int const oldLength = bufferLength;
        bufferLength = newLength;
        if (numChannels < 1 || buffer.isEmpty())
        {
            buffer = SignalType();
            writePosition %= bufferLength;
            readPosition %= bufferLength;
            return;
        }
        SignalType grown(numChannels, newLength);
        int const moved = oldLength - writePosition;
        int const gap = newLength - oldLength;
        for (int c = 0; c < numChannels; ++c)
        {
            Element const* from = buffer.getReadChannelPtr(c);
            Element* to = grown.getWriteChannelPtr(c);
            std::memcpy(to, from, sizeof(Element) * static_cast<std::size_t>(writePosition));
            std::fill_n(to + writePosition, gap, Element{});
            std::memcpy(to + writePosition + gap, from + writePosition, sizeof(Element) * static_cast<std::size_t>(moved));
        }
        // A read position among the moved samples moves with them.
        if (readPosition > writePosition)
            readPosition += gap;
        buffer = std::move(grown);
        writePosition %= bufferLength;
        readPosition %= bufferLength;
    }

    // Silences every stored sample; sizes and positions stay.
    void clear() { clearedAt = written; }

    int getBufferLength() const { return bufferLength; }
    int getMaxBlockSize() const { return maxBlockSize; }
    int getReadPosition() const { return readPosition; }
    int getNumChannels() const { return numChannels; }
    bool hasStorage() const { return !buffer.isEmpty(); }
    int getWritePosition() const { return writePosition; }

private:
    SignalType buffer;         // ring storage, numChannels x bufferLength
    int maxBlockSize = 4096;   // longest block provided for; grows when a longer block arrives
    int bufferLength = 4096;   // ring length in samples
    int writePosition = 0;     // where the next block is written
    int readPosition = 0;      // first sample of the block being processed
    int numChannels = -1;      // -1 until the first block (or allocate())
    // Samples added and read past since the positions were last set to 0, and the count added at the
    // last clear(): what was stored before it reads as silence (so a clear costs nothing however long
    // the ring, which matters on the audio thread).
    std::int64_t written = 0;
    std::int64_t read = 0;
    std::int64_t clearedAt = 0;
};

} // namespace duvo::audio
