#pragma once

namespace duvo::audio
{

// Where the processing thread spends a block: the engine tells a profiler, when one is set, as it leaves
// each stage of a block. For measuring (the engine benchmark's slow-block report); the engine itself
// keeps no times.
//
// Threads: every call comes from the thread processing the block, at most one block at a time; the
// profiler must neither block nor allocate.
class BlockProfiler
{
public:
    enum class Stage
    {
        update,           // the state update (parameter changes; posting rebuilds and designs)
        lateReverb,       // the input modulation and the late reverb's block, with the hand-over of the
                          // spectral reverb's hops
        earlyReflections, // the early-reflection convolution
        handOver,         // taking in a rebuilt early-reflections object (crossfade, catching up)
        spatial,          // the pre-delays, stereo spread and the ramped gains of the wet paths
        dispersion,       // the dispersion filter and its hand-over
        output,           // the dry path, the output and the analyzers
    };
    static constexpr int numStages = 7;

    virtual ~BlockProfiler() = default;

    // A block begins (after the engine's lock is taken).
    virtual void blockStarted() = 0;
    // The stage has just ended.
    virtual void stageEnded(Stage stage) = 0;
    // The block ends; silent shortcuts (bypass, silence gate, a block the engine skipped) end here too.
    virtual void blockEnded() = 0;
};

} // namespace duvo::audio
