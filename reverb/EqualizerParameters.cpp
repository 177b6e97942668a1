/*
 * Sets each of the block's 19 parameters up through the reverb parameter table, at consecutive ids
 * from the block's base id.
 */
#include "reverb/EqualizerParameters.h"

#include "reverb/ReverbParameterTable.h"

namespace duvo::audio
{

void EqualizerParameters::setUp(int baseId)
{
    // Slot s gets id baseId + s; for example, the decay block (base 18) gives its peak gain (slot
    // 9) id 27.
    forEach([baseId](int slot, auto& p) { ReverbParameterTable::setUp(p, baseId + slot); });
}

} // namespace duvo::audio
