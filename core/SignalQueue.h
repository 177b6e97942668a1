#pragma once

#include "core/Signal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace duvo::audio
{

// FIFO of audio: producers append whole signals of any length, consumers take out, look at or drop
// exactly the samples they need. Appended signals are kept as chunks that share their producer's store
// (no samples are copied on append; copy-on-write keeps the producer's later writes out of the queue).
// A chunk with another channel count empties the queue and starts it again with that count.
//
// Callers keep within the queued count: n and the length of `out` are never negative and never larger
// than getNumOfSamples(); `out` has at most the queue's channel count. (Reading past the end stops at
// the end; get() fills the shortfall with silence.)
//
// Chunks sit in a ring of slots that only grows: add() allocates only when more chunks are queued at once
// than ever before (the ring doubles), so a queue that has seen its working depth appends without
// allocating.
//
// Threads and allocation: no locks; one thread at a time. add() allocates only to grow the ring, the
// value-returning get()/peek() allocate their result; get(T&), peek(T&), skip() and clear() do not
// allocate (beyond cloning an `out` whose store is shared).
// T is a real signal type (Signal32 or Signal<float>).
template <typename T> class SignalQueue
{
public:
    SignalQueue() = default;

    // Appends s (sharing its store). An empty s is ignored.
    void add(T const& s);

    // Fills out's whole view with the next samples and consumes them.
    void get(T& out);
    // numChannels x n of the next samples, consumed; an empty signal while the channel count is unset.
    T get(int n);

    // Like get(), but consumes nothing; peek(T&) leaves the tail of out alone if the queue runs short.
    void peek(T& out) const;
    T peek(int n) const;

    // Drops the next n samples; n >= getNumOfSamples() empties the queue but keeps its channel count.
    void skip(int n);

    // Drops everything and unsets the channel count.
    void clear();

    std::int64_t getNumOfSamples() const { return numSamples; }
    // Channel count of the queued chunks; -1 while unset.
    int getNumOfChannels() const { return numChannels; }

private:
    using Element = std::remove_pointer_t<decltype(std::declval<T&>().getWriteChannelPtr(0))>;

    // Copies up to out's length from the unread samples without consuming them; returns the count copied.
    int copyUnread(T& out) const;

    // Chunk i in queue order (0 is the front).
    T const& chunkAt(int i) const { return chunks[slotOf(i)]; }
    std::size_t slotOf(int i) const
    {
        return (firstChunk + static_cast<std::size_t>(i)) & (chunks.size() - 1);
    }
    // Releases the front chunk's store; its slot stays for reuse.
    void popFront();
    // Releases every chunk's store and empties the ring, keeping its slots.
    void releaseChunks();

    std::int64_t numSamples = 0;
    std::vector<T> chunks; // ring of chunk slots, a power of two long (or empty); unused slots are empty
    int readOffset = 0;
    int numChannels = -1;
    std::size_t firstChunk = 0; // slot of the front chunk
    int numChunks = 0;
};

// ---- implementation ---------------------------------------------------------------------------------

template <typename T> void SignalQueue<T>::add(T const& s)
{
    if (s.getNumOfSamples() == 0)
        return;
    if (numChannels != s.getNumOfChannels())
    {
        clear();
        numChannels = s.getNumOfChannels();
    }
    if (static_cast<std::size_t>(numChunks) == chunks.size())
    {
        // Full: a ring twice as long, the queued chunks moved to its start in order.
        std::vector<T> grown(std::max<std::size_t>(4, 2 * chunks.size()));
        for (int i = 0; i < numChunks; ++i)
            grown[static_cast<std::size_t>(i)] = std::move(chunks[slotOf(i)]);
        chunks.swap(grown);
        firstChunk = 0;
    }
    chunks[slotOf(numChunks)] = s;
    ++numChunks;
    numSamples += s.getNumOfSamples();
}

template <typename T> void SignalQueue<T>::popFront()
{
    chunks[firstChunk] = T();
    firstChunk = (firstChunk + 1) & (chunks.size() - 1);
    --numChunks;
}

template <typename T> void SignalQueue<T>::releaseChunks()
{
    while (numChunks > 0)
        popFront();
    firstChunk = 0;
}

template <typename T> int SignalQueue<T>::copyUnread(T& out) const
{
    int const n = out.getNumOfSamples();
    int const outChannels = out.getNumOfChannels();
    int position = 0;
    int offset = readOffset;
    for (int i = 0; i < numChunks && position < n; ++i)
    {
        T const& chunk = chunkAt(i);
        int const count = std::min(chunk.getNumOfSamples() - offset, n - position);
        for (int c = 0; c < outChannels; ++c)
            std::copy_n(chunk.getReadChannelPtr(c) + offset, count, out.getWriteChannelPtr(c) + position);
        position += count;
        offset = 0;
    }
    return position;
}

template <typename T> void SignalQueue<T>::get(T& out)
{
    int const n = out.getNumOfSamples();
    int const outChannels = out.getNumOfChannels();
    int position = 0;
    while (position < n && numChunks > 0)
    {
        T const& front = chunkAt(0);
        int const unread = front.getNumOfSamples() - readOffset;
        int const count = std::min(unread, n - position);
        for (int c = 0; c < outChannels; ++c)
            std::copy_n(front.getReadChannelPtr(c) + readOffset, count, out.getWriteChannelPtr(c) + position);
        position += count;
        if (count < unread)
        {
            readOffset += count;
        }
        else
        {
            // A chunk is released the moment its last sample is read.
            readOffset = 0;
            popFront();
        }
    }
    numSamples -= position;
    if (position < n) // read past the end: silence rather than stale samples
        for (int c = 0; c < outChannels; ++c)
            std::fill_n(out.getWriteChannelPtr(c) + position, n - position, Element{});
}

template <typename T> T SignalQueue<T>::get(int n)
{
    if (numChannels < 1)
        return T();
    T out(numChannels, std::max(n, 0));
    get(out);
    return out;
}

template <typename T> void SignalQueue<T>::peek(T& out) const
{
    copyUnread(out);
}

template <typename T> T SignalQueue<T>::peek(int n) const
{
    if (numChannels < 1)
        return T();
    T out(numChannels, std::max(n, 0));
    int const copied = copyUnread(out);
    if (copied < n)
        for (int c = 0; c < numChannels; ++c)
            std::fill_n(out.getWriteChannelPtr(c) + copied, n - copied, Element{});
    return out;
}

template <typename T> void SignalQueue<T>::skip(int n)
{
    if (n <= 0)
        return;
    if (n >= numSamples)
    {
        releaseChunks();
        numSamples = 0;
        readOffset = 0;
        return;
    }
    int remaining = n;
    while (remaining > 0)
    {
        int const unread = chunkAt(0).getNumOfSamples() - readOffset;
        if (unread > remaining)
        {
            readOffset += remaining;
            break;
        }
        remaining -= unread;
        readOffset = 0;
        popFront();
    }
    numSamples -= n;
}

template <typename T> void SignalQueue<T>::clear()
{
    releaseChunks();
    numSamples = 0;
    readOffset = 0;
    numChannels = -1;
}

extern template class SignalQueue<Signal32>;
extern template class SignalQueue<Signal<float>>;

} // namespace duvo::audio
