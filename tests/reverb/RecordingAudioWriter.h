#pragma once

// A level-analyzer stand-in for the engine tests: records what the engine writes to it. It takes no
// engine lock and keeps no reference to the engine, like the editor's analyzer.

#include "core/BaseAudioWriter.h"
#include "core/Signal.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace duvo::audio::testing
{

class RecordingAudioWriter : public BaseAudioWriter
{
public:
    // keepBlocks: store every block (shared, no copy); otherwise only count them.
    explicit RecordingAudioWriter(bool keepBlocks = true, bool throwOnWrite = false)
        : keepBlocks(keepBlocks), throwOnWrite(throwOnWrite)
    {
    }

    void write(Signal32 const& signal) override
    {
        numWrites.fetch_add(1);
        if (throwOnWrite)
            throw std::runtime_error("analyzer failure");
        if (keepBlocks)
        {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.push_back(signal);
        }
    }

    std::vector<Signal32> getBlocks() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks;
    }

    int getNumOfWrites() const { return numWrites.load(); }

private:
    bool keepBlocks;
    bool throwOnWrite;
    mutable std::mutex mutex;
    std::vector<Signal32> blocks;
    std::atomic<int> numWrites{0};
};

} // namespace duvo::audio::testing
