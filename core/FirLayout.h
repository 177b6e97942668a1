#pragma once

#include <vector>

namespace duvo::audio
{

// Where the FIR filter's taps go: the time-domain head, then overlap-save stages of doubling partition
// size, and, for a block length served by a block partition, how many of those stages that partition
// takes over. Pure planning (no signals): the filter builds its partitions from it.
//
// Threads: one at a time; plan allocates (the stage lists), the queries allocate nothing.
class FirLayout
{
public:
    // Head taps convolved in the time domain and offset of the first stage.
    static constexpr int directLength = 128;

    struct Stage
    {
        int size;   // of each partition
        int offset; // of its first partition
        int depth;  // partitions
        int end() const { return offset + depth * size; }
    };

    struct BlockLayout
    {
        int coverage; // the stages from this offset on stay in use
        int tapEnd;   // taps convolved by the block partition
        int depth;    // its sub-partitions of the block length
    };

    // Plans the stages for a response of `length` taps.
    void plan(int length);
    // The block partition for blocks of b samples, for a load of numIRs responses of `channels` channels
    // driven with numOutputs output rows: it takes over every stage that starts below b and, while that is
    // cheaper, the stages after it.
    BlockLayout blockLayout(int b, int numIRs, int channels, int numOutputs) const;

    std::vector<Stage> const& getStages() const { return stages; }
    // Sizes of the partitions in offset order (the first at offset directLength).
    std::vector<int> const& getPartitionSizes() const { return partitionSizes; }
    // Taps covered by the head and the stages.
    int getCoveredLength() const { return coveredLength; }

private:
    // Taking a stage partition of `size` taps into the block partition's delay line adds extraSubPartitions
    // spectrum products per block and saves the partition's own transforms and products: true when that is
    // cheaper.
    static bool worthAbsorbing(int extraSubPartitions, int size, int numIRs, int channels, int numOutputs);

    std::vector<Stage> stages;
    std::vector<int> partitionSizes;
    int coveredLength = 0;
    int length = 0;
};

} // namespace duvo::audio
