#pragma once

#include <cstdint>
#include <string>

namespace duvo::audio
{

// How one parameter presents itself to the host bridge and the editors. A default-constructed
// description (exists false, 2 decimals, automatable) stands for an id without parameter.
// A plain value: copying allocates (the two texts); any thread.
struct ParameterDescription
{
    std::string name;
    std::string unit;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float defaultValue = 0.0f;
    std::int32_t decimals = 2;
    std::int32_t scale = 0; // 0 linear, 1 logarithmic (base 10)
    bool discrete = false;
    bool exists = false;
    bool meta = false;
    bool automatable = true;
};

} // namespace duvo::audio
