/*
 * These tests cover the host state chunk that ProcessorWrapper writes and reads, and the host
 * program interface it builds on the presets. Each ChunkRig redirects HOME, writes two factory
 * presets into scratch folders, wraps a preset-handling test processor, and drives the wrapper's
 * millisecond clock from its own now field. ChunkBuilder assembles the expected chunks byte by
 * byte: a 12-byte header (magic, product code, version code), a record count, id/value records,
 * and an optional marker-tagged name. The tests check saved bytes exactly, restore them into fresh
 * instances, and feed damaged chunks. They also check program selection, its deferral off the
 * audio thread, and a 200 ms guard that follows a restore.
 */
#include "PresetTestSupport.h"
#include "WrapperRig.h"
#include "plugin/ProcessorWrapper.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace host_state_chunk_test
{

namespace
{

using duvo::ProcessorWrapper;
using duvo::presettest::CallbackLog;
using duvo::presettest::PresetTestProcessor;
using duvo::presettest::presetText;
using duvo::presettest::TemporaryFolder;
using duvo::presettest::testIdText;
using Id = PresetTestProcessor::Id;
using Bytes = std::vector<unsigned char>;

// The static_assert ties this constant to the shared test product code, so the expected header
// bytes follow any change to it.
constexpr std::uint32_t productCode = 0x51524E5A;
static_assert(productCode == duvo::test::productPluginCode);

// A stereo output-only bus layout for wrappers created outside ChunkRig.
ProcessorWrapper::BusesProperties outputOnly()
{
    return ProcessorWrapper::BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
}
// The name section begins with this marker. The legacy marker differs only in its lowest bit, and
// the legacy cases below show its name as raw text ending at a zero byte or at the end of the
// chunk.
constexpr std::uint64_t nameMarker = 0x8704AF4A0943473FULL;
constexpr std::uint64_t legacyNameMarker = 0x8704AF4A0943473EULL;

// A chunk assembled byte by byte, little-endian.
struct ChunkBuilder
{
    Bytes bytes;

    // Lowest byte first; u64 below follows the same order.
    ChunkBuilder& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    ChunkBuilder& u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    // bit_cast writes the float's exact bit pattern, so special values such as NaN or infinity go
    // into the chunk unchanged.
    ChunkBuilder& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    ChunkBuilder& text(std::string const& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The default words are what the wrapper itself writes. 0x00020201 equals 131585, the code
    // VersionCodes expects for version "2.2.1".
    ChunkBuilder& header(std::uint32_t magic = 0x5645534B, std::uint32_t code = productCode)
    {
        return u32(magic).u32(code).u32(0x00020201);
    }
    // The state of the test processor with Mix 0.25, Taps 7, Freeze on, Level -6, Time 4 (the empty id 2
    // carries 0, as saveState writes it).
    ChunkBuilder& state(std::int32_t count = 6)
    {
        // The count is written apart from the records, so the damaged cases can declare -1, 100 or
        // 0x7FFFFFFF records while exactly six follow.
        u32(static_cast<std::uint32_t>(count));
        float const values[] = {0.25f, 7.0f, 0.0f, 1.0f, -6.0f, 4.0f};
        for (int id = 0; id < 6; ++id)
            u32(static_cast<std::uint32_t>(id)).f32(values[id]);
        return *this;
    }
    ChunkBuilder& name(std::string const& s)
    {
        // Name layout: the marker, then the length in bytes (not characters) as u32, then the raw
        // bytes with no terminator.
        return u64(nameMarker).u32(static_cast<std::uint32_t>(s.size())).text(s);
    }
};

// Both vectors are indexed by parameter id. defaults are the fresh processor's values, the same
// ones the fixed-bytes test expects; stored matches ChunkBuilder::state().
std::vector<float> const defaults{0.5f, 3.0f, 0.0f, 0.0f, 0.0f, 2.0f};
std::vector<float> const stored{0.25f, 7.0f, 0.0f, 1.0f, -6.0f, 4.0f};

// HOME (and the settings folder) point into a scratch folder while it lives, so the frame's per-user files
// never land in the real home folder.
class ScratchHome
{
public:
    // Both variables are saved before anything changes. XDG_CONFIG_HOME is unset so no settings
    // location can be resolved from it instead of the scratch HOME.
    ScratchHome()
    {
        for (char const* name : {"HOME", "XDG_CONFIG_HOME"})
        {
            char const* value = std::getenv(name);
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Each saved variable is put back, and one that was absent before is unset again.
    ~ScratchHome()
    {
        for (auto const& [name, value] : saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    // Copying is disabled because two copies would each restore the environment and share one
    // scratch folder.
    ScratchHome(ScratchHome const&) = delete;
    ScratchHome& operator=(ScratchHome const&) = delete;

private:
    // Constructed before the constructor body sets HOME to it, and destroyed only after the
    // destructor body has restored the environment.
    TemporaryFolder home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A preset-handling processor behind the frame, with its presets in scratch folders.
struct ChunkRig
{
    // Preset handling is initialised first. Both preset files exist before setPresetFolders, and
    // the program tests later find them by name.
    ChunkRig()
    {
        processor->initializePresetHandling(processor.get());

        presets.write("factory/Bright.xml", presetText(testIdText(), {{Id::Mix, "0.9"}, {Id::Taps, "9"}}));
        presets.write("factory/Dark.xml", presetText(testIdText(), {{Id::Mix, "0.1"}, {Id::Taps, "1"}}));
        processor->setPresetFolders(presets.file("factory"), presets.file("user"));

        wrapper = duvo::test::makeProductWrapper(processor);
        // The lambda captures this, so the wrapper's clock reads rig.now and tests move time by
        // assigning to it; copying is already disabled through ScratchHome.
        wrapper->setMillisecondCounter([this] { return now; });
        // "Current" is the baseline name that refused or nameless chunks must leave in place.
        processor->setCurrentPresetName("Current");
    }

    Bytes save()
    {
        juce::MemoryBlock block;
        wrapper->getStateInformation(block);
        auto const* data = static_cast<unsigned char const*>(block.getData());
        return Bytes(data, data + block.getSize());
    }

    bool load(Bytes const& chunk)
    {
        // With false the stream refers to the vector's bytes instead of copying them, so the chunk
        // must outlive the call.
        juce::MemoryInputStream in(chunk.data(), chunk.size(), false);
        return wrapper->setParameterSettings(in);
    }

    // Returns -1 when no program has that name; callers assert on it.
    int programIndex(juce::String const& name)
    {
        for (int i = 0; i < wrapper->getNumPrograms(); ++i)
            if (wrapper->getProgramName(i) == name)
                return i;
        return -1;
    }

    // Declared first, so HOME is redirected before the presets and processor are built. In reverse
    // destruction order the wrapper goes first and HOME is restored last.
    ScratchHome home;
    TemporaryFolder presets;
    std::shared_ptr<PresetTestProcessor> processor = std::make_shared<PresetTestProcessor>();
    std::unique_ptr<ProcessorWrapper> wrapper;
    std::uint32_t now = 1000000;
};

TEST(HostStateChunk, BytesOfTheChunkAreFixed)
{
    ChunkRig rig;
    // "ß" takes two bytes in UTF-8, so the stored length is 10.
    rig.processor->setCurrentPresetName(juce::String::fromUTF8("Große Hal")); // ten UTF-8 bytes
    Bytes const chunk = rig.save();

    // The expected bytes are the default values in id order, followed by the name.
    Bytes const expected = ChunkBuilder{}
                               .header()
                               .u32(6)
                               .u32(0)
                               .f32(0.5f)
                               .u32(1)
                               .f32(3.0f)
                               .u32(2)
                               .f32(0.0f)
                               .u32(3)
                               .f32(0.0f)
                               .u32(4)
                               .f32(0.0f)
                               .u32(5)
                               .f32(2.0f)
                               .u64(nameMarker)
                               .u32(10)
                               .text("Gro\xC3\x9F"
                                     "e Hal")
                               .bytes;
    EXPECT_EQ(chunk, expected);
    // The same three header words spelled out byte by byte, each lowest byte first.
    Bytes const start{0x4B, 0x53, 0x45, 0x56, 0x5A, 0x4E, 0x52, 0x51, 0x01, 0x02, 0x02, 0x00};
    EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 12), start);
    // 12 header + 4 count + 6 records × 8 + 8 marker + 4 length + 10 name bytes = 86.
    EXPECT_EQ(chunk.size(), 12u + 4u + 6u * 8u + 8u + 4u + 10u);

    // An empty name ends with the marker and four zero bytes.
    rig.processor->setCurrentPresetName({});
    Bytes const unnamed = rig.save();
    // The last 12 bytes are the marker, lowest byte first, followed by a zero length; no text
    // bytes follow.
    Bytes const tail{0x3F, 0x47, 0x43, 0x09, 0x4A, 0xAF, 0x04, 0x87, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(unnamed.end() - 12, unnamed.end()), tail);
}

TEST(HostStateChunk, RestoreIntoAFreshInstanceIsBitExact)
{
    ChunkRig source;
    source.processor->setParameterValue(Id::Mix, 0.123f, nullptr, false);
    source.processor->setParameterValue(Id::Time, 17.5f, nullptr, false);
    source.processor->setCurrentPresetName("Cathedral");
    Bytes const chunk = source.save();

    ChunkRig target;
    CallbackLog log;
    // Qualified so the log joins the base processor's listeners, not the preset manager's
    // addListener used with LoadThreads further down.
    target.processor->BaseAudioProcessor::addListener(&log);
    // Captured before the load so the check afterwards shows that a restore adds no undo step.
    auto const undoSteps = target.processor->getNumOfUndoSteps();
    EXPECT_TRUE(target.load(chunk));
    target.processor->BaseAudioProcessor::removeListener(&log);

    // Saving again yields the same bytes, so every value and the name came back bit for bit.
    EXPECT_EQ(target.save(), chunk);
    EXPECT_EQ(target.processor->getCurrentPresetName(), "Cathedral");
    EXPECT_EQ(log.count("change"), 0); // the host hears nothing of a restore
    EXPECT_EQ(target.processor->getNumOfUndoSteps(), undoSteps);
}

TEST(HostStateChunk, VersionCodes)
{
    struct Case
    {
        char const* version;
        std::uint32_t code;
    };
    // Worked example: "3.10.2" gives (3 << 16) + (10 << 8) + 2 = 196608 + 2560 + 2 = 199170. A
    // missing part counts as 0, and "" gives 0.
    for (Case const c : {Case{"2.2.1", 131585u}, Case{"3.10.2", 199170u}, Case{"2", 0x20000u},
                         Case{"1.300", 0x10000u + (300u << 8)}, Case{"", 0u}})
    {
        ScratchHome home;
        auto processor = std::make_shared<PresetTestProcessor>();
        auto const wrapper = duvo::test::makeProductWrapper(processor, outputOnly(), c.version);
        EXPECT_EQ(wrapper->getVersionCode(), c.code) << c.version;
    }
}

// Every damaged chunk either loads exactly what it carries or is refused with nothing changed.
struct DamagedCase
{
    char const* what;
    Bytes chunk;
    bool accepted;
    std::vector<float> values; // the parameters afterwards
    char const* presetName;    // the current preset name afterwards
};

// Takes a copy by value and shortens it to the given size.
Bytes truncated(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

std::vector<DamagedCase> damagedCases()
{
    // The intact chunk is 12 + 52 + 8 + 4 + 5 = 81 bytes; the 52 is the count plus six 8-byte
    // records.
    Bytes const good = ChunkBuilder{}.header().state().name("Plate").bytes;
    Bytes negativeCount = ChunkBuilder{}.header().state(-1).name("Plate").bytes;
    Bytes nonFinite = ChunkBuilder{}.header().state().name("Plate").bytes;
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Record 0's value starts at byte 20: 12 header + 4 count + 4 id.
    auto const mixBits = std::bit_cast<std::uint32_t>(nan);
    for (int i = 0; i < 4; ++i) // the value of record 0 (Mix)
        nonFinite[12 + 4 + 4 + i] = static_cast<unsigned char>(mixBits >> (8 * i));
    auto const timeBits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    for (int i = 0; i < 4; ++i) // the value of record 5 (Time)
        nonFinite[12 + 4 + 5 * 8 + 4 + i] = static_cast<unsigned char>(timeBits >> (8 * i));

    // Only the two non-finite records fall back to their defaults; the other values and the name
    // still load.
    std::vector<float> nonFiniteValues = stored;
    nonFiniteValues[Id::Mix] = defaults[Id::Mix];
    nonFiniteValues[Id::Time] = defaults[Id::Time];

    // A bad header, a cut before the six records are complete (size 45 stops one byte into record
    // 3's value), or a count the bytes cannot satisfy refuses everything, leaving defaults and
    // "Current". Once the records are whole the chunk is accepted. A missing, cut or malformed
    // name section only leaves the name unchanged; for example, 0xFFFFFFF0 read as signed is -16.
    // An empty name does replace "Current".
    return {
        {"intact", good, true, stored, "Plate"},
        {"foreign magic", ChunkBuilder{}.header(0x12345678).state().name("Plate").bytes, false, defaults,
         "Current"},
        {"foreign code", ChunkBuilder{}.header(0x5645534B, 0x41424344).state().name("Plate").bytes, false,
         defaults, "Current"},
        {"no bytes", {}, false, defaults, "Current"},
        {"eleven bytes", truncated(good, 11), false, defaults, "Current"},
        {"header only", truncated(good, 12), false, defaults, "Current"},
        {"cut inside the count", truncated(good, 14), false, defaults, "Current"},
        {"cut inside a record", truncated(good, 12 + 4 + 3 * 8 + 5), false, defaults, "Current"},
        {"huge count", ChunkBuilder{}.header().state(0x7FFFFFFF).name("Plate").bytes, false, defaults,
         "Current"},
        {"count beyond the bytes", ChunkBuilder{}.header().state(100).name("Plate").bytes, false, defaults,
         "Current"},
        {"negative count", negativeCount, false, defaults, "Current"},
        {"ends after the state", ChunkBuilder{}.header().state().bytes, true, stored, "Current"},
        {"cut inside the marker", truncated(good, 12 + 52 + 5), true, stored, "Current"},
        {"unknown tag", ChunkBuilder{}.header().state().u64(0x0102030405060708ULL).u32(0).bytes, true, stored,
         "Current"},
        {"empty name", ChunkBuilder{}.header().state().name("").bytes, true, stored, ""},
        {"negative name length",
         ChunkBuilder{}.header().state().u64(nameMarker).u32(0xFFFFFFF0u).text("Plate").bytes, true, stored,
         "Current"},
        {"name length beyond the bytes",
         ChunkBuilder{}.header().state().u64(nameMarker).u32(6).text("Plate").bytes, true, stored, "Current"},
        {"huge name length",
         ChunkBuilder{}.header().state().u64(nameMarker).u32(0x7FFFFFFFu).text("Plate").bytes, true, stored,
         "Current"},
        {"cut inside the name length", truncated(good, 12 + 52 + 8 + 2), true, stored, "Current"},
        {"legacy name with its zero byte",
         ChunkBuilder{}.header().state().u64(legacyNameMarker).text("Room").u32(0).bytes, true, stored,
         "Room"},
        {"legacy name without its zero byte",
         ChunkBuilder{}.header().state().u64(legacyNameMarker).text("Room").bytes, true, stored, "Room"},
        {"non-finite values", nonFinite, true, nonFiniteValues, "Plate"},
    };
}

TEST(HostStateChunk, DamagedChunksLoadWhatTheyCarryOrNothing)
{
    // A fresh rig for each case, so nothing carries over between cases.
    for (DamagedCase const& c : damagedCases())
    {
        SCOPED_TRACE(c.what);
        ChunkRig rig;
        CallbackLog log;
        rig.processor->BaseAudioProcessor::addListener(&log);
        EXPECT_EQ(rig.load(c.chunk), c.accepted);
        rig.processor->BaseAudioProcessor::removeListener(&log);

        EXPECT_EQ(rig.processor->values(), c.values);
        EXPECT_EQ(rig.processor->getCurrentPresetName(), juce::String(c.presetName));
        if (!c.accepted)
        {
            // A refused chunk must not notify listeners at all.
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

TEST(HostStatePrograms, ProgramsAreThePresets)
{
    ChunkRig rig;
    // The Reset entry plus the two presets written by ChunkRig.
    ASSERT_GE(rig.wrapper->getNumPrograms(), 3); // Reset, Bright, Dark
    int const bright = rig.programIndex("Bright");
    ASSERT_GE(bright, 0);

    rig.wrapper->setCurrentProgram(bright);
    EXPECT_EQ(rig.processor->getParameterValue(Id::Mix), 0.9f);
    EXPECT_EQ(rig.wrapper->getCurrentProgram(), bright);
    EXPECT_EQ(rig.processor->getCurrentPresetName(), "Bright");
    // Selecting a program records exactly one undo step.
    EXPECT_EQ(rig.processor->getNumOfUndoSteps(), 1u);

    rig.wrapper->changeProgramName(bright, "Brighter");
    EXPECT_EQ(rig.wrapper->getProgramName(bright), "Brighter");
}

// A host that sends its program change on the audio thread (inside its processing call) must not have the
// preset file read and parsed there: the program loads on the message thread, promptly.
TEST(HostStatePrograms, ProgramSelectedOnTheAudioThreadLoadsOnTheMessageThread)
{
    // Creating the framework here makes the test thread the message thread that
    // flushDeferredProgram is checked against.
    juce::ScopedJuceInitialiser_GUI const framework; // this thread is the message thread
    ChunkRig rig;
    // Records the thread of each preset-name change under a mutex, since notifications could come
    // from either thread.
    struct LoadThreads : duvo::ProcessorSettingsManager::Listener
    {
        void presetNameChanged(juce::String const&) override
        {
            std::lock_guard<std::mutex> const lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    } loads;
    rig.processor->addListener(&loads);
    int const bright = rig.programIndex("Bright");
    ASSERT_GE(bright, 0);
    // Prepared before processBlock is called on the other thread.
    rig.wrapper->prepareToPlay(48000.0, 64);

    float mixRightAfter = 0.0f;
    std::thread(
        [&]
        {
            juce::AudioBuffer<float> block(2, 64);
            block.clear();
            juce::MidiBuffer midi;
            rig.wrapper->processBlock(block, midi);
            // The program change arrives on the same thread as processBlock, just after it, as
            // described above.
            rig.wrapper->setCurrentProgram(bright);
            mixRightAfter = rig.processor->getParameterValue(Id::Mix);
        })
        .join();
    EXPECT_NE(mixRightAfter, 0.9f) << "the preset was loaded on the audio thread";

    // The message thread's turn (its timer's, in a host; called here, because in this test program the
    // framework may have made its timer thread before any message manager existed, and then it never runs).
    EXPECT_TRUE(rig.wrapper->flushDeferredProgram());
    // The first flush consumes the deferred request, so a second flush has nothing left to load.
    EXPECT_FALSE(rig.wrapper->flushDeferredProgram()) << "loaded once";
    EXPECT_EQ(rig.wrapper->getCurrentProgram(), bright);
    EXPECT_EQ(rig.processor->getParameterValue(Id::Mix), 0.9f);
    rig.processor->removeListener(&loads);
    std::lock_guard<std::mutex> const lock(loads.mutex);
    ASSERT_FALSE(loads.threads.empty());
    // Every preset-name change, including the deferred load, happened on this message thread.
    for (auto const& thread : loads.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(HostStatePrograms, ProgramChangeRightAfterARestoreIsIgnored)
{
    struct Case
    {
        char const* what;
        bool foreignChunk;
        std::uint32_t delayMs;
        bool loadsPreset;
    };
    // The cases place the boundary between 199 ms (change ignored) and 200 ms (change applied). It
    // applies after a refused chunk too.
    for (Case const c :
         {Case{"150 ms", false, 150, false}, Case{"199 ms", false, 199, false},
          Case{"200 ms", false, 200, true}, Case{"250 ms", false, 250, true},
          Case{"refused chunk, 150 ms", true, 150, false}, Case{"refused chunk, 250 ms", true, 250, true}})
    {
        SCOPED_TRACE(c.what);
        ChunkRig rig;
        rig.now = 0xFFFFFF00u; // the guard's difference wraps with the 32-bit counter
        Bytes chunk = ChunkBuilder{}.header().state().name("Plate").bytes;
        if (c.foreignChunk)
            chunk[4] ^= 0xFF;
        rig.wrapper->setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
        // Even a refused chunk stamps the load time, which is why the guard also applies to it.
        EXPECT_EQ(rig.wrapper->getLastStateLoadTime(), 0xFFFFFF00u);

        rig.now += c.delayMs;
        rig.wrapper->setCurrentProgram(rig.programIndex("Dark"));
        // An ignored change leaves the restored Mix, or the default Mix after a refused chunk; an
        // applied one gives Dark's 0.1.
        float const mixBefore = c.foreignChunk ? defaults[Id::Mix] : stored[Id::Mix];
        EXPECT_EQ(rig.processor->getParameterValue(Id::Mix), c.loadsPreset ? 0.1f : mixBefore);
    }
}

TEST(HostStatePrograms, WithoutPresetHandlingThereAreNoPrograms)
{
    // A processor without preset handling, so the wrapper has no presets to offer as programs.
    class Plain : public duvo::audio::BaseAudioProcessor
    {
    };
    ScratchHome home;
    auto processor = std::make_shared<Plain>();
    auto const wrapperOwner = duvo::test::makeProductWrapper(processor, outputOnly());
    auto& wrapper = *wrapperOwner;
    EXPECT_EQ(wrapper.getNumPrograms(), 0);
    // With no programs, the current program still reads 0 and its name is empty. The two calls
    // below are expected to return without effect.
    EXPECT_EQ(wrapper.getCurrentProgram(), 0);
    EXPECT_EQ(wrapper.getProgramName(0), "");
    wrapper.setCurrentProgram(0);
    wrapper.changeProgramName(0, "x");

    // The chunk still carries the marker and an empty name, and reading a named one drops the name.
    juce::MemoryBlock block;
    wrapper.getStateInformation(block);
    // 28 bytes: header, a zero count, the marker, and a zero length.
    EXPECT_EQ(block.getSize(), 12u + 4u + 8u + 4u);
    // A chunk with zero records and a name is accepted; since there is no preset handling, the
    // name is dropped.
    Bytes const named = ChunkBuilder{}.header().u32(0).name("Hall").bytes;
    juce::MemoryInputStream in(named.data(), named.size(), false);
    EXPECT_TRUE(wrapper.setParameterSettings(in));
}

} // namespace

} // namespace host_state_chunk_test
