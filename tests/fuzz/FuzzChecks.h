#pragma once

// Invariant checks shared by the fuzz harnesses. A broken invariant prints what broke and aborts, which the
// fuzzer reports as a crash and the replay program as a failed run.

#include "core/BaseAudioProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace duvo::fuzz
{

[[noreturn]] inline void fail(char const* what, int id = -1)
{
    std::fprintf(stderr, "Invariant broken: %s (parameter %d)\n", what, id);
    std::fflush(stderr);
    std::abort();
}

// Inputs longer than this are declined (libFuzzer keeps them out of the corpus).
inline constexpr std::size_t maxInputSize = std::size_t{1} << 20;

inline void check(bool holds, char const* what, int id = -1)
{
    if (!holds)
        fail(what, id);
}

// The bit pattern of every parameter value (0 for an id without parameter).
inline std::vector<std::uint32_t> valueBits(duvo::audio::BaseAudioProcessor const& processor)
{
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(processor.getNumOfParameters()), 0u);
    for (int id = 0; id < processor.getNumOfParameters(); ++id)
        if (processor.hasParameter(id))
        {
            float const value = processor.getParameterValue(id);
            std::memcpy(&bits[static_cast<std::size_t>(id)], &value, sizeof(value));
        }
    return bits;
}

// What the checks need of each parameter, read once per processor (a description is built afresh on every
// call, strings and all, which would cost more than the reader under test).
struct ParameterLimits
{
    bool exists = false;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float defaultValue = 0.0f;
    double halfStep = 0.0;
};

inline std::vector<ParameterLimits> const& limitsOf(duvo::audio::BaseAudioProcessor const& processor)
{
    static std::map<duvo::audio::BaseAudioProcessor const*, std::vector<ParameterLimits>> cache;
    auto& limits = cache[&processor];
    if (limits.size() != static_cast<std::size_t>(processor.getNumOfParameters()))
    {
        limits.assign(static_cast<std::size_t>(processor.getNumOfParameters()), ParameterLimits{});
        for (int id = 0; id < processor.getNumOfParameters(); ++id)
        {
            if (!processor.hasParameter(id))
                continue;
            auto const d = processor.getParameterDescription(id);
            limits[static_cast<std::size_t>(id)] = {true, d.minValue, d.maxValue, d.defaultValue,
                                                    0.5 * std::pow(10.0, -d.decimals)};
        }
    }
    return limits;
}

// Every parameter exactly at its default. A value goes to the far end of its range first, because a set that
// changes less than half a display step is ignored.
inline void setDefaults(duvo::audio::BaseAudioProcessor& processor)
{
    auto const& limits = limitsOf(processor);
    for (int id = 0; id < static_cast<int>(limits.size()); ++id)
    {
        auto const& d = limits[static_cast<std::size_t>(id)];
        if (!d.exists || processor.getParameterValue(id) == d.defaultValue)
            continue;
        float const far = std::abs(d.maxValue - d.defaultValue) > std::abs(d.minValue - d.defaultValue)
                              ? d.maxValue
                              : d.minValue;
        processor.setParameterValue(id, far, nullptr, false);
        processor.setParameterValue(id, d.defaultValue, nullptr, false);
    }
}

// Every parameter value a finite number inside the parameter's range.
inline void checkValuesSound(duvo::audio::BaseAudioProcessor const& processor)
{
    for (int id = 0; id < processor.getNumOfParameters(); ++id)
    {
        if (!processor.hasParameter(id))
            continue;
        float const value = processor.getParameterValue(id);
        float minValue = 0.0f;
        float maxValue = 0.0f;
        processor.getParameterRange(id, minValue, maxValue);
        check(std::isfinite(value), "value is not a finite number", id);
        check(value >= minValue && value <= maxValue, "value outside its range", id);
    }
}

// The values of loaded match those of original within half a display step: a stored state loaded back gives
// the same settings (a load ignores changes smaller than that).
inline void checkSameSettings(duvo::audio::BaseAudioProcessor const& original,
                              duvo::audio::BaseAudioProcessor const& loaded)
{
    check(original.getNumOfParameters() == loaded.getNumOfParameters(), "parameter count differs");
    for (int id = 0; id < original.getNumOfParameters(); ++id)
    {
        auto const& d = limitsOf(original)[static_cast<std::size_t>(id)];
        if (!d.exists)
            continue;
        double const halfStep = d.halfStep;
        double const a = original.getParameterValue(id);
        double const b = loaded.getParameterValue(id);
        check(std::abs(a - b) <= halfStep * (1.0 + 1e-6) + 1e-6 * std::abs(a),
              "saved value does not load back", id);
    }
}

} // namespace duvo::fuzz
