#pragma once

#include "core/BasePropertyRepresentation.h"

namespace duvo
{

// A section heading on a settings page; no control, property id -1.
// Threads: message thread. Allocation: construction copies the heading.
class HeaderRepresentation : public BasePropertyRepresentation
{
public:
    explicit HeaderRepresentation(std::string const& heading);
    int getType() const override;
};

} // namespace duvo
