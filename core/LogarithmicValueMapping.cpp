#include "core/LogarithmicValueMapping.h"

#include <cmath>

namespace duvo
{

double LogarithmicValueMapping::forward(double value) const
{
    return std::log10(value);
}

double LogarithmicValueMapping::inverse(double coordinate) const
{
    return std::pow(10.0, coordinate);
}

} // namespace duvo
