#pragma once

#include "core/InputStream.h"
#include "core/OutputStream.h"

#include <vector>

namespace duvo::files
{

// A growable in-memory byte stream serving both stream interfaces with one position. Writes grow the
// buffer to the needed size plus the growth increment; bytes beyond the length read as zero once a
// later write covers them. Held through std::shared_ptr wherever it is passed around.
//
// Threads: no locks; one thread at a time. write and setPosition may allocate (growth); read, the getters,
// flush and close never allocate.
class MemoryStream : public OutputStream, public InputStream
{
public:
    explicit MemoryStream(int growthIncrement = 1024);
    ~MemoryStream() override;

    // Writes numBytes bytes at the position (growing the buffer), advances the position and raises the
    // length to the position when it lies beyond. Returns numBytes; 0 for a negative count.
    int write(void const* data, int numBytes) override;

    // Delivers min(numBytes, length - position) bytes (never negative) and advances the position by that.
    int read(void* destination, int numBytes) override;

    // Moves the position; a position beyond the length grows the buffer but not the length.
    // A negative position is refused (false, nothing changes).
    bool setPosition(long long newPosition) override;
    long long getPosition() const override;
    long long getLength() const override;
    bool canSeek() const override { return true; }

    void flush() override {}
    void close() override {}

    // The first byte of the buffer; valid until the next call that grows it.
    unsigned char* getDataPtr();
    unsigned char const* getDataPtr() const;

    // Bytes the buffer holds (at least the length).
    long long getCapacity() const { return static_cast<long long>(buffer.size()); }

private:
    void ensureSize(long long size);

    int growthIncrement;
    std::vector<unsigned char> buffer;
    long long position = 0;
    long long length = 0;
};

} // namespace duvo::files
