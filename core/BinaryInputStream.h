#pragma once

namespace duvo::files
{

// A source of bytes with a position and a length. One stream is used by one thread at a time.
class BinaryInputStream
{
public:
    virtual ~BinaryInputStream() = default;

    // Copies up to numBytes bytes from the position and advances it; returns the number delivered, which
    // is smaller at the end of the stream. Reading past the end is not an error.
    virtual int read(void* destination, int numBytes) = 0;
    virtual bool setPosition(long long position) = 0;
    virtual long long getPosition() const = 0;
    virtual long long getLength() const = 0;
    virtual bool canSeek() const { return true; }
    virtual void close() = 0;
};

} // namespace duvo::files
