/*
 * Builds a button row: the id and icon name go to the base, the click callback is moved in, and
 * its type is kButton.
 */
#include "core/ButtonRepresentation.h"

#include <utility>

namespace duvo
{

ButtonRepresentation::ButtonRepresentation(int propertyId_, std::string const& iconName,
                                           std::function<void()> callback_)
    : BasePropertyRepresentation(propertyId_, iconName), callback(std::move(callback_))
{
}

int ButtonRepresentation::getType() const
{
    return kButton;
}

} // namespace duvo
