/*
 * Reads and writes the little-endian fields of a processor state stream. Counts and records are
 * written one field at a time through the LittleEndian helpers, and each record is read back as
 * one eight-byte field and decoded. The custom-data block is written as tag, count and elements.
 * It is read back only when its tag matches, and its stored element count is clamped by the bytes
 * that remain, so a damaged count cannot force a huge reservation.
 */
#include "core/ProcessorStateCodec.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace duvo::audio
{

using duvo::files::LittleEndian;

namespace
{

// Zero rather than negative when the position lies past the reported length, so the divisions by
// record or element size below never go negative.
long long bytesLeft(duvo::files::InputStream const& stream)
{
    return std::max(stream.getLength() - stream.getPosition(), 0LL);
}

} // namespace

void ProcessorStateCodec::writeCount(duvo::files::OutputStream& stream, std::int32_t count)
{
    LittleEndian::writeI32(stream, count);
}

void ProcessorStateCodec::writeRecord(duvo::files::OutputStream& stream, Record const& record)
{
    LittleEndian::writeI32(stream, record.id);
    LittleEndian::writeF32(stream, record.value);
}

bool ProcessorStateCodec::readCount(duvo::files::InputStream& stream, std::int32_t& count)
{
    return LittleEndian::readI32(stream, count);
}

bool ProcessorStateCodec::readRecord(duvo::files::InputStream& stream, Record& record)
{
    // Reading the whole record at once means a record cut short fails as a whole, and the caller's
    // Record is left untouched.
    unsigned char field[recordBytes] = {};
    if (!LittleEndian::readExactly(stream, field, static_cast<int>(recordBytes)))
        return false;
    record.id = static_cast<std::int32_t>(LittleEndian::decodeU32(field));
    // The value travels as its raw bit pattern, so every float, NaN included, comes back bit for
    // bit.
    record.value = std::bit_cast<float>(LittleEndian::decodeU32(field + 4));
    return true;
}

long long ProcessorStateCodec::maxRecordsLeft(duvo::files::InputStream const& stream)
{
    // With 20 bytes left this gives 2: a trailing partial record is not counted.
    return bytesLeft(stream) / recordBytes;
}

void ProcessorStateCodec::writeCustomData(duvo::files::OutputStream& stream, std::uint64_t typeTag,
                                          std::vector<ProcessorDataElement> const& elements)
{
    LittleEndian::writeU64(stream, typeTag);
    LittleEndian::writeI32(stream, static_cast<std::int32_t>(elements.size()));
    for (ProcessorDataElement const& element : elements)
    {
        LittleEndian::writeI32(stream, static_cast<std::int32_t>(element.name.size()));
        stream.write(element.name.data(), static_cast<int>(element.name.size()));
        // An element without a stream is written with length 0 and reads back as an element with
        // an empty stream.
        auto const length = element.data ? static_cast<int>(element.data->getLength()) : 0;
        LittleEndian::writeI32(stream, length);
        if (length > 0)
            stream.write(element.data->getDataPtr(), length);
    }
}

bool ProcessorStateCodec::readCustomData(duvo::files::InputStream& stream, std::uint64_t typeTag,
                                         std::vector<ProcessorDataElement>& elements)
{
    long long const start = stream.getPosition();
    std::uint64_t tag = 0;
    if (!LittleEndian::readU64(stream, tag) || tag != typeTag)
    {
        // Only the tag read has moved the position at this point, so restoring start hands every
        // byte back to the caller.
        stream.setPosition(start);
        return false;
    }

    std::int32_t storedCount = 0;
    long long numElements = 0;
    // A count that cannot be read leaves numElements at 0, so a block that ends after its tag
    // still returns true with no elements. A stored count of 1000 with 40 bytes left is cut to 5.
    if (LittleEndian::readI32(stream, storedCount))
        numElements = storedCount;
    // Every element takes at least its two length fields.
    numElements = std::clamp(numElements, 0LL, bytesLeft(stream) / 8);

    // The caller's vector is cleared only after the tag matched; on false it keeps its previous
    // contents.
    elements.clear();
    elements.reserve(static_cast<std::size_t>(numElements));
    for (long long e = 0; e < numElements; ++e)
    {
        std::string const name = stream.readString();
        std::int32_t length = 0;
        if (!LittleEndian::readI32(stream, length))
            throw std::length_error("BaseAudioProcessor::loadState: custom data ends inside an element");
        // The length is checked against the bytes left before the vector is sized, so a damaged
        // length cannot cause a large allocation.
        if (length < 0 || length > bytesLeft(stream))
            throw std::length_error("BaseAudioProcessor::loadState: custom data length out of range");
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        if (length > 0 && !LittleEndian::readExactly(stream, bytes.data(), length))
            throw std::length_error("BaseAudioProcessor::loadState: custom data ends inside an element");
        // The element copies the bytes into its own stream; the temporary vector is freed at the
        // end of the iteration.
        elements.emplace_back(name, bytes.data(), length);
    }
    return true;
}

} // namespace duvo::audio
