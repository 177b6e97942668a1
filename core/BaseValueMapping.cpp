/*
 * Out-of-line virtual destructor of the axis value-mapping interface.
 */
#include "core/BaseValueMapping.h"

namespace duvo
{

BaseValueMapping::~BaseValueMapping() = default;

} // namespace duvo
