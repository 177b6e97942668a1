/*
 * Exercises Signal, a multichannel sample container whose copies share one reference-counted store
 * until a write access clones it, along with its double and complex variants. Helpers build inputs
 * from fixed-seed noise or literal rows and read a channel back as a vector, so expectations
 * compare whole rows. Tests cover when cloning does and does not happen, the padded 64-byte row
 * layout and capacity reuse, and element-wise and structural operations. Further tests cover type
 * and polar conversions, per-channel levels, and handing a store across threads through its
 * reference count.
 */
#include "core/Signal.h"
#include "support/NoiseSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace signal_test
{

using duvo::audio::ComplexSignal32;
using duvo::audio::ComplexSignal64;
using duvo::audio::Signal;
using duvo::audio::Signal32;
using duvo::audio::Signal64;

namespace
{
// A fixed seed makes the noise inputs, and so the exact comparisons against scalar references,
// repeat from run to run; tests add small offsets to it to get independent second inputs.
constexpr unsigned testSeed = 20261214u;

// channels x samples of uniform noise in [-1, 1), fixed seed.
Signal32 noise(int channels, int samples, unsigned seed = testSeed)
{
    return duvo::test::noiseSignal(channels, samples, seed);
}

Signal32 fromRows(std::vector<std::vector<float>> const& rows)
{
    // The channel count is the number of rows and the sample count is the length of the first row;
    // every other row must be at least that long, and no rows give a 0 x 0 signal.
    Signal32 s(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (int c = 0; c < s.getNumOfChannels(); ++c)
        for (int i = 0; i < s.getNumOfSamples(); ++i)
            s.getWriteChannelPtr(c)[i] = rows[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    return s;
}

std::vector<float> row(Signal<float> const& s, int c)
{
    float const* p = s.getReadChannelPtr(c);
    // Copies the channel's samples into a vector so tests can compare whole rows with EXPECT_EQ
    // and print them on failure.
    return std::vector<float>(p, p + s.getNumOfSamples());
}

// ---- copy-on-write ----------------------------------------------------------------------------------

TEST(SignalCopyOnWrite, WriteThroughACopyNeverShowsInTheOriginal)
{
    Signal32 original(2, 8, 1.0f);
    Signal32 copy = original;
    // Copying shares the store: same pointer and a reference count of 2, with nothing copied yet.
    EXPECT_EQ(copy.getStorage(), original.getStorage());
    EXPECT_EQ(original.getStorage().use_count(), 2);

    // Write access on a shared store clones it first, so only the copy sees the 5 and the
    // original's count drops back to 1.
    copy.getWriteChannelPtr(1)[3] = 5.0f;

    EXPECT_NE(copy.getStorage(), original.getStorage());
    EXPECT_EQ(original.getReadChannelPtr(1)[3], 1.0f);
    EXPECT_EQ(copy.getReadChannelPtr(1)[3], 5.0f);
    EXPECT_EQ(original.getStorage().use_count(), 1);

    // And the other way round: the original written after the split does not reach the copy.
    original.getWriteChannelPtr(0)[0] = -2.0f;
    EXPECT_EQ(copy.getReadChannelPtr(0)[0], 1.0f);
}

TEST(SignalCopyOnWrite, SharedStoreIsClonedOnceAndOnlyOnWrite)
{
    Signal32 a(3, 20, 0.5f);
    Signal32 b = a;
    auto const* shared = a.getStorage().get();

    // Reads never clone.
    Signal32 const& constB = b;
    // Read pointers taken through a const reference come from the shared store, so both holders
    // point at the same row.
    EXPECT_EQ(constB.getReadChannelPtr(2), a.getReadChannelPtr(2));
    EXPECT_EQ(b.getStorage().get(), shared);

    float* first = b.getWriteChannelPtr(0);
    auto const* clone = b.getStorage().get();
    EXPECT_NE(clone, shared);
    float* second = b.getWriteChannelPtr(0);
    b.getWriteChannelPtr(2)[19] = 7.0f;
    // After the first clone the copy holds its store alone, so later write access returns the same
    // row pointer.
    EXPECT_EQ(first, second);
    EXPECT_EQ(b.getStorage().get(), clone) << "a second write access must not clone again";
    EXPECT_EQ(a.getStorage().get(), shared) << "the other holder keeps the old store";

    // The sole holder writes in place.
    a.getWriteChannelPtr(1)[0] = 3.0f;
    EXPECT_EQ(a.getStorage().get(), shared);
}

TEST(SignalCopyOnWrite, CloneCopiesTheWholeBlockIncludingSpareElements)
{
    // Row stride is the sample count rounded up to whole 64-byte units: 5 floats of 4 bytes fit
    // one unit of 16 floats, so index 9 is writable padding outside the 5 samples.
    Signal32 a(2, 5, 1.0f); // stride 16: elements 5..15 of each row are spare
    a.getWriteChannelPtr(1)[9] = 42.0f;
    Signal32 b = a;
    b.ensureUnique();
    ASSERT_NE(a.getStorage(), b.getStorage());
    EXPECT_EQ(b.getReadChannelPtr(1)[9], 42.0f);
    // The clone keeps the source's capacity and stride and starts without a row-pointer table;
    // getWritePointer builds that table later.
    EXPECT_EQ(b.getStorage()->capacitySamples, 5);
    EXPECT_EQ(b.getStorage()->stride, 16);
    EXPECT_TRUE(b.getStorage()->channelPointers.empty());
}

TEST(SignalCopyOnWrite, WeakReferencesDoNotForceAClone)
{
    Signal32 a(1, 4, 1.0f);
    // A weak_ptr does not add to the shared_ptr use count, so the store still counts as uniquely
    // held and the write happens in place.
    std::weak_ptr<duvo::audio::SignalData<float>> watcher = a.getStorage();
    auto const* store = a.getStorage().get();
    a.getWriteChannelPtr(0)[0] = 2.0f;
    EXPECT_EQ(a.getStorage().get(), store);
}

TEST(SignalCopyOnWrite, PlusEqualsOnEmptySharesTheOtherStore)
{
    Signal32 b(2, 6, 3.0f);
    Signal32 a;
    // Adding onto an empty signal takes on the other signal's store and dimensions instead of
    // allocating and adding to zeros.
    a += b;
    EXPECT_EQ(a.getStorage(), b.getStorage());
    EXPECT_EQ(a.getNumOfChannels(), 2);
    EXPECT_EQ(a.getNumOfSamples(), 6);

    a.getWriteChannelPtr(0)[0] = 9.0f; // a later write clones
    EXPECT_NE(a.getStorage(), b.getStorage());
    EXPECT_EQ(b.getReadChannelPtr(0)[0], 3.0f);

    // A store with channels but no samples counts as empty as well.
    Signal32 noSamples(4, 0);
    noSamples += b;
    EXPECT_EQ(noSamples.getStorage(), b.getStorage());
}

TEST(SignalCopyOnWrite, PlusEqualsAddsInPlaceAndClonesASharedStore)
{
    Signal32 a = fromRows({{1, 2, 3}, {4, 5, 6}});
    Signal32 const witness = a;
    Signal32 const b = fromRows({{10, 20, 30, 99}, {40, 50, 60, 99}, {7, 7, 7, 7}}); // larger than a
    // The sum covers only a's 2 x 3 extent, so b's extra channel and fourth sample are never read.
    // Since witness shares a's store, the in-place add clones first, and witness keeps 1, 2, 3.
    a += b;
    EXPECT_EQ(row(a, 0), (std::vector<float>{11, 22, 33}));
    EXPECT_EQ(row(a, 1), (std::vector<float>{44, 55, 66}));
    EXPECT_EQ(row(witness, 0), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(a.getNumOfSamples(), 3);
}

TEST(SignalCopyOnWrite, PlusEqualsOnZeroChannelsWithSamplesDoesNothing)
{
    Signal32 a(0, 8);
    Signal32 const shared = a;
    auto const* store = a.getStorage().get();
    // With no channels but 8 samples the signal is not taken as empty, so it neither adopts the
    // other store nor clones its own, even though it is shared.
    a += Signal32(2, 8, 1.0f);
    EXPECT_EQ(a.getStorage().get(), store);
    EXPECT_EQ(a.getNumOfChannels(), 0);
    EXPECT_EQ(a.getNumOfSamples(), 8);
}

TEST(SignalCopyOnWrite, Signal64WritePointerClonesAndListsEveryRow)
{
    Signal64 a(3, 10, 1.0);
    Signal64 b = a;
    // Taking the writable pointer table clones a shared store, just as per-channel write access
    // does, then lists one row pointer per channel.
    double* const* rows = b.getWritePointer();
    EXPECT_NE(a.getStorage(), b.getStorage());
    ASSERT_EQ(b.getStorage()->channelPointers.size(), 3u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(rows[c], b.getReadChannelPtr(c));
    rows[2][9] = -1.0;
    EXPECT_EQ(a.getReadChannelPtr(2)[9], 1.0);
    EXPECT_EQ(b.getWritePointer(), rows) << "the table is made once per store";
}

// ---- layout ---------------------------------------------------------------------------------------

TEST(SignalLayout, RowsAreWhole64ByteUnitsAndAligned)
{
    struct Case
    {
        int samples, floatStride, doubleStride;
    };
    // Strides are in elements: a 64-byte unit holds 16 floats or 8 doubles, and a complex float
    // takes 8 bytes like a double. For 17 samples that is 32 floats (two units) but 24 doubles
    // (three units); 513 samples round up to 528 floats and 520 doubles; 0 samples give stride 0.
    for (Case const k : {Case{0, 0, 0}, Case{1, 16, 8}, Case{8, 16, 8}, Case{16, 16, 16}, Case{17, 32, 24},
                         Case{513, 528, 520}})
    {
        Signal32 f(3, k.samples);
        Signal64 d(3, k.samples);
        ComplexSignal32 z(3, k.samples);
        EXPECT_EQ(f.getStride(), k.floatStride) << k.samples;
        EXPECT_EQ(d.getStride(), k.doubleStride) << k.samples;
        EXPECT_EQ(z.getStride(), k.doubleStride) << k.samples;
        EXPECT_EQ(f.getStorage()->alignment, 64);
        // Row starts are checked only when rows exist, and each must sit on a 64-byte boundary.
        for (int c = 0; c < 3 && k.samples > 0; ++c)
        {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.getReadChannelPtr(c)) % 64, 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d.getReadChannelPtr(c)) % 64, 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(z.getReadChannelPtr(c)) % 64, 0u);
        }
    }
}

TEST(SignalLayout, DefaultAndStaticEmptiesHaveNothing)
{
    // A default-constructed signal and the shared static empty both have no store at all, rather
    // than an empty one.
    for (Signal<float> const& s : {Signal<float>(Signal32()), Signal<float>(Signal32::empty)})
    {
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(s.getNumOfChannels(), 0);
        EXPECT_EQ(s.getNumOfSamples(), 0);
        EXPECT_EQ(s.getStorage(), nullptr);
    }
    EXPECT_TRUE(Signal64::empty.isEmpty());
    EXPECT_TRUE(ComplexSignal32::empty.isEmpty());
    EXPECT_TRUE(ComplexSignal64::empty.isEmpty());
    // Channels without samples also count as empty.
    EXPECT_TRUE(Signal32(2, 0).isEmpty());
}

TEST(SignalLayout, EnsureDimensions)
{
    Signal32 a = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}});
    Signal32 const sharer = a;
    auto const* store = a.getStorage().get();

    // ensureDimensions returns true only when it had to allocate a new store. Shrinking just
    // narrows the view: the shared store is neither cloned nor cleared.
    EXPECT_FALSE(a.ensureDimensions(1, 3)); // smaller: same store (still shared), same contents
    EXPECT_EQ(a.getStorage().get(), store);
    EXPECT_EQ(a.getNumOfChannels(), 1);
    EXPECT_EQ(a.getNumOfSamples(), 3);
    EXPECT_EQ(row(a, 0), (std::vector<float>{1, 2, 3}));

    // Growing back within the store's capacity shows the old samples again, so the part hidden by
    // shrinking was never zeroed.
    EXPECT_FALSE(a.ensureDimensions(2, 4)); // back up to the capacity: still no allocation
    EXPECT_EQ(row(a, 1), (std::vector<float>{5, 6, 7, 8}));

    // Beyond capacity a new store sized exactly to the request is made, and the sharer keeps the
    // old one unchanged.
    EXPECT_TRUE(a.ensureDimensions(2, 5)); // larger: a new store
    EXPECT_NE(a.getStorage().get(), store);
    EXPECT_EQ(a.getStorage()->capacitySamples, 5);
    EXPECT_EQ(row(sharer, 0), (std::vector<float>{1, 2, 3, 4}));

    Signal32 none;
    // A default signal has no store, so even a 0 x 0 request counts as allocating.
    EXPECT_TRUE(none.ensureDimensions(0, 0));
    ComplexSignal32 spectrum;
    EXPECT_TRUE(spectrum.ensureDimensions(2, 257));
    // 129 samples fit within the capacity of 257, so no new store is made.
    EXPECT_FALSE(spectrum.ensureDimensions(2, 129));
}

