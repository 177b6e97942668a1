/*
 * Builds a settings-page heading with property id -1, reporting its type as kHeader.
 */
#include "core/HeaderRepresentation.h"

namespace duvo
{

HeaderRepresentation::HeaderRepresentation(std::string const& heading)
    : BasePropertyRepresentation(-1, heading)
{
}

int HeaderRepresentation::getType() const
{
    return kHeader;
}

} // namespace duvo
