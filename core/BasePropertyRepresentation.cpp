/*
 * Out-of-line constructor and destructor of a settings-page row; the by-value label is moved into
 * place.
 */
#include "core/BasePropertyRepresentation.h"

#include <utility>

namespace duvo
{

BasePropertyRepresentation::BasePropertyRepresentation(int propertyId_, std::string label_)
    : propertyId(propertyId_), label(std::move(label_))
{
}

BasePropertyRepresentation::~BasePropertyRepresentation() = default;

} // namespace duvo
