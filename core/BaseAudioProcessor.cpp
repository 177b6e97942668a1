#include "core/BaseAudioProcessor.h"

#include "core/BaseCustomData.h"
#include "core/ProcessorDataElement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace duvo::audio
{

namespace
{

// ---- little-endian fields of the state stream ---------------------------------------------------

void writeU32(duvo::files::OutputStream& stream, std::uint32_t v)
{
    unsigned char const bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    stream.write(bytes, 4);
}

void writeI32(duvo::files::OutputStream& stream, std::int32_t v)
{
    writeU32(stream, static_cast<std::uint32_t>(v));
}

void writeF32(duvo::files::OutputStream& stream, float v)
{
    writeU32(stream, std::bit_cast<std::uint32_t>(v));
}

void writeU64(duvo::files::OutputStream& stream, std::uint64_t v)
{
    writeU32(stream, static_cast<std::uint32_t>(v));
    writeU32(stream, static_cast<std::uint32_t>(v >> 32));
}

std::uint32_t decodeU32(unsigned char const* b)
{
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::int32_t decodeI32(unsigned char const* b)
{
    return static_cast<std::int32_t>(decodeU32(b));
}

std::uint64_t decodeU64(unsigned char const* b)
{
    return static_cast<std::uint64_t>(decodeU32(b)) | (static_cast<std::uint64_t>(decodeU32(b + 4)) << 32);
}

// Reads exactly n bytes (streams may deliver in pieces); false when the stream ends first.
bool readExactly(duvo::files::InputStream& stream, unsigned char* destination, int n)
{
    int got = 0;
    while (got < n)
    {
        int const delivered = stream.read(destination + got, n - got);
        if (delivered <= 0)
            return false;
        got += delivered;
    }
    return true;
}

long long bytesLeft(duvo::files::InputStream const& stream)
{
    return std::max(stream.getLength() - stream.getPosition(), 0LL);
}

// ---- listener walks -----------------------------------------------------------------------------

// The walks the current thread is inside right now (processor and counter), so that a listener that
// removes itself from inside a callback does not wait for its own walk. Fixed size, no allocation.
struct WalkRecord
{
    static constexpr int capacity = 32;
    void const* processors[capacity] = {};
    int counters[capacity] = {};
    int depth = 0;
};

thread_local WalkRecord currentWalks;

int ownWalks(void const* processor, int counter)
{
    int count = 0;
    int const recorded = std::min(currentWalks.depth, WalkRecord::capacity);
    for (int i = 0; i < recorded; ++i)
        if (currentWalks.processors[i] == processor && (counter < 0 || currentWalks.counters[i] == counter))
            ++count;
    return count;
}

} // namespace

BaseAudioProcessor::BaseAudioProcessor()
    : typeTag(0x96a005eb045dd0afULL), estimatedBlockSize(-1), primeNewFilters(true),
      currentListeners(std::make_unique<ListenerList const>())
{
    listeners.store(currentListeners.get());
}

BaseAudioProcessor::~BaseAudioProcessor() = default;

// ---- formats and processing -----------------------------------------------------------------------

bool BaseAudioProcessor::setFormat(AudioFormat const& input, AudioFormat const& output)
{
    if (input == inputFormat && output == outputFormat)
        return true;
    if (&input != &inputFormat)
        inputFormat = input;
    if (&output != &outputFormat)
        outputFormat = output;
    forEachListener([this](Listener& l) { l.formatChanged(inputFormat, outputFormat); });
    return true;
}

void BaseAudioProcessor::setEstimatedBlockSize(int blockSize)
{
    estimatedBlockSize = blockSize;
}

ProcessingInfo BaseAudioProcessor::getProcessingInfo() const
{
    return ProcessingInfo{};
}

int BaseAudioProcessor::getNumOfInputs() const
{
    return 1;
}

int BaseAudioProcessor::getNumOfOutputs() const
{
    return 1;
}

bool BaseAudioProcessor::allowChannelCountChange() const
{
    return false;
}

void BaseAudioProcessor::reset() {}

void BaseAudioProcessor::flush() {}

void BaseAudioProcessor::setProcessingPosition(long long) {}

Signal32 BaseAudioProcessor::process(Signal32 const& input, bool bypassed)
{
    std::vector<Signal32> const inputs{input};
    std::vector<Signal32> outputs;
    process(inputs, outputs, bypassed);
    if (outputs.empty())
        return Signal32{};
    return outputs.front();
}

void BaseAudioProcessor::process(std::vector<Signal32> const& inputs, std::vector<Signal32>& outputs, bool)
{
    outputs = inputs;
}

bool BaseAudioProcessor::analyze(Signal32 const&, bool)
{
    return false;
}

std::string BaseAudioProcessor::getName() const
{
    return {};
}

duvo::UUID BaseAudioProcessor::getUniqueIdentifier() const
{
    return duvo::stock_uuids::emptyUUID;
}

bool BaseAudioProcessor::hasUserInterface() const
{
    return false;
}

ProcessorUI* BaseAudioProcessor::createUserInterface()
{
    return nullptr;
}

// ---- parameters -----------------------------------------------------------------------------------

void BaseAudioProcessor::addParameter(int id, ProcessorParameter* parameter)
{
    if (id < 0)
        throw std::out_of_range("Parameter index");
    if (parameters.size() <= static_cast<std::size_t>(id))
        parameters.resize(static_cast<std::size_t>(id) + 1, nullptr);
    parameters[static_cast<std::size_t>(id)] = parameter;
}

void BaseAudioProcessor::checkParameterIndex(int id) const
{
    if (id < 0 || static_cast<std::size_t>(id) >= parameters.size())
        throw std::out_of_range("Parameter index");
}

bool BaseAudioProcessor::hasParameter(int id) const
{
    return id >= 0 && static_cast<std::size_t>(id) < parameters.size() &&
           parameters[static_cast<std::size_t>(id)] != nullptr;
}

int BaseAudioProcessor::getNumOfParameters() const
{
    return static_cast<int>(parameters.size());
}

void BaseAudioProcessor::getParameterRange(int id, float& minValue, float& maxValue) const
{
    checkParameterIndex(id);
    if (ProcessorParameter const* p = parameters[static_cast<std::size_t>(id)])
    {
        p->getFloatParameterRange(minValue, maxValue);
        return;
    }
    minValue = 0.0f;
    maxValue = 0.0f;
}

float BaseAudioProcessor::getParameterValue(int id) const
{
    checkParameterIndex(id);
    ProcessorParameter const* p = parameters[static_cast<std::size_t>(id)];
    return p != nullptr ? p->getAsFloatValue() : 0.0f;
}

void BaseAudioProcessor::setParameterValue(int id, float value, void* sender, bool notify)
{
    checkParameterIndex(id);
    ProcessorParameter* p = parameters[static_cast<std::size_t>(id)];
    if (p == nullptr || !std::isfinite(value))
        return;

    // A change smaller than half a unit of the last displayed decimal is not a change.
    float const current = p->getAsFloatValue();
    double const difference = static_cast<double>(std::fabs(current - value));
    double const halfStep = 0.5 * std::pow(10.0, -static_cast<double>(p->getNumOfDecimalPlaces()));
    if (std::isnan(difference) || halfStep >= difference)
        return;

    p->setFromFloatValue(value);
    if (notify)
        forEachListener([&](Listener& l) { l.parameterChanged(id, value, sender); });
}

void BaseAudioProcessor::setParameterValueAndNotifyAsGesture(int id, float value)
{
    // Check first, so that no start gesture goes out without its end.
    checkParameterIndex(id);
    if (parameters[static_cast<std::size_t>(id)] == nullptr)
        return;
    forEachListener([id](Listener& l) { l.parameterStartGesture(id); });
    setParameterValue(id, value, nullptr, true);
    forEachListener([id](Listener& l) { l.parameterEndGesture(id); });
}

void BaseAudioProcessor::resetParameterValue(int id)
{
    checkParameterIndex(id);
    ProcessorParameter const* p = parameters[static_cast<std::size_t>(id)];
    if (p == nullptr)
        return;
    setParameterValueAndNotifyAsGesture(id, p->getDefaultValueAsFloat());
}

ParameterDescription BaseAudioProcessor::getParameterDescription(int id) const
{
    if (!hasParameter(id))
        return ParameterDescription{};
    return parameters[static_cast<std::size_t>(id)]->getDescription();
}

std::string BaseAudioProcessor::formatParameterValue(int id, float value) const
{
    if (!hasParameter(id))
        return {};
    return parameters[static_cast<std::size_t>(id)]->formatFloatValue(value);
}

// ---- state stream ---------------------------------------------------------------------------------

bool BaseAudioProcessor::saveState(std::shared_ptr<duvo::files::OutputStream> stream)
{
    if (!stream)
        return false;
    duvo::files::OutputStream& out = *stream;

    int const count = getNumOfParameters();
    writeI32(out, count);
    for (int k = 0; k < count; ++k)
    {
        writeI32(out, k);
        writeF32(out, hasParameter(k) ? getParameterValue(k) : 0.0f);
    }

    if (auto* custom = dynamic_cast<BaseCustomData*>(this))
    {
        std::vector<ProcessorDataElement> elements;
        custom->getCustomData(elements);
        writeU64(out, typeTag);
        writeI32(out, static_cast<std::int32_t>(elements.size()));
        for (ProcessorDataElement const& element : elements)
        {
            writeI32(out, static_cast<std::int32_t>(element.name.size()));
            out.write(element.name.data(), static_cast<int>(element.name.size()));
            auto const length = element.data ? static_cast<int>(element.data->getLength()) : 0;
            writeI32(out, length);
            if (length > 0)
                out.write(element.data->getDataPtr(), length);
        }
    }
    return true;
}

bool BaseAudioProcessor::loadState(std::shared_ptr<duvo::files::InputStream> stream)
{
    if (!stream)
        return false;
    duvo::files::InputStream& in = *stream;

    // The count is not trusted: take no more records than the bytes left can hold, and nothing from a
    // record the stream ends inside.
    unsigned char field[8] = {};
    long long count = 0;
    if (readExactly(in, field, 4))
        count = decodeI32(field);
    count = std::clamp(count, 0LL, bytesLeft(in) / 8);

    for (long long k = 0; k < count; ++k)
    {
        if (!readExactly(in, field, 8))
            break;
        std::int32_t const id = decodeI32(field);
        float const value = std::bit_cast<float>(decodeU32(field + 4));
        try
        {
            if (hasParameter(id))
                setParameterValue(id, value, nullptr, false);
        }
        catch (std::out_of_range const&)
        {
            return false;
        }
    }

    auto* custom = dynamic_cast<BaseCustomData*>(this);
    if (custom != nullptr && in.getLength() > in.getPosition())
    {
        long long const start = in.getPosition();
        if (!readExactly(in, field, 8) || decodeU64(field) != typeTag)
        {
            // Not ours: the bytes belong to the caller.
            in.setPosition(start);
        }
        else
        {
            long long numElements = 0;
            if (readExactly(in, field, 4))
                numElements = decodeI32(field);
            // Every element takes at least its two length fields.
            numElements = std::clamp(numElements, 0LL, bytesLeft(in) / 8);

            std::vector<ProcessorDataElement> elements;
            elements.reserve(static_cast<std::size_t>(numElements));
            for (long long e = 0; e < numElements; ++e)
            {
                std::string const name = in.readString();
                if (!readExactly(in, field, 4))
                    throw std::length_error(
                        "BaseAudioProcessor::loadState: custom data ends inside an element");
                std::int32_t const length = decodeI32(field);
                if (length < 0 || length > bytesLeft(in))
                    throw std::length_error("BaseAudioProcessor::loadState: custom data length out of range");
                std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
                if (length > 0 && !readExactly(in, bytes.data(), length))
                    throw std::length_error(
                        "BaseAudioProcessor::loadState: custom data ends inside an element");
                elements.emplace_back(name, bytes.data(), length);
            }
            custom->setCustomData(elements);
        }
    }

    forEachListener([](Listener& l) { l.settingsChanged(); });
    return true;
}

// ---- listeners ------------------------------------------------------------------------------------

class BaseAudioProcessor::ListenerWalk
{
public:
    explicit ListenerWalk(BaseAudioProcessor const& p) : processor(p)
    {
        counter = static_cast<int>(processor.walkGeneration.load() & 1u);
        processor.activeWalks[counter].fetch_add(1);
        if (currentWalks.depth < WalkRecord::capacity)
        {
            currentWalks.processors[currentWalks.depth] = &processor;
            currentWalks.counters[currentWalks.depth] = counter;
        }
        ++currentWalks.depth;
        // Read after announcing: a writer that has not seen this walk has published its list before.
        list = processor.listeners.load();
    }

    ~ListenerWalk()
    {
        --currentWalks.depth;
        if (currentWalks.depth < WalkRecord::capacity)
            currentWalks.processors[currentWalks.depth] = nullptr;
        processor.activeWalks[counter].fetch_sub(1);
    }

    ListenerWalk(ListenerWalk const&) = delete;
    ListenerWalk& operator=(ListenerWalk const&) = delete;

    ListenerList const& listeners() const { return *list; }

private:
    BaseAudioProcessor const& processor;
    int counter = 0;
    ListenerList const* list = nullptr;
};

void BaseAudioProcessor::walkListeners(void (*call)(Listener&, void*), void* context) const
{
    ListenerWalk const walk(*this);
    for (Listener* listener : walk.listeners())
        call(*listener, context);
}

BaseAudioProcessor::ListenerList BaseAudioProcessor::getListeners() const
{
    ListenerWalk const walk(*this);
    return walk.listeners();
}

void BaseAudioProcessor::replaceListeners(std::unique_ptr<ListenerList const> next)
{
    retiredListeners.push_back(std::move(currentListeners));
    currentListeners = std::move(next);
    listeners.store(currentListeners.get());

    // Two flips: a walk that read the generation before an earlier writer's flip may sit in either
    // counter while holding the list replaced here.
    for (int phase = 0; phase < 2; ++phase)
    {
        int const old = static_cast<int>(walkGeneration.fetch_add(1) & 1u);
        while (activeWalks[old].load() > ownWalks(this, old))
            std::this_thread::yield();
    }

    // Lists this thread is still walking (a listener changing the list from its callback) stay until a
    // later change made outside any walk.
    if (ownWalks(this, -1) == 0)
        retiredListeners.clear();
}

void BaseAudioProcessor::addListener(Listener* listener)
{
    std::lock_guard const lock(listenerWriteMutex);
    auto next = std::make_unique<ListenerList>(*currentListeners);
    next->push_back(listener);
    replaceListeners(std::move(next));
}

void BaseAudioProcessor::removeListener(Listener* listener)
{
    std::lock_guard const lock(listenerWriteMutex);
    auto next = std::make_unique<ListenerList>(*currentListeners);
    std::erase(*next, listener);
    replaceListeners(std::move(next));
}

} // namespace duvo::audio
