/*
 * Tests the in-memory byte stream and the processor state format built on it. Streams are written
 * byte by byte with little-endian helpers and read back through loadState, or a TestProcessor is
 * saved and its bytes are compared. A state is a count of parameter records, each an id and a
 * float. Processors deriving from BaseCustomData may add a type tag and named data blocks after
 * the records. A load is one settings change, reported once to listeners; damaged records load
 * what they hold, while damaged custom data throws std::length_error.
 */
#include "TestProcessor.h"

#include "core/BaseCustomData.h"
#include "core/MemoryStream.h"
#include "core/ProcessorDataElement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace processor_state_test
{

using duvo::audio::BaseAudioProcessor;
using duvo::audio::BaseCustomData;
using duvo::audio::ProcessorDataElement;
using duvo::audio::testing::RecordingListener;
using duvo::audio::testing::TestProcessor;
using duvo::files::MemoryStream;
using Bytes = std::vector<unsigned char>;

namespace
{

// ---- building streams byte by byte ----------------------------------------------------------------

void put32(Bytes& b, std::uint32_t v)
{
    // Little-endian: byte i holds bits 8i to 8i+7, so 5 becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putF(Bytes& b, float v)
{
    // memcpy moves the float's bit pattern into an integer; a cast would convert the value
    // instead.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    put32(b, bits);
}
void put64(Bytes& b, std::uint64_t v)
{
    // Low half first, matching the byte order of put32.
    put32(b, static_cast<std::uint32_t>(v));
    put32(b, static_cast<std::uint32_t>(v >> 32));
}
void putText(Bytes& b, std::string const& s)
{
    // A 32-bit length prefix followed by the raw characters, with no terminator; readString reads
    // this layout.
    put32(b, static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

std::shared_ptr<MemoryStream> streamOf(Bytes const& bytes)
{
    // 1024 is the growth increment, as the first MemoryStream test shows. The stream is rewound so
    // the reader starts at the first byte.
    auto stream = std::make_shared<MemoryStream>(1024);
    stream->write(bytes.data(), static_cast<int>(bytes.size()));
    stream->setPosition(0);
    return stream;
}

Bytes contentsOf(MemoryStream const& stream)
{
    // Copies everything up to the length, whatever the current position.
    return Bytes(stream.getDataPtr(), stream.getDataPtr() + stream.getLength());
}

struct Values
{
    float mix, taps, freeze, level;
    // The defaulted comparison lets EXPECT_EQ check all four values at once, and operator<< below
    // prints them on failure.
    bool operator==(Values const&) const = default;
};

Values valuesOf(TestProcessor const& p)
{
    return {p.getParameterValue(TestProcessor::Mix), p.getParameterValue(TestProcessor::Taps),
            p.getParameterValue(TestProcessor::Freeze), p.getParameterValue(TestProcessor::Level)};
}

std::ostream& operator<<(std::ostream& os, Values const& v)
{
    return os << "{" << v.mix << ", " << v.taps << ", " << v.freeze << ", " << v.level << "}";
}

// Mix, taps, freeze and level as a fresh TestProcessor holds them; stream cases start from these.
Values const defaults{0.5f, 3.0f, 0.0f, 0.0f};

// A processor that also carries named blobs in its state.
class CustomDataProcessor : public TestProcessor, public BaseCustomData
{
public:
    // Appends rather than replaces, so elements already in out are kept. Returning true reports
    // that there is data to save.
    bool getCustomData(std::vector<ProcessorDataElement>& out) override
    {
        out.insert(out.end(), elements.begin(), elements.end());
        return true;
    }
    void setCustomData(std::vector<ProcessorDataElement> const& in) override
    {
        // setCalls shows whether the load reached this method at all, even when it hands over an
        // empty list.
        ++setCalls;
        elements = in;
    }

    std::vector<ProcessorDataElement> elements;
    int setCalls = 0;
};

// ---- memory stream --------------------------------------------------------------------------------

TEST(MemoryStream, WritesGrowByTheIncrement)
{
    MemoryStream s(1024);
    unsigned char const bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(s.write(bytes, 4), 4);
    EXPECT_EQ(s.getLength(), 4);
    EXPECT_EQ(s.getPosition(), 4);
    // Capacity grows to the bytes needed plus the increment: 4 + 1024 = 1028.
    EXPECT_EQ(s.getCapacity(), 1028);

    MemoryStream overwrite(1024);
    overwrite.write(bytes, 10);
    overwrite.setPosition(2);
    // Writing inside the data overwrites bytes 2 to 5 and keeps the length at 10.
    overwrite.write(bytes, 4);
    EXPECT_EQ(overwrite.getLength(), 10);
    EXPECT_EQ(contentsOf(overwrite), (Bytes{1, 2, 1, 2, 3, 4, 7, 8, 9, 10}));

    MemoryStream gap(1024);
    gap.write(bytes, 10);
    // Moving past the end is allowed and leaves the length unchanged. The write at 20 then extends
    // it to 22, and bytes 10 to 19 read as zero.
    EXPECT_TRUE(gap.setPosition(20));
    EXPECT_EQ(gap.getLength(), 10);
    gap.write(bytes, 2);
    EXPECT_EQ(gap.getLength(), 22);
    Bytes const all = contentsOf(gap);
    EXPECT_EQ(Bytes(all.begin() + 10, all.begin() + 20), Bytes(10, 0));
    // A negative position is refused and the position stays where it was.
    EXPECT_FALSE(gap.setPosition(-1));
    EXPECT_EQ(gap.getPosition(), 22);
}

TEST(MemoryStream, ReadsStopAtTheLength)
{
    auto s = streamOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    s->setPosition(6);
    unsigned char out[8] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
    // From position 6 only 4 of the 10 bytes remain; the rest of out is untouched, as the 0xee
    // fill shows.
    EXPECT_EQ(s->read(out, 8), 4);
    EXPECT_EQ(s->getPosition(), 10);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{6, 7, 8, 9, 0xee, 0xee, 0xee, 0xee}));
    EXPECT_EQ(s->read(out, 8), 0);
    s->setPosition(50);
    EXPECT_EQ(s->read(out, 8), 0);
    // A negative count reads nothing.
    EXPECT_EQ(s->read(out, -3), 0);
}

TEST(MemoryStream, ReadStringRejectsImpossibleLengths)
{
    Bytes good;
    putText(good, "Reverb");
    putText(good, "");
    auto s = streamOf(good);
    EXPECT_EQ(s->readString(), "Reverb");
    EXPECT_EQ(s->readString(), "");

    // Three bad inputs: a prefix read as a negative length, a length larger than the bytes that
    // follow, and a stream that ends inside the 4-byte prefix. Each must throw std::length_error.
    Bytes negative;
    put32(negative, 0xffffffffu);
    Bytes tooLong;
    put32(tooLong, 0x7fffffffu);
    tooLong.insert(tooLong.end(), {'a', 'b'});
    Bytes halfLength{3, 0};
    for (Bytes const& bad : {negative, tooLong, halfLength})
        EXPECT_THROW(streamOf(bad)->readString(), std::length_error);
}

// ---- state stream ---------------------------------------------------------------------------------

TEST(ProcessorState, GoldenBytes)
{
    TestProcessor p;
    // false turns off notification; only mix and freeze leave their defaults.
    p.setParameterValue(TestProcessor::Mix, 0.25f, nullptr, false);
    p.setParameterValue(TestProcessor::Freeze, 1.0f, nullptr, false);

    auto stream = std::make_shared<MemoryStream>(1024);
    ASSERT_TRUE(p.saveState(stream));
    // A 32-bit count, then one 8-byte record per id: the id, then the float's bits, all
    // little-endian.
    Bytes const expected{
        0x05, 0x00, 0x00, 0x00,                         // five ids
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3e, // 0: 0.25
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40, // 1: 3
        0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 2: no parameter, 0
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, // 3: on
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 4: 0 dB
    };
    EXPECT_EQ(contentsOf(*stream), expected);
}

TEST(ProcessorState, SaveThenLoadIntoAFreshProcessor)
{
    TestProcessor source;
    source.setParameterValue(TestProcessor::Mix, 0.75f, nullptr, false);
    source.setParameterValue(TestProcessor::Taps, 9.0f, nullptr, false);
    source.setParameterValue(TestProcessor::Freeze, 1.0f, nullptr, false);
    source.setParameterValue(TestProcessor::Level, -24.0f, nullptr, false);
    auto stream = std::make_shared<MemoryStream>(1024);
    source.saveState(stream);
    // Marks 4 bytes that the load must not consume.
    int const trailer = 0x1234;
    stream->write(&trailer, 4); // the frame appends its own data after the state

    TestProcessor target;
    std::vector<std::string> log;
    RecordingListener listener("l", log);
    target.addListener(&listener);
    stream->setPosition(0);
    EXPECT_TRUE(target.loadState(stream));
    EXPECT_EQ(valuesOf(target), valuesOf(source));
    EXPECT_EQ(stream->getPosition(), 4 + 5 * 8);            // exactly the state, the trailer is left alone
    EXPECT_EQ(log, std::vector<std::string>{"l settings"}); // no single-value notifications

    // Loading the same state again changes nothing but still reports the load.
    target.mix.changed = false;
    // Every value already matches, so changed stays down, yet the listener still gets a second
    // settings report.
    stream->setPosition(0);
    EXPECT_TRUE(target.loadState(stream));
    EXPECT_FALSE(target.mix.changed.load());
    EXPECT_EQ(log.size(), 2u);
    target.removeListener(&listener);
}

// A loaded state is one settings change: every value goes in while the change is marked, and the
// processor hears once, after the last value, that the whole setting is in place.
class SettingsChangeWatcher : public TestProcessor
{
public:
    // Counts sets made while no settings change is open; a load must keep this at zero.
    void setParameterValue(int id, float value, void* sender, bool notify) override
    {
        TestProcessor::setParameterValue(id, value, sender, notify);
        setsOutsideAChange += isChangingSettings() ? 0 : 1;
    }
    int setsOutsideAChange = 0;
    std::vector<float> valuesAtTheEnd; // the values when the change was reported ended, once per change

protected:
    // Captures mix and level as the change ends, to show that all values were in place by then.
    void settingsChangeEnded() override { valuesAtTheEnd = {mix.getAsFloatValue(), level.getAsFloatValue()}; }
};

TEST(ProcessorState, ALoadIsOneSettingsChange)
{
    TestProcessor source;
    source.setParameterValue(TestProcessor::Mix, 0.25f, nullptr, false);
    source.setParameterValue(TestProcessor::Level, -12.0f, nullptr, false);
    auto stream = std::make_shared<MemoryStream>(1024);
    source.saveState(stream);

    SettingsChangeWatcher target;
    // Read before the load, so the test can see that exactly one change was added.
    std::uint64_t const before = target.getNumOfSettingsChanges();
    stream->setPosition(0);
    EXPECT_TRUE(target.loadState(stream));
    EXPECT_EQ(target.setsOutsideAChange, 0);
    EXPECT_EQ(target.valuesAtTheEnd, (std::vector<float>{0.25f, -12.0f}));
    EXPECT_FALSE(target.isChangingSettings());
    EXPECT_EQ(target.getNumOfSettingsChanges(), before + 1);

    // Nested changes end once, with the outermost.
    target.valuesAtTheEnd.clear();
    {
        // The outer SettingsChange keeps the change open while the load's own change nests inside
        // it. settingsChangeEnded therefore runs only when outer is destroyed at the closing
        // brace.
        BaseAudioProcessor::SettingsChange const outer(target);
        stream->setPosition(0);
        target.loadState(stream);
        EXPECT_TRUE(target.isChangingSettings());
        EXPECT_TRUE(target.valuesAtTheEnd.empty());
    }
    EXPECT_EQ(target.valuesAtTheEnd.size(), 2u);
    EXPECT_FALSE(target.isChangingSettings());
}

// Each case is a stream; afterwards the processor holds `after`, starting from the defaults.
struct StreamCase
{
    char const* name;
    Bytes bytes;
    Values after;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(StreamCase const& c, std::ostream* os)
{
    *os << c.name;
}

class StateStreamCases : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(StateStreamCases, LoadOnlyWhatTheBytesHold)
{
    StreamCase const& c = GetParam();
    TestProcessor p;
    std::vector<std::string> log;
    RecordingListener listener("l", log);
    p.addListener(&listener);

    auto stream = streamOf(c.bytes);
    // Damaged streams still load: loadState returns true, applies the complete records it finds,
    // reports one settings change and never reads past the bytes given.
    EXPECT_TRUE(p.loadState(stream));
    EXPECT_EQ(valuesOf(p), c.after);
    EXPECT_EQ(log, std::vector<std::string>{"l settings"});
    EXPECT_LE(stream->getPosition(), static_cast<long long>(c.bytes.size()));
    p.removeListener(&listener);
}

// The count is written as given, independent of the entries, so a case can claim more or fewer
// records than follow.
Bytes records(std::uint32_t count, std::vector<std::pair<std::int32_t, float>> const& entries)
{
    Bytes b;
    put32(b, count);
    for (auto const& [id, value] : entries)
    {
        put32(b, static_cast<std::uint32_t>(id));
        putF(b, value);
    }
    return b;
}

Bytes truncated(Bytes b, std::size_t drop)
{
    // Drops bytes from the end: 2 cuts the last float in half, and 4 leaves the last record as a
    // bare id.
    b.erase(b.end() - static_cast<std::ptrdiff_t>(drop), b.end());
    return b;
}

std::vector<StreamCase> streamCases()
{
    // Unknown ids 7, -5 and Unused are skipped. A count of 0x7fffffff reads records until the
    // bytes run out, and a count of 0x80000000, taken as negative, reads none. NaN and -infinity
    // are ignored. 1e12 taps is clamped to 10, and level 99 to 12.
    return {
        {"Empty", {}, defaults},
        {"CountZero", records(0, {}), defaults},
        {"HalfACount", {2, 0}, defaults},
        {"SkipsUnknownAndEmptyIds",
         records(4, {{7, 1.0f}, {TestProcessor::Unused, 1.0f}, {-5, 1.0f}, {TestProcessor::Taps, 6.0f}}),
         {0.5f, 6.0f, 0.0f, 0.0f}},
        {"FewerRecordsThanTheTable", records(1, {{TestProcessor::Mix, 0.125f}}), {0.125f, 3.0f, 0.0f, 0.0f}},
        {"EndsInsideARecord",
         truncated(records(2, {{TestProcessor::Mix, 0.25f}, {TestProcessor::Level, -30.0f}}), 2),
         {0.25f, 3.0f, 0.0f, 0.0f}},
        {"EndsAfterAnId",
         truncated(records(2, {{TestProcessor::Mix, 0.25f}, {TestProcessor::Level, -30.0f}}), 4),
         {0.25f, 3.0f, 0.0f, 0.0f}},
        {"HugeCount", records(0x7fffffffu, {{TestProcessor::Freeze, 1.0f}}), {0.5f, 3.0f, 1.0f, 0.0f}},
        {"NegativeCount", records(0x80000000u, {{TestProcessor::Freeze, 1.0f}}), defaults},
        {"NonFiniteValues",
         records(2, {{TestProcessor::Mix, std::numeric_limits<float>::quiet_NaN()},
                     {TestProcessor::Level, -std::numeric_limits<float>::infinity()}}),
         defaults},
        {"ValuesAreClamped",
         records(2, {{TestProcessor::Taps, 1e12f}, {TestProcessor::Level, 99.0f}}),
         {0.5f, 10.0f, 0.0f, 12.0f}},
    };
}

// Test names come from each case's name, so names must be unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Damaged, StateStreamCases, ::testing::ValuesIn(streamCases()),
                         [](auto const& info) { return std::string(info.param.name); });

// A record whose set raises std::out_of_range ends the load with false and no settingsChanged; the records
// before it stay applied. Any other exception passes to the caller.
TEST(ProcessorState, RecordErrorsEndTheLoad)
{
    class Refusing : public TestProcessor
    {
    public:
        void setParameterValue(int id, float value, void* sender, bool notify) override
        {
            // Only Freeze is refused; outOfRange picks which exception, so both handling paths
            // run.
            if (id == Freeze && outOfRange)
                throw std::out_of_range("refused");
            if (id == Freeze)
                throw std::runtime_error("refused");
            TestProcessor::setParameterValue(id, value, sender, notify);
        }
        bool outOfRange = true;
    };
    // Mix comes before Freeze and Level after it, so the result shows records before the failure
    // applied and those after it never read.
    Bytes const bytes = records(
        3, {{TestProcessor::Mix, 0.25f}, {TestProcessor::Freeze, 1.0f}, {TestProcessor::Level, -30.0f}});

    for (bool outOfRange : {true, false})
    {
        SCOPED_TRACE(outOfRange ? "out_of_range" : "runtime_error");
        Refusing p;
        p.outOfRange = outOfRange;
        std::vector<std::string> log;
        RecordingListener listener("l", log);
        p.addListener(&listener);
        if (outOfRange)
        {
            EXPECT_FALSE(p.loadState(streamOf(bytes)));
        }
        else
        {
            EXPECT_THROW(p.loadState(streamOf(bytes)), std::runtime_error);
        }
        // Mix holds 0.25 from the first record; freeze and level keep their defaults because the
        // load stopped at freeze.
        EXPECT_EQ(valuesOf(p), (Values{0.25f, 3.0f, 0.0f, 0.0f}));
        // Neither kind of failure produces a settings report.
        EXPECT_TRUE(log.empty());
        p.removeListener(&listener);
    }
}

TEST(ProcessorState, CustomDataRoundTrip)
{
    CustomDataProcessor source;
    unsigned char const blob[3] = {9, 8, 7};
    source.elements.emplace_back("ir", blob, 3);
    source.elements.emplace_back("empty", nullptr, 0);
    source.setParameterValue(TestProcessor::Taps, 5.0f, nullptr, false);
    auto stream = std::make_shared<MemoryStream>(1024);
    source.saveState(stream);
    // 44 bytes of records, an 8-byte type tag and a 4-byte element count. Each element adds a
    // 4-byte name length, the name, a 4-byte data length and the data: 13 bytes for "ir" and 13
    // for "empty", 82 in all.
    EXPECT_EQ(stream->getLength(), 4 + 5 * 8 + 8 + 4 + (4 + 2 + 4 + 3) + (4 + 5 + 4 + 0));

    CustomDataProcessor target;
    stream->setPosition(0);
    EXPECT_TRUE(target.loadState(stream));
    EXPECT_EQ(target.getParameterValue(TestProcessor::Taps), 5.0f);
    ASSERT_EQ(target.elements.size(), 2u);
    EXPECT_EQ(target.elements[0].name, "ir");
    EXPECT_EQ(Bytes(target.elements[0].data->getDataPtr(), target.elements[0].data->getDataPtr() + 3),
              (Bytes{9, 8, 7}));
    // The loaded blob is rewound so its reader starts at the first byte.
    EXPECT_EQ(target.elements[0].data->getPosition(), 0);
    EXPECT_EQ(target.elements[1].data->getLength(), 0);
    // The load consumes the whole custom data block.
    EXPECT_EQ(stream->getPosition(), stream->getLength());
}

TEST(ProcessorState, ForeignBytesAfterTheRecordsAreLeftToTheCaller)
{
    Bytes bytes = records(1, {{TestProcessor::Mix, 0.75f}});
    // A tag that differs from the processor's typeTag marks the bytes as not belonging to the
    // processor.
    put64(bytes, 0x0123456789abcdefULL); // not our tag
    put32(bytes, 1);
    CustomDataProcessor p;
    auto stream = streamOf(bytes);
    EXPECT_TRUE(p.loadState(stream));
    EXPECT_EQ(p.getParameterValue(TestProcessor::Mix), 0.75f);
    // 12 is the 4-byte count plus one 8-byte record: the bytes read to check the tag are given
    // back, and setCustomData is never called.
    EXPECT_EQ(stream->getPosition(), 12);
    EXPECT_EQ(p.setCalls, 0);
}

TEST(ProcessorState, DamagedCustomDataThrowsWithoutHugeAllocations)
{
    // The block must carry the processor's own tag, or it would be skipped as foreign instead of
    // parsed.
    std::uint64_t const tag = TestProcessor{}.typeTag;
    auto customBlock = [&](std::uint32_t count, std::uint32_t nameLength, std::string const& name,
                           std::uint32_t dataLength, Bytes const& data)
    {
        // Zero parameter records, the tag, an element count, then one element of name length,
        // name, data length and data. The lengths are written as given so they can disagree with
        // the bytes.
        Bytes b = records(0, {});
        put64(b, tag);
        put32(b, count);
        put32(b, nameLength);
        b.insert(b.end(), name.begin(), name.end());
        put32(b, dataLength);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };

    struct Case
    {
        char const* name;
        Bytes bytes;
        bool throws;
        std::size_t elements;
    };
    // A huge count reads the one element present and stops. A negative count reads none but still
    // calls setCustomData with an empty list. Bad name or data lengths, and a stream that ends
    // inside a length field, throw std::length_error before setCustomData is reached.
    Case const cases[] = {
        {"valid", customBlock(1, 2, "ab", 2, {1, 2}), false, 1},
        {"huge element count", customBlock(0x7fffffffu, 2, "ab", 2, {1, 2}), false, 1},
        {"negative element count", customBlock(0x80000000u, 2, "ab", 2, {1, 2}), false, 0},
        {"negative name length", customBlock(1, 0xfffffff0u, "ab", 2, {1, 2}), true, 0},
        {"name beyond the end", customBlock(1, 0x7ffffff0u, "ab", 2, {1, 2}), true, 0},
        {"negative data length", customBlock(1, 2, "ab", 0xffffffffu, {1, 2}), true, 0},
        {"data beyond the end", customBlock(1, 2, "ab", 0x7fffffffu, {1, 2}), true, 0},
        {"ends inside the data length", truncated(customBlock(1, 2, "ab", 0, {}), 2), true, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomDataProcessor p;
        if (c.throws)
        {
            EXPECT_THROW(p.loadState(streamOf(c.bytes)), std::length_error);
            EXPECT_EQ(p.setCalls, 0);
        }
        else
        {
            EXPECT_TRUE(p.loadState(streamOf(c.bytes)));
            // Exactly one call, even when no elements were read.
            EXPECT_EQ(p.setCalls, 1);
            EXPECT_EQ(p.elements.size(), c.elements);
        }
    }
}

TEST(ProcessorState, ProcessorDataElementCopiesAndRewinds)
{
    unsigned char const bytes[5] = {1, 2, 3, 4, 5};
    // The element's data stream holds the 5 bytes, with its position at the start.
    ProcessorDataElement const element("blob", bytes, 5);
    EXPECT_EQ(element.name, "blob");
    EXPECT_EQ(element.data->getLength(), 5);
    EXPECT_EQ(element.data->getPosition(), 0);
    EXPECT_EQ(element.data->getDataPtr()[4], 5);
}

} // namespace
} // namespace processor_state_test
