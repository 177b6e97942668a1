#include "plugin/HostStateChunk.h"

#include "core/LittleEndian.h"
#include "core/ProcessorStateCodec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace duvo
{

using duvo::audio::ProcessorStateCodec;
using duvo::files::LittleEndian;

namespace
{

long long bytesLeft(duvo::files::InputStream const& in)
{
    return std::max(0LL, in.getLength() - in.getPosition());
}

juce::String fromUtf8(std::string const& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace

std::uint32_t HostStateChunk::getVersionCode(juce::String const& version)
{
    juce::StringArray tokens;
    tokens.addTokens(version, ".", "");
    auto const token = [&tokens](int i) { return static_cast<std::uint32_t>(tokens[i].getIntValue()); };
    return (token(0) << 16) + (token(1) << 8) + token(2);
}

void HostStateChunk::write(juce::OutputStream& out, duvo::audio::BaseAudioProcessor& processor,
                           std::uint32_t pluginCode, std::uint32_t versionCode,
                           juce::String const& presetName)
{
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    LittleEndian::writeU32(*stream, magic);
    LittleEndian::writeU32(*stream, pluginCode);
    LittleEndian::writeU32(*stream, versionCode);
    processor.saveState(stream);
    LittleEndian::writeU64(*stream, presetNameMarker);

    auto const utf8 = presetName.toUTF8();
    auto const numBytes = static_cast<std::uint32_t>(utf8.sizeInBytes() - 1);
    LittleEndian::writeU32(*stream, numBytes);
    stream->write(utf8.getAddress(), static_cast<int>(numBytes));

    out.write(stream->getDataPtr(), static_cast<std::size_t>(stream->getLength()));
}

std::shared_ptr<duvo::files::MemoryStream>
HostStateChunk::readHeader(juce::InputStream& in, std::uint32_t pluginCode, std::uint32_t& version)
{
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes);
    if (bytes.getSize() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr; // no chunk of ours comes near this size
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    stream->write(bytes.getData(), static_cast<int>(bytes.getSize()));
    stream->setPosition(0);

    std::uint32_t chunkMagic = 0;
    std::uint32_t code = 0;
    if (!LittleEndian::readU32(*stream, chunkMagic) || chunkMagic != magic)
        return nullptr;
    if (!LittleEndian::readU32(*stream, code) || code != pluginCode)
        return nullptr;
    if (!LittleEndian::readU32(*stream, version))
        return nullptr;
    return stream;
}

bool HostStateChunk::readSettings(duvo::files::InputStream& in, duvo::audio::BaseAudioProcessor& processor,
                                  NameReceiver const& receiveName)
{
    // Stage the processor state: a count the bytes cannot hold or a stream that ends inside the records
    // refuses the chunk before any value changes.
    long long const stateStart = in.getPosition();
    std::int32_t count = 0;
    if (!ProcessorStateCodec::readCount(in, count) || count < 0 ||
        count > ProcessorStateCodec::maxRecordsLeft(in))
    {
        in.setPosition(stateStart);
        return false;
    }

    auto staged = std::make_shared<duvo::files::MemoryStream>(1024);
    ProcessorStateCodec::writeCount(*staged, 0); // the kept count, patched below
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < count; ++k)
    {
        ProcessorStateCodec::Record record;
        ProcessorStateCodec::readRecord(in, record);
        if (!std::isfinite(record.value))
            continue; // never stored, never forwarded
        ProcessorStateCodec::writeRecord(*staged, record);
        ++kept;
    }
    long long const recordsEnd = in.getPosition();
    long long const stagedRecordsEnd = staged->getPosition();
    staged->setPosition(0);
    ProcessorStateCodec::writeCount(*staged, kept);

    // Whatever follows the records (a processor's custom-data block) travels along, so that loadState
    // consumes exactly what saveState wrote.
    staged->setPosition(stagedRecordsEnd);
    std::vector<unsigned char> rest(static_cast<std::size_t>(bytesLeft(in)));
    if (!rest.empty())
        staged->write(rest.data(), in.read(rest.data(), static_cast<int>(rest.size())));
    staged->setPosition(0);

    bool const loaded = processor.loadState(staged);
    in.setPosition(recordsEnd + (staged->getPosition() - stagedRecordsEnd));

    // The preset-name trailer, when there is one.
    long long const tagStart = in.getPosition();
    std::uint64_t tag = 0;
    if (!LittleEndian::readU64(in, tag))
        return loaded;

    if (tag == presetNameMarker)
    {
        std::string name;
        try
        {
            // Refuses a negative length or one beyond the data before it allocates anything.
            name = in.readString();
        }
        catch (std::length_error const&)
        {
            return loaded; // damaged trailer: the current name stays
        }
        receiveName(fromUtf8(name));
    }
    else if (tag == legacyPresetNameMarker)
    {
        std::string name;
        unsigned char c = 0;
        while (in.read(&c, 1) == 1 && c != 0)
            name.push_back(static_cast<char>(c));
        receiveName(fromUtf8(name));
    }
    else
    {
        in.setPosition(tagStart);
    }
    return loaded;
}

} // namespace duvo
