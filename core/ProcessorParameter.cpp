#include "core/ProcessorParameter.h"

#include "core/Localization.h"

#include <bit>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace duvo::audio
{

ProcessorParameter::~ProcessorParameter() = default;

int ProcessorParameter::getNumOfDecimalPlaces() const
{
    return decimals;
}

ParameterDescription ProcessorParameter::getDescription() const
{
    ParameterDescription description;
    description.name = name;
    description.unit = unit;
    getFloatParameterRange(description.minValue, description.maxValue);
    description.defaultValue = getDefaultValueAsFloat();
    description.decimals = decimals;
    description.scale = static_cast<std::int32_t>(scale);
    description.discrete = discrete;
    description.exists = true;
    description.meta = meta;
    description.automatable = automatable;
    return description;
}

std::string ProcessorParameter::formatFloatValue(float v) const
{
    if (formatter)
        return formatter(v);

    // Hosts may run in a locale with a decimal comma; our texts always use the point.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals > 0 ? decimals : 0) << v << ' ' << unit;
    return text.str();
}

std::int32_t ProcessorParameter::roundToInt(float v)
{
    double x = static_cast<double>(v);
    if (std::isnan(x))
        return 0;
    // Saturate first: the rounding trick below only keeps the low 32 bits of the sum.
    if (x <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    if (x >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    // Adding 1.5 * 2^52 pushes the fraction out of the mantissa; the FPU's round-to-nearest-even does
    // the rounding and the low 32 bits of the pattern hold the result in two's complement.
    double const shifted = x + 6755399441055744.0;
    auto const bits = std::bit_cast<std::uint64_t>(shifted);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xffffffffu));
}

std::function<std::string(float)> ProcessorParameter::makeChoiceFormatter(std::vector<std::string> choices)
{
    return [choices = std::move(choices)](float v) -> std::string
    {
        std::int32_t const index = roundToInt(v);
        if (index >= 0 && static_cast<std::size_t>(index) < choices.size())
            return choices[static_cast<std::size_t>(index)];
        return duvo::localization::translate("Invalid");
    };
}

} // namespace duvo::audio
