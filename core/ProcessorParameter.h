#pragma once

#include "core/ParameterDescription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duvo::audio
{

// One automatable value of a processor: name, unit, display scale and decimals, an optional text
// formatter, host flags, and (in the typed subclasses) an atomic value with default and range, plus an
// atomic "changed" flag that the owner reads and clears in its state update.
//
// Set-up (the fields and initialize) happens once in the owner's constructor; afterwards only the
// atomics change. getAsFloatValue, setFromFloatValue, getFloatParameterRange, getDefaultValueAsFloat and
// getNumOfDecimalPlaces take no lock and never allocate: any thread, the audio thread included.
// getDescription and formatFloatValue allocate: message thread.
class ProcessorParameter
{
public:
    ProcessorParameter() = default;
    virtual ~ProcessorParameter();

    ProcessorParameter(ProcessorParameter const&) = delete;
    ProcessorParameter& operator=(ProcessorParameter const&) = delete;

    virtual float getAsFloatValue() const = 0;
    virtual float getDefaultValueAsFloat() const = 0;
    // Rounds (integer types), clamps and stores v, then raises `changed`. Non-finite values are ignored.
    virtual void setFromFloatValue(float v) = 0;
    virtual void getFloatParameterRange(float& minValue, float& maxValue) const = 0;
    virtual int getNumOfDecimalPlaces() const;

    ParameterDescription getDescription() const;

    // The formatter's text when one is set; otherwise v in fixed notation with `decimals` decimals, one
    // blank and the unit (the blank also when the unit is empty). Always the "C" locale: "2.50 dB".
    std::string formatFloatValue(float v) const;

    // Nearest integer, ties to even (0.5 -> 0, 1.5 -> 2, -0.7 -> -1). Values beyond the int32 range
    // saturate instead of wrapping. NaN gives 0 (callers filter non-finite values before).
    static std::int32_t roundToInt(float v);

    // A formatter that returns choices[round(v)], or the translated "Invalid" outside the list.
    static std::function<std::string(float)> makeChoiceFormatter(std::vector<std::string> choices);

    std::string name;
    std::string unit;
    std::uint32_t scale = 0; // 0 linear, 1 logarithmic (base 10)
    std::function<std::string(float)> formatter;
    std::int32_t decimals = 0;
    bool discrete = false;
    bool meta = false;
    bool automatable = true;
    std::atomic<bool> changed{false};
    // Set by an editor control while it holds a host gesture open on this parameter; the processor
    // never reads it.
    std::atomic<bool> gesture{false};
};

} // namespace duvo::audio