// ---- element-wise operations --------------------------------------------------------------------

TEST(SignalOps, SubtractAndDivideKeepOperandOrder)
{
    Signal32 const a = fromRows({{8, 6, -9, 1}});
    Signal32 const b = fromRows({{2, 3, 3, 4}});
    // Exact equality holds because every result here is representable except 3 / -9, and both
    // sides round that same value, -1/3, to one float.
    EXPECT_EQ(row(a - b, 0), (std::vector<float>{6, 3, -12, -3}));
    EXPECT_EQ(row(b - a, 0), (std::vector<float>{-6, -3, 12, 3}));
    EXPECT_EQ(row(a / b, 0), (std::vector<float>{4, 2, -3, 0.25f}));
    EXPECT_EQ(row(b / a, 0), (std::vector<float>{0.25f, 0.5f, -1.0f / 3.0f, 4}));
}

TEST(SignalOps, ResultHasTheLeftSizeAndReadsTheRightOverIt)
{
    Signal32 const a = noise(2, 37);
    Signal32 const b = noise(3, 50, testSeed + 1); // more channels and samples
    // The result takes the left operand's 2 channels and 37 samples; the right operand is read
    // only over that range.
    Signal32 const sum = a + b;
    EXPECT_EQ(sum.getNumOfChannels(), 2);
    EXPECT_EQ(sum.getNumOfSamples(), 37);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 37; ++i)
            EXPECT_EQ(sum.getReadChannelPtr(c)[i], a.getReadChannelPtr(c)[i] + b.getReadChannelPtr(c)[i]);
    Signal32 const aBefore = a;
    EXPECT_EQ(row(a, 1), row(aBefore, 1)) << "operands stay unchanged";
    // An empty left operand gives an empty result, whatever the right one holds.
    EXPECT_TRUE((Signal32() + b).isEmpty());
}

