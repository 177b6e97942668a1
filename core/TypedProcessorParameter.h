#pragma once

#include "core/ProcessorParameter.h"

#include <atomic>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace duvo::audio
{

// A parameter holding a value of type T: float, int, bool or a 32-bit enumeration whose values run
// from 0 upwards. The second template argument only exists for specialisation and is void.
//
// Integer, enumeration and boolean values round the float they are given to the nearest integer (ties to
// even) and then clamp; floats clamp. Every accepted set raises `changed` after the value is stored
// (release), so an owner that sees the flag and then loads the value sees the new value or a later one.
// A non-finite value (NaN, +-inf) is ignored: nothing is stored and the flag stays as it was.
//
// Threads: initialize only in the owner's constructor (allocates). Everything else is lock- and
// allocation-free and may run on any thread.
template <typename T, typename Enable = void> class TypedProcessorParameter : public ProcessorParameter
{
    static_assert(std::is_same_v<T, float> || std::is_integral_v<T> || std::is_enum_v<T>,
                  "parameters hold float, integer, bool or enumeration values");
    static_assert(sizeof(T) <= 4, "parameter values are at most 32 bits wide");

public:
    TypedProcessorParameter() { discrete = !std::is_same_v<T, float>; }
    ~TypedProcessorParameter() override = default;

    float getAsFloatValue() const override { return toFloat(value.load(std::memory_order_acquire)); }

    float getDefaultValueAsFloat() const override { return toFloat(defaultValue); }

    void setFromFloatValue(float v) override
    {
        if (!std::isfinite(v))
            return;
        value.store(fromFloat(v), std::memory_order_release);
        changed.store(true, std::memory_order_release);
    }

    void getFloatParameterRange(float& minimum, float& maximum) const override
    {
        minimum = toFloat(minValue);
        maximum = toFloat(maxValue);
    }

    // Numeric set-up for float and int parameters.
    void initialize(std::string const& parameterName, std::string const& parameterUnit, T minimum, T maximum,
                    T defaultVal, std::uint32_t displayScale,
                    std::int32_t numDecimals) requires(std::is_same_v<T, float> ||
                                                       (std::is_integral_v<T> && !std::is_same_v<T, bool>))
    {
        name = parameterName;
        unit = parameterUnit;
        minValue = minimum;
        maxValue = maximum;
        defaultValue = defaultVal;
        scale = displayScale;
        decimals = numDecimals;
        value.store(defaultVal, std::memory_order_release);
    }

    // Choice set-up for bool and enumeration parameters: range 0 .. number of choices - 1, texts from
    // the list (a copy is kept by the formatter).
    void initialize(std::string const& parameterName, std::string const& parameterUnit,
                    std::vector<std::string> const& choices,
                    T defaultVal) requires(std::is_same_v<T, bool> || std::is_enum_v<T>)
    {
        name = parameterName;
        unit = parameterUnit;
        minValue = T{};
        if constexpr (std::is_same_v<T, bool>)
            maxValue = choices.size() != 1;
        else
            maxValue = static_cast<T>(static_cast<std::int32_t>(choices.size()) - 1);
        defaultValue = defaultVal;
        value.store(defaultVal, std::memory_order_release);
        formatter = makeChoiceFormatter(choices);
    }

    std::atomic<T> value{T{}};
    T defaultValue{};
    T minValue{};
    T maxValue{};

private:
    static float toFloat(T x)
    {
        if constexpr (std::is_same_v<T, float>)
            return x;
        else if constexpr (std::is_same_v<T, bool>)
            return x ? 1.0f : 0.0f;
        else if constexpr (std::is_enum_v<T>)
            return static_cast<float>(static_cast<std::underlying_type_t<T>>(x));
        else
            return static_cast<float>(x);
    }

    T fromFloat(float v) const
    {
        if constexpr (std::is_same_v<T, float>)
        {
            if (v < minValue)
                return minValue;
            if (v > maxValue)
                return maxValue;
            return v;
        }
        else if constexpr (std::is_same_v<T, bool>)
        {
            bool const b = roundToInt(v) != 0;
            if (!b && minValue)
                return true;
            if (b && !maxValue)
                return false;
            return b;
        }
        else
        {
            using Int = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
            using I = typename Int::type;
            auto const i = static_cast<std::int64_t>(roundToInt(v));
            auto const lo = static_cast<std::int64_t>(static_cast<I>(minValue));
            auto const hi = static_cast<std::int64_t>(static_cast<I>(maxValue));
            std::int64_t const clamped = i < lo ? lo : (i > hi ? hi : i);
            return static_cast<T>(static_cast<I>(clamped));
        }
    }
};

} // namespace duvo::audio
