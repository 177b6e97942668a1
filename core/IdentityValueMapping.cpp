/*
 * Passes values and coordinates through unchanged, so the two directions exactly invert each
 * other.
 */
#include "core/IdentityValueMapping.h"

namespace duvo
{

double IdentityValueMapping::forward(double value) const
{
    return value;
}

double IdentityValueMapping::inverse(double coordinate) const
{
    return coordinate;
}

} // namespace duvo
