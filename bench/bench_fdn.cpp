// Cost of the feedback-delay-network late reverb per second of 48 kHz audio (one iteration = one second,
// in blocks of 512), by network width and by output channel count, with the decay shelves off (the
// default) and on.

#include "core/ScopedFlushToZero.h"
#include "reverb/FdnReverb.h"
#include "reverb/ReverbParameterTable.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

using duvo::audio::AudioFormat;
using duvo::audio::FdnReverb;
using duvo::audio::Signal32;
using duvo::audio::SpeakerId;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Layouts
{
    std::vector<SpeakerId> in;
    std::vector<SpeakerId> out;
};

std::vector<SpeakerId> const mono{SpeakerId::Mono};
std::vector<SpeakerId> const stereo{SpeakerId::Left, SpeakerId::Right};
std::vector<SpeakerId> const quad{SpeakerId::Left, SpeakerId::Right, SpeakerId::LeftSurround,
                                  SpeakerId::RightSurround};
std::vector<SpeakerId> const surround51{SpeakerId::Left,         SpeakerId::Right,
                                        SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                                        SpeakerId::LeftSurround, SpeakerId::RightSurround};
std::vector<SpeakerId> const surround714{
    SpeakerId::Left,         SpeakerId::Right,         SpeakerId::Center,      SpeakerId::LowFrequencyEffects,
    SpeakerId::LeftSurround, SpeakerId::RightSurround, SpeakerId::SideLeft,    SpeakerId::SideRight,
    SpeakerId::TopFrontLeft, SpeakerId::TopFrontRight, SpeakerId::TopRearLeft, SpeakerId::TopRearRight};

AudioFormat makeFormat(std::vector<SpeakerId> const& speakers)
{
    AudioFormat format;
    format.speakerIds = speakers;
    format.sampleRate = sampleRate;
    return format;
}

void runOneSecond(benchmark::State& state, Layouts const& layouts)
{
    duvo::ScopedFlushToZero flushToZero;
    FdnReverb reverb;
    reverb.setEstimatedBlockSize(blockSize);
    reverb.setFormat(makeFormat(layouts.in), makeFormat(layouts.out));
    // The registered Arg(0) or Arg(1) arrives here: any nonzero value switches both decay shelves
    // on, and zero switches both off.
    bool const shelves = state.range(0) != 0;
    using Eq = duvo::audio::EqualizerParameters;
    // Each shelf's enable parameter sits at this base index plus the shelf's slot offset in the
    // equaliser parameters.
    int const decayEqualizer = duvo::audio::ReverbParameterTable::decayEqualizerBase;
    reverb.setParameterValue(decayEqualizer + Eq::lowShelfEnableSlot, shelves ? 1.0f : 0.0f, nullptr, false);
    reverb.setParameterValue(decayEqualizer + Eq::highShelfEnableSlot, shelves ? 1.0f : 0.0f, nullptr, false);

    // The test block gets as many channels as the input layout, not the output layout.
    int const channels = static_cast<int>(layouts.in.size());
    Signal32 block(channels, blockSize);
    // A fixed seed gives every run and every case the same noise.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.getWriteChannelPtr(c)[i] = noise(random);
    // The first 48000 % 512 = 384 samples of the same block. With the 93 full blocks that makes
    // exactly 48000 samples, one second, per iteration.
    Signal32 const lastBlock = block.extractSection(0, static_cast<int>(sampleRate) % blockSize);

    // Warm up past the longest line so the tail is dense.
    for (int i = 0; i < 40; ++i)
        benchmark::DoNotOptimize(reverb.process(block, false));

    // 48000 / 512 = 93 full blocks per iteration.
    int const fullBlocks = static_cast<int>(sampleRate) / blockSize;
    for (auto _ : state)
    {
        for (int i = 0; i < fullBlocks; ++i)
            benchmark::DoNotOptimize(reverb.process(block, false));
        benchmark::DoNotOptimize(reverb.process(lastBlock, false));
    }
    // The network width is read back from the reverb rather than taken from the layouts, so stereo
    // into quad reports the width the reverb chose.
    state.SetLabel(std::to_string(reverb.getNumOfNetworkChannels()) + " network ch, " +
                   std::to_string(layouts.out.size()) + " outputs" + (shelves ? ", shelves on" : ""));
}

// By network width: mono (1), stereo (2), stereo into quad (4).
void BM_FdnNetwork1(benchmark::State& state)
{
    runOneSecond(state, {mono, mono});
}
void BM_FdnNetwork2(benchmark::State& state)
{
    runOneSecond(state, {stereo, stereo});
}
void BM_FdnNetwork4(benchmark::State& state)
{
    runOneSecond(state, {stereo, quad});
}
// By output count from a stereo input: 2, 6 (5.1) and 12 (7.1.4) outputs.
void BM_FdnOutputs2(benchmark::State& state)
{
    // These are the same layouts as BM_FdnNetwork2, run again so the output-count series starts at
    // two outputs.
    runOneSecond(state, {stereo, stereo});
}
void BM_FdnOutputs6(benchmark::State& state)
{
    runOneSecond(state, {stereo, surround51});
}
void BM_FdnOutputs12(benchmark::State& state)
{
    runOneSecond(state, {stereo, surround714});
}