TEST(SignalOps, ElementWiseOperationsMatchScalarReference)
{
    // Odd sizes exercise the vector loops' tails. Inputs in [-1, 1); seed testSeed.
    Signal32 const a = noise(3, 37);
    // Clamping b to at least 0.05 keeps the divisor away from zero and the sqrt argument positive,
    // so div and sqrt stay finite.
    Signal32 const b = Signal32::lowerBound(noise(3, 37, testSeed + 7), 0.05f); // divisor away from 0
    std::vector<float> const gains{0.5f, -2.0f, 0.0f};
    struct Case
    {
        char const* name;
        std::function<Signal<float>()> op;
        std::function<float(float, float, int)> expected; // (a, b, channel)
    };
    std::vector<Case> const cases{
        {"add", [&] { return a + b; }, [](float x, float y, int) { return x + y; }},
        {"sub", [&] { return a - b; }, [](float x, float y, int) { return x - y; }},
        {"mul", [&] { return a * b; }, [](float x, float y, int) { return x * y; }},
        {"div", [&] { return a / b; }, [](float x, float y, int) { return x / y; }},
        {"gain", [&] { return a * 0.25f; }, [](float x, float, int) { return x * 0.25f; }},
        {"gains", [&] { return a * gains; },
         [&](float x, float, int c) { return x * gains[static_cast<std::size_t>(c)]; }},
        {"sqr", [&] { return Signal32::sqr(a); }, [](float x, float, int) { return x * x; }},
        {"sqrt", [&] { return Signal32::sqrt(b); }, [](float, float y, int) { return std::sqrt(y); }},
        {"lowerBound", [&] { return Signal32::lowerBound(a, -0.2f); },
         [](float x, float, int) { return std::max(x, -0.2f); }},
        {"upperBound", [&] { return Signal32::upperBound(a, 0.3f); },
         [](float x, float, int) { return std::min(x, 0.3f); }},
        {"bound", [&] { return Signal32::bound(a, -0.1f, 0.2f); },
         [](float x, float, int) { return std::clamp(x, -0.1f, 0.2f); }},
    };
    for (Case const& k : cases)
    {
        Signal<float> const r = k.op();
        ASSERT_EQ(r.getNumOfChannels(), 3) << k.name;
        ASSERT_EQ(r.getNumOfSamples(), 37) << k.name;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 37; ++i)
                ASSERT_EQ(r.getReadChannelPtr(c)[i],
                          k.expected(a.getReadChannelPtr(c)[i], b.getReadChannelPtr(c)[i], c))
                    << k.name << " channel " << c << " sample " << i;
    }
}

