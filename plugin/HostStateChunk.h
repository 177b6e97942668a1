#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/InputStream.h"
#include "core/MemoryStream.h"
#include "presets/SettingsHistory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace duvo
{

// The state chunk a host stores for one plug-in instance: u32 magic, u32 plug-in code, u32 version code,
// the processor state stream, then the preset name (u64 presetNameMarker, u32 byte count, UTF-8 bytes).
// Little-endian throughout. Chunks of older versions may end in the legacy trailer instead
// (legacyPresetNameMarker, then a NUL-terminated name).
//
// Threads: the caller's (the host's state calls, message thread). Allocation: everything here allocates.
class HostStateChunk
{
public:
    static constexpr std::uint32_t magic = 0x5645534B;
    static constexpr std::uint64_t presetNameMarker = 0x8704AF4A0943473FULL;
    // Older chunks tag their zero-terminated name with the tag that settings snapshots carry.
    static constexpr std::uint64_t legacyPresetNameMarker = SettingsHistory::snapshotMarker;

    // Told the preset name a chunk carries.
    using NameReceiver = std::function<void(juce::String const&)>;

    // (major << 16) + (minor << 8) + patch of the version text ("2.2.1" gives 0x00020201).
    static std::uint32_t getVersionCode(juce::String const& version);

    // Writes the chunk of the processor's current settings to out in one call.
    static void write(juce::OutputStream& out, duvo::audio::BaseAudioProcessor& processor,
                      std::uint32_t pluginCode, std::uint32_t versionCode, juce::String const& presetName);

    // Reads the whole of in and checks the header: null for a foreign magic or plug-in code or fewer than
    // twelve header bytes; else a stream of the chunk placed just after the header, with the chunk's
    // version code in version.
    static std::shared_ptr<duvo::files::MemoryStream>
    readHeader(juce::InputStream& in, std::uint32_t pluginCode, std::uint32_t& version);

    // What follows the header: the processor state (staged and applied only when complete; values that
    // are not finite are skipped) and the optional preset-name trailer (current or legacy marker), whose
    // name goes to receiveName. False, with nothing changed, for a state that is cut short or whose count
    // its bytes cannot hold; a damaged name trailer leaves the name alone.
    static bool readSettings(duvo::files::InputStream& in, duvo::audio::BaseAudioProcessor& processor,
                             NameReceiver const& receiveName);
};

} // namespace duvo
