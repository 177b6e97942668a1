#include "reverb/PanningParameters.h"

#include "reverb/ReverbParameterTable.h"

namespace duvo::audio
{

void PanningParameters::setUp(int baseId)
{
    forEach([baseId](int offset, auto& p) { ReverbParameterTable::setUp(p, baseId + offset); });
}

} // namespace duvo::audio