TEST(SignalOps, ReverseTurnsEachChannelAround)
{
    Signal32 const a = fromRows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    Signal32 const r = Signal32::reverse(a);
    EXPECT_EQ(row(r, 0), (std::vector<float>{5, 4, 3, 2, 1}));
    EXPECT_EQ(row(r, 1), (std::vector<float>{10, 9, 8, 7, 6}));
    // Reversing twice gives back the input.
    EXPECT_EQ(row(Signal32::reverse(r), 0), row(a, 0));
}

TEST(SignalOps, EdgeValues)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const big = 3.4028235e38f;
    Signal32 const x = fromRows({{inf, -inf, -1.0f}});
    // Per these expectations an infinity comes out as the largest finite float, positive from
    // lowerBound of +inf and negative from upperBound of -inf.
    EXPECT_EQ(Signal32::lowerBound(x, 0.0f).getReadChannelPtr(0)[0], big);
    EXPECT_EQ(Signal32::upperBound(x, 0.0f).getReadChannelPtr(0)[1], -big);
    // The square root of a negative sample gives NaN.
    EXPECT_TRUE(std::isnan(Signal32::sqrt(x).getReadChannelPtr(0)[2]));
}

// ---- structural operations ----------------------------------------------------------------------

TEST(SignalStructure, SectionsChannelsCopiesAndConcatenation)
{
    Signal32 const a =
        fromRows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}, {16, 17, 18, 19, 20}});

    // extractSection takes a start sample and a count: three samples from sample 1 over all 4
    // channels, so channel 2 gives 12, 13, 14.
    Signal32 const section = a.extractSection(1, 3);
    EXPECT_EQ(section.getNumOfChannels(), 4);
    EXPECT_EQ(row(section, 2), (std::vector<float>{12, 13, 14}));
    Signal32 const none = a.extractSection(0, 0);
    EXPECT_EQ(none.getNumOfChannels(), 4);
    EXPECT_EQ(none.getNumOfSamples(), 0);

    // extractChannels takes a first channel and a count, here channels 1 and 2.
    Signal32 const middle = a.extractChannels(1, 2);
    EXPECT_EQ(middle.getNumOfChannels(), 2);
    EXPECT_EQ(row(middle, 0), row(a, 1));
    EXPECT_EQ(row(middle, 1), row(a, 2));

    // Asking for one channel returns a signal on the same store with all 4 channels, not a
    // one-channel copy; asking for more fills each new channel with channel 0.
    Signal32 const same = a.createMultichannelSignal(1);
    EXPECT_EQ(same.getStorage(), a.getStorage());
    EXPECT_EQ(same.getNumOfChannels(), 4);
    Signal32 const spread = a.createMultichannelSignal(3);
    EXPECT_EQ(spread.getNumOfChannels(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(row(spread, c), row(a, 0));

    // Concatenation keeps the first operand's channel count and appends the second operand's
    // matching channels after its samples, so a's channels 2 and 3 are dropped; a first operand
    // without channels gives none.
    Signal32 const joined = Signal32::concatenate(a.extractChannels(0, 2), a);
    EXPECT_EQ(joined.getNumOfChannels(), 2);
    EXPECT_EQ(row(joined, 1), (std::vector<float>{6, 7, 8, 9, 10, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Signal32::concatenate(Signal32(0, 3), a).getNumOfChannels(), 0);
}

TEST(SignalStructure, MultichannelCopyOfAChannellessSignalIsSilent)
{
    // With no channel 0 to copy, the new channels hold zeros over all 6 samples.
    Signal32 const s = Signal32(0, 6).createMultichannelSignal(2);
    ASSERT_EQ(s.getNumOfChannels(), 2);
    EXPECT_EQ(row(s, 1), std::vector<float>(6, 0.0f));
}

// ---- conversions -----------------------------------------------------------------------------------

TEST(SignalConversions, WidenNarrowAndComplex)
{
    Signal32 const a = noise(2, 19);
    Signal64 const wide = a.toSignal64();
    EXPECT_EQ(wide.getNumOfChannels(), 2);
    // Widening float to double is exact, and narrowing back gives the same floats.
    EXPECT_EQ(wide.getReadChannelPtr(1)[18], static_cast<double>(a.getReadChannelPtr(1)[18]));
    EXPECT_EQ(row(wide.toSignal32(), 1), row(a, 1));

    Signal64 const precise(1, 3, 0.1);
    // Narrowing rounds to the nearest float, which equals the literal 0.1f.
    EXPECT_EQ(precise.toSignal32().getReadChannelPtr(0)[2], 0.1f);

    // toComplex puts each sample in the real part with a zero imaginary part.
    ComplexSignal32 const z = a.toComplex();
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(z.getReadChannelPtr(1)[i], std::complex<float>(a.getReadChannelPtr(1)[i], 0.0f));
}

TEST(SignalConversions, PolarRoundTripThroughMagnitudeAndPhase)
{
    // Magnitudes are at least 0.01, so every phase is defined. Phases of 3 times [-1, 1) lie in
    // [-3, 3), inside (-pi, pi], so reading the phase back gives the same angle without wrapping.
    Signal32 const magnitude = Signal32::lowerBound(noise(2, 33), 0.0f) + Signal32(2, 33, 0.01f);
    Signal32 const phase = noise(2, 33, testSeed + 3) * 3.0f;
    ComplexSignal32 const z(magnitude, phase);
    Signal32 const m = z.getMagnitudeSignal();
    Signal32 const p = z.getPhaseSignal();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 33; ++i)
        {
            EXPECT_NEAR(m.getReadChannelPtr(c)[i], magnitude.getReadChannelPtr(c)[i], 1e-6f);
            EXPECT_NEAR(p.getReadChannelPtr(c)[i], phase.getReadChannelPtr(c)[i], 1e-5f);
        }
}

TEST(SignalConversions, PolarSpecialValues)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float m, p;
        bool realNaN, imagNaN;
        float re, im; // when not NaN
    };
    // Negative magnitudes, -0.0 included, and NaN magnitudes give NaN in both parts, as does a
    // finite magnitude with a NaN or infinite phase. An infinite magnitude keeps an infinite real
    // part, while its imaginary part is NaN unless the phase is 0. A zero magnitude gives 0 for a
    // finite phase.
    std::vector<Case> const cases{
        {-1.0f, 0.0f, true, true, 0, 0},  {-0.0f, 1.0f, true, true, 0, 0},   {nan, 0.0f, true, true, 0, 0},
        {inf, nan, false, true, inf, 0},  {2.0f, nan, true, true, 0, 0},     {inf, inf, false, true, inf, 0},
        {2.0f, -inf, true, true, 0, 0},   {inf, 0.0f, false, false, inf, 0}, // inf * sin 0 is NaN -> 0
        {2.0f, 0.0f, false, false, 2, 0}, {0.0f, 1.0f, false, false, 0, 0},
    };
    for (Case const& k : cases)
    {
        ComplexSignal32 const z(Signal32(1, 1, k.m), Signal32(1, 1, k.p));
        std::complex<float> const v = z.getReadChannelPtr(0)[0];
        SCOPED_TRACE(testing::Message() << "m " << k.m << " p " << k.p);
        EXPECT_EQ(std::isnan(v.real()), k.realNaN);
        EXPECT_EQ(std::isnan(v.imag()), k.imagNaN);
        if (!k.realNaN)
        {
            EXPECT_EQ(v.real(), k.re);
        }
        if (!k.imagNaN)
        {
            EXPECT_EQ(v.imag(), k.im);
        }
    }
}

