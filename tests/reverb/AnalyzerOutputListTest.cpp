// The analyzer outputs: newest registration first, a full list refuses more without losing any, and a
// removed writer is never called once remove has returned, even by a walk that was under way.

#include "core/Signal.h"
#include "reverb/AnalyzerOutputList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace duvo::audio::testing
{
namespace analyzer_output_list_test
{
namespace
{

// Records which writer was called, in order.
class TaggedWriter : public BaseAudioWriter
{
public:
    TaggedWriter(int tag, std::vector<int>& calls) : tag(tag), calls(calls) {}
    void write(Signal32 const&) override { calls.push_back(tag); }

private:
    int tag;
    std::vector<int>& calls;
};

TEST(AnalyzerOutputList, NewestFirstWithDuplicatesAndRemoveDropsEveryEntry)
{
    std::vector<int> calls;
    TaggedWriter one(1, calls);
    TaggedWriter two(2, calls);
    AnalyzerOutputList list;
    list.add(&one);
    list.add(&two);
    list.add(&one);
    Signal32 const block(2, 16, 0.0f);
    list.write(block);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
    list.remove(&one);
    calls.clear();
    list.write(block);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST(AnalyzerOutputList, AFullListRefusesAnotherWriterAndKeepsItsOwn)
{
    std::vector<int> calls;
    std::vector<TaggedWriter> writers;
    writers.reserve(AnalyzerOutputList::capacity + 1);
    for (int k = 0; k <= AnalyzerOutputList::capacity; ++k)
        writers.emplace_back(k, calls);
    AnalyzerOutputList list;
    for (int k = 0; k < AnalyzerOutputList::capacity; ++k)
        list.add(&writers[static_cast<std::size_t>(k)]);
    EXPECT_THROW(list.add(&writers.back()), std::length_error);
    EXPECT_EQ(list.size(), AnalyzerOutputList::capacity);
    list.write(Signal32(1, 8, 0.0f));
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(AnalyzerOutputList::capacity));
    EXPECT_EQ(calls.front(), AnalyzerOutputList::capacity - 1);
    EXPECT_EQ(calls.back(), 0);
}

// A writer that stays inside write until let go.
class BlockingWriter : public BaseAudioWriter
{
public:
    void write(Signal32 const&) override
    {
        entered.store(true);
        entered.notify_all();
        go.wait(false);
        finished.store(true);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
};

TEST(AnalyzerOutputList, RemoveReturnsOnlyAfterAWalkThatMayCallTheWriterHasEnded)
{
    BlockingWriter writer;
    AnalyzerOutputList list;
    list.add(&writer);
    std::thread walk([&] { list.write(Signal32(1, 8, 0.0f)); });
    writer.entered.wait(false);

    std::atomic<bool> removing{false};
    auto removal = std::async(std::launch::async,
                              [&]
                              {
                                  removing.store(true);
                                  list.remove(&writer);
                                  return writer.finished.load(); // the walk must be over by now
                              });
    while (!removing.load())
        std::this_thread::yield();
    writer.go.store(true);
    writer.go.notify_all();
    EXPECT_TRUE(removal.get());
    walk.join();
    EXPECT_EQ(list.size(), 0);
}

} // namespace
} // namespace analyzer_output_list_test
} // namespace duvo::audio::testing
