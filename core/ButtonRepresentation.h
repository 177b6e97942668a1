#pragma once

#include "core/BasePropertyRepresentation.h"

#include <functional>

namespace duvo
{

// A button row; label is the name of its icon, callback runs on the message thread at every click.
// Threads: message thread. Allocation: construction copies the icon name and the callback.
class ButtonRepresentation : public BasePropertyRepresentation
{
public:
    ButtonRepresentation(int propertyId, std::string const& iconName, std::function<void()> callback);
    int getType() const override;

    std::function<void()> callback;
};

} // namespace duvo
