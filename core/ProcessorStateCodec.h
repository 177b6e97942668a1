#pragma once

#include "core/InputStream.h"
#include "core/OutputStream.h"
#include "core/ProcessorDataElement.h"

#include <cstdint>
#include <vector>

namespace duvo::audio
{

// The fields of a processor state stream: i32 record count, that many records (i32 parameter id, f32
// value), then, for a processor that carries custom data, a block of u64 type tag, i32 element count and
// the elements (i32 name length, name bytes, i32 data length, data bytes). Little-endian throughout.
// The processor base writes and reads whole states with it; the plug-in frame reads the records of a
// host chunk with it before it hands them on.
//
// Threads: the caller's. Allocation: readCustomData allocates (message thread).
class ProcessorStateCodec
{
public:
    struct Record
    {
        std::int32_t id = 0;
        float value = 0.0f;
    };

    // Every record takes eight bytes.
    static constexpr long long recordBytes = 8;

    static void writeCount(duvo::files::OutputStream& stream, std::int32_t count);
    static void writeRecord(duvo::files::OutputStream& stream, Record const& record);
    // The count as stored (not checked); false when the stream ends inside it.
    static bool readCount(duvo::files::InputStream& stream, std::int32_t& count);
    // False when the stream ends inside the record.
    static bool readRecord(duvo::files::InputStream& stream, Record& record);
    // How many whole records the bytes after the position can hold.
    static long long maxRecordsLeft(duvo::files::InputStream const& stream);

    static void writeCustomData(duvo::files::OutputStream& stream, std::uint64_t typeTag,
                                std::vector<ProcessorDataElement> const& elements);
    // The custom-data block at the position when it carries typeTag: true with its elements. False, with
    // the position unchanged, when the bytes there are no such block (they belong to the caller). The
    // element count is bounded by the bytes left; a block that ends inside an element or gives a length
    // beyond the data throws std::length_error.
    static bool readCustomData(duvo::files::InputStream& stream, std::uint64_t typeTag,
                               std::vector<ProcessorDataElement>& elements);
};

} // namespace duvo::audio
