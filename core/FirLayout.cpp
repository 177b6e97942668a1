#include "core/FirLayout.h"

#include <algorithm>

namespace duvo::audio
{

namespace
{

// The least slack of a stage, as a fraction of its size (see plan).
constexpr int slackNumerator = 1;
constexpr int slackDenominator = 4;

} // namespace

void FirLayout::plan(int responseLength)
{
    // Stages of doubling size, each with as many partitions of its size (a delay line of input
    // spectra) as it takes for the next stage to start at least minimumSlack of its size after its
    // size: that slack is the time a stage's step has between its input completing and its output
    // being heard, the time its work is spread over. The first stage (at the head's end) has none and
    // stays small.
    stages.clear();
    partitionSizes.clear();
    length = responseLength;
    coveredLength = directLength;
    int offset = directLength;
    for (int size = directLength; offset < length; size *= 2)
    {
        int const remaining = length - offset;
        // Next stage (2 size) at offset + depth * size >= (2 + 2 slack) * size.
        int const needed = 2 * size * (slackDenominator + slackNumerator) / slackDenominator - offset;
        int depth = std::max(1, (needed + size - 1) / size);
        int stageSize = size;
        if (remaining <= depth * size)
        {
            // The last stage: as many partitions as the rest takes, or one smaller partition.
            depth = (remaining + size - 1) / size;
            while (depth == 1 && stageSize / 2 >= remaining && stageSize > 2)
                stageSize /= 2;
        }
        stages.push_back({stageSize, offset, depth});
        for (int j = 0; j < depth; ++j)
            partitionSizes.push_back(stageSize);
        offset += depth * stageSize;
    }
    coveredLength = std::max(directLength, std::min(offset, length));
}

bool FirLayout::worthAbsorbing(int extraSubPartitions, int size, int numIRs, int channels, int numOutputs)
{
    // One complex multiply-add costs about as much as relativeProductCost butterfly points of a transform.
    constexpr double relativeProductCost = 4.0;
    double const products = static_cast<double>(numIRs) * static_cast<double>(channels);
    double const transforms = static_cast<double>(channels + numOutputs);
    double log2Size = 1.0;
    for (int v = 2 * size; v > 1; v /= 2)
        log2Size += 1.0;
    return (extraSubPartitions - 1) * products * relativeProductCost < 2.0 * transforms * log2Size;
}

FirLayout::BlockLayout FirLayout::blockLayout(int b, int numIRs, int channels, int numOutputs) const
{
    // A stage partition that starts below the block length ends before twice the block length, so it adds
    // one sub-partition at most: it is never left half covered. The rest stay in use in full.
    auto subPartitions = [this, b](int end) { return std::max(1, (std::min(end, length) + b - 1) / b); };
    int coverage = directLength;
    for (Stage const& stage : stages)
    {
        int const end = stage.end();
        if (end > b && !worthAbsorbing(subPartitions(end) - subPartitions(coverage) - stage.depth + 1,
                                       stage.size, numIRs, channels, numOutputs))
            break;
        coverage = end;
    }
    return {coverage, std::min(coverage, length), subPartitions(coverage)};
}

} // namespace duvo::audio
