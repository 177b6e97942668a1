#pragma once

#include "core/BaseValueMapping.h"

namespace duvo
{

// Frequency-like axes: the coordinate is log10 of the value (0 gives -inf, a negative value NaN).
// Any thread, no allocation.
class LogarithmicValueMapping : public BaseValueMapping
{
public:
    double forward(double value) const override;
    double inverse(double coordinate) const override;
};

} // namespace duvo