// ---- level queries ---------------------------------------------------------------------------------

TEST(SignalLevels, RmsMinMaxAndAbsPerChannel)
{
    Signal32 const a = fromRows({{3, -4, 3, -4}, {0.5f, -0.25f, 2, -7}});
    // Channel 0 squares to 9, 16, 9, 16 with mean 12.5. getAbs is the largest absolute value, 7
    // from the -7 in channel 1.
    EXPECT_FLOAT_EQ(a.getRms(0), std::sqrt(12.5f));
    EXPECT_EQ(a.getMin(0), -4.0f);
    EXPECT_EQ(a.getMax(1), 2.0f);
    EXPECT_EQ(a.getAbs(1), 7.0f);

    // An odd length of 1001 samples, checked against a reference summed in double.
    Signal32 const long1 = noise(1, 1001);
    double sum = 0.0;
    // 1 and -1 sit at or beyond the edges of the noise range, so the loop finds the true extremes.
    float lo = 1, hi = -1;
    for (float x : row(long1, 0))
    {
        sum += double(x) * x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_NEAR(long1.getRms(0), std::sqrt(sum / 1001.0), 1e-6);
    EXPECT_EQ(long1.getMin(0), lo);
    EXPECT_EQ(long1.getMax(0), hi);
    // The largest absolute value is the larger of -min and max.
    EXPECT_EQ(long1.getAbs(0), std::max(-lo, hi));
}

TEST(SignalSharing, AStoreLetGoByAnotherThreadIsWrittenInPlaceAfterItsReads)
{
    // Another thread reads its copy and lets it go; the only order between the two threads is the store's
    // reference count. The owner's next write needs no clone and comes after those reads (the
    // ThreadSanitizer build checks that order).
    constexpr int n = 256;
    Signal32 owner(1, n, 0.0f);
    // Kept so the loop can check that the owner's later write access never moves to a clone.
    float const* const store = owner.getReadChannelPtr(0);
    for (int round = 1; round <= 20; ++round)
    {
        std::atomic<bool> letGo{false};
        double sum = 0.0;
        // The init-capture copies owner, raising the store's count to 2 before the thread starts.
        std::thread reader(
            [&sum, &letGo, copy = owner]() mutable
            {
                for (int i = 0; i < n; ++i)
                    sum += copy.getReadChannelPtr(0)[i];
                // Dropping the copy brings the count back to 1, so the owner becomes the sole
                // holder.
                copy = Signal32();
                // The store is relaxed, so the flag orders nothing; it only tells the owner when
                // to stop spinning.
                letGo.store(true, std::memory_order_relaxed);
            });
        while (!letGo.load(std::memory_order_relaxed))
            std::this_thread::yield();
        // With the count back at 1 this write access takes no clone, which the next assertion
        // checks.
        float* samples = owner.getWriteChannelPtr(0);
        ASSERT_EQ(samples, store);
        for (int i = 0; i < n; ++i)
            samples[i] = static_cast<float>(round);
        reader.join();
        // The reader summed before the owner's write this round, so it saw the previous round's
        // value: round 1 sees zeros, and round 3 sees 2.0 in all 256 samples, giving 512.
        EXPECT_EQ(sum, static_cast<double>(n) * (round - 1)); // what the owner held before this round
    }
}

} // namespace
} // namespace signal_test
