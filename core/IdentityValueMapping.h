#pragma once

#include "core/BaseValueMapping.h"

namespace duvo
{

// Linear axes: the value is its own coordinate. Any thread, no allocation.
class IdentityValueMapping : public BaseValueMapping
{
public:
    double forward(double value) const override;
    double inverse(double coordinate) const override;
};

} // namespace duvo
