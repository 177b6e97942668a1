#include "core/BaseAudioProcessor.h"

#include "core/BaseCustomData.h"
#include "core/ProcessorDataElement.h"
#include "core/ProcessorStateCodec.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace duvo::audio
{

BaseAudioProcessor::BaseAudioProcessor()
    : typeTag(0x96a005eb045dd0afULL), estimatedBlockSize(-1), primeNewFilters(true)
{
}

BaseAudioProcessor::~BaseAudioProcessor() = default;

// ---- formats and processing -------------------------------------------------------------------------------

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

void BaseAudioProcessor::setNonRealtime(bool offline) noexcept
{
    nonRealtime.store(offline, std::memory_order_relaxed);
}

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

// ---- parameters -------------------------------------------------------------------------------------------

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

// ---- state stream -----------------------------------------------------------------------------------------

bool BaseAudioProcessor::saveState(std::shared_ptr<duvo::files::OutputStream> stream)
{
    if (!stream)
        return false;
    duvo::files::OutputStream& out = *stream;

    int const count = getNumOfParameters();
    ProcessorStateCodec::writeCount(out, count);
    for (int k = 0; k < count; ++k)
        ProcessorStateCodec::writeRecord(out, {k, hasParameter(k) ? getParameterValue(k) : 0.0f});

    if (auto* custom = dynamic_cast<BaseCustomData*>(this))
    {
        std::vector<ProcessorDataElement> elements;
        custom->getCustomData(elements);
        ProcessorStateCodec::writeCustomData(out, typeTag, elements);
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
    std::int32_t storedCount = 0;
    SettingsChange const change(*this);
    long long count = ProcessorStateCodec::readCount(in, storedCount) ? storedCount : 0;
    count = std::clamp(count, 0LL, ProcessorStateCodec::maxRecordsLeft(in));

    for (long long k = 0; k < count; ++k)
    {
        ProcessorStateCodec::Record record;
        if (!ProcessorStateCodec::readRecord(in, record))
            break;
        try
        {
            if (hasParameter(record.id))
                setParameterValue(record.id, record.value, nullptr, false);
        }
        catch (std::out_of_range const&)
        {
            return false;
        }
    }

    auto* custom = dynamic_cast<BaseCustomData*>(this);
    if (custom != nullptr && in.getLength() > in.getPosition())
    {
        // Bytes that are not our block belong to the caller.
        std::vector<ProcessorDataElement> elements;
        if (ProcessorStateCodec::readCustomData(in, typeTag, elements))
            custom->setCustomData(elements);
    }

    forEachListener([](Listener& l) { l.settingsChanged(); });
    return true;
}

// ---- settings changes -------------------------------------------------------------------------------------

void BaseAudioProcessor::beginSettingsChange() noexcept
{
    // Counted first: a reader that sees the depth back at 0 with the same count saw no change begin.
    settingsChangesBegun.fetch_add(1, std::memory_order_acq_rel);
    settingsChangeDepth.fetch_add(1, std::memory_order_acq_rel);
}

void BaseAudioProcessor::endSettingsChange()
{
    if (settingsChangeDepth.fetch_sub(1, std::memory_order_acq_rel) == 1)
        settingsChangeEnded();
}

bool BaseAudioProcessor::waitUntilSettingsSettled(std::chrono::milliseconds limit) const
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (isChangingSettings())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// ---- listeners --------------------------------------------------------------------------------------------

BaseAudioProcessor::ListenerList BaseAudioProcessor::getListeners() const
{
    return listenerList.get();
}

void BaseAudioProcessor::addListener(Listener* listener)
{
    listenerList.add(listener);
}

void BaseAudioProcessor::removeListener(Listener* listener)
{
    listenerList.remove(listener);
}

} // namespace duvo::audio
