#pragma once

#include "core/Signal.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <type_traits>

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
// Threads and allocation: no locks; one thread at a time. add() allocates a list node, the value-returning
// get()/peek() allocate their result; get(T&), peek(T&), skip() and clear() do not allocate (beyond
// cloning an `out` whose store is shared).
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

    std::int64_t numSamples = 0;
    std::list<T> chunks;
    int readOffset = 0;
    int numChannels = -1;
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
    chunks.push_back(s);
    numSamples += s.getNumOfSamples();
}

template <typename T> int SignalQueue<T>::copyUnread(T& out) const
{
    int const n = out.getNumOfSamples();
    int const outChannels = out.getNumOfChannels();
    int position = 0;
    int offset = readOffset;
    for (auto chunk = chunks.begin(); chunk != chunks.end() && position < n; ++chunk)
    {
        int const count = std::min(chunk->getNumOfSamples() - offset, n - position);
        for (int c = 0; c < outChannels; ++c)
            std::copy_n(chunk->getReadChannelPtr(c) + offset, count, out.getWriteChannelPtr(c) + position);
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
    while (position < n && !chunks.empty())
    {
        T const& front = chunks.front();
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
            chunks.pop_front();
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
        chunks.clear();
        numSamples = 0;
        readOffset = 0;
        return;
    }
    int remaining = n;
    while (remaining > 0)
    {
        int const unread = chunks.front().getNumOfSamples() - readOffset;
        if (unread > remaining)
        {
            readOffset += remaining;
            break;
        }
        remaining -= unread;
        readOffset = 0;
        chunks.pop_front();
    }
    numSamples -= n;
}

template <typename T> void SignalQueue<T>::clear()
{
    chunks.clear();
    numSamples = 0;
    readOffset = 0;
    numChannels = -1;
}

extern template class SignalQueue<Signal32>;
extern template class SignalQueue<Signal<float>>;

} // namespace duvo::audio