// Plain baseline: the same 16-line network written as one scalar per-sample loop (ring per line, full
// Hadamard butterflies per sample), without decay shelves, output equaliser or mixing, for N network
// channels. Shows what the frame-wise, vectorised network costs next to the obvious loop.
void BM_PlainNetwork(benchmark::State& state)
{
    duvo::ScopedFlushToZero flushToZero;
    // Registered with 1, 2 or 4 network channels.
    int const numChannels = static_cast<int>(state.range(0));
    constexpr int lines = FdnReverb::numLines;
    // Only configured, never processed. It supplies the delay lengths per channel and line, and
    // the gain per line.
    FdnReverb reference; // for the line lengths and gains
    // Mono, stereo, and stereo into quad for a four-channel network.
    auto const& in = numChannels == 1 ? mono : stereo;
    auto const& out = numChannels == 1 ? mono : numChannels == 2 ? stereo : quad;
    reference.setFormat(makeFormat(in), makeFormat(out));
    // Rings are flat, indexed c * lines + k, and each one is as long as its line's delay.
    std::vector<std::vector<float>> rings;
    std::vector<int> positions;
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < lines; ++k)
        {
            rings.emplace_back(static_cast<std::size_t>(reference.getDelayLength(c, k)), 0.0f);
            positions.push_back(0);
        }
    // One second of mono noise, shared by every network channel.
    std::vector<float> input(static_cast<std::size_t>(sampleRate));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& v : input)
        v = noise(random);
    // Interleaved output, numChannels values per input sample.
    std::vector<float> output(input.size() * static_cast<std::size_t>(numChannels));
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            float m[4][lines];
            for (int c = 0; c < numChannels; ++c)
                for (int k = 0; k < lines; ++k)
                {
                    auto const r = static_cast<std::size_t>(c * lines + k);
                    // The same position is read here and written below, so the value read is the
                    // one written one ring length ago, which is the line's delay.
                    m[c][k] = rings[r][static_cast<std::size_t>(positions[r])] * reference.getLineGain(k);
                }
            // These are in-place, unnormalised butterflies with h = 1, 2, 4, 8 for 16 lines, four
            // stages per sample. After them each m[c][k] is a signed sum of all 16 line outputs of
            // channel c.
            for (int c = 0; c < numChannels; ++c)
                for (int h = 1; h < lines; h *= 2)
                    for (int b = 0; b < lines; b += 2 * h)
                        for (int j = b; j < b + h; ++j)
                        {
                            float const a = m[c][j];
                            m[c][j] = a + m[c][j + h];
                            m[c][j + h] = a - m[c][j + h];
                        }
            for (int c = 0; c < numChannels; ++c)
            {
                output[i * static_cast<std::size_t>(numChannels) + static_cast<std::size_t>(c)] =
                    m[c][lines - 1];
                for (int k = 0; k < lines; ++k)
                {
                    auto const r = static_cast<std::size_t>(c * lines + k);
                    // This picks which channel's mixed line feeds this ring. Mono feeds itself.
                    // Stereo swaps channels 0 and 1. With four channels, even lines come from (c +
                    // 2) % 4 and odd lines from c ^ 1; for example, c = 1 takes even lines from 3
                    // and odd lines from 0.
                    int const source =
                        numChannels == 1 ? c : (numChannels == 4 && k % 2 == 0 ? (c + 2) % 4 : c ^ 1);
                    rings[r][static_cast<std::size_t>(positions[r])] =
                        m[source][k] + input[i] * 0.35f + input[i] * 0.65f;
                    // The position advances and wraps to 0 at the ring's length.
                    positions[r] =
                        positions[r] + 1 == static_cast<int>(rings[r].size()) ? 0 : positions[r] + 1;
                }
            }
        }
        // Only the output buffer is marked as used, which keeps the whole per-sample loop from
        // being dropped.
        benchmark::DoNotOptimize(output.data());
    }
    state.SetLabel(std::to_string(numChannels) + " network ch, plain loop");
}

// Here the argument is the network channel count. For the FDN benchmarks below it is shelves off
// (0) and on (1). Milliseconds suit an iteration that processes one second of audio.
BENCHMARK(BM_PlainNetwork)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdnNetwork1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdnNetwork2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdnNetwork4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdnOutputs2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdnOutputs6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdnOutputs12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
