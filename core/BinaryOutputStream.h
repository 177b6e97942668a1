#pragma once

namespace duvo::files
{

// A sink of bytes with a position. Implementations say which threads may use them; one stream is used by
// one thread at a time.
class BinaryOutputStream
{
public:
    virtual ~BinaryOutputStream() = default;

    // Writes numBytes bytes at the position and advances it; returns the number of bytes written.
    virtual int write(void const* data, int numBytes) = 0;
    virtual void flush() = 0;
    virtual bool setPosition(long long position) = 0;
    virtual long long getPosition() const = 0;
    virtual bool canSeek() const { return true; }
    virtual void close() = 0;
};

} // namespace duvo::files
