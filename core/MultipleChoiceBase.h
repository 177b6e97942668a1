#pragma once

#include "core/BasePropertyRepresentation.h"
#include "core/Variant.h"

#include <string>
#include <tuple>
#include <vector>

namespace duvo
{

class PropertyContainer;

// A drop-down list of choices. The page shows choices in order, marks the one whose id getChoiceId
// answers, and stores convertToVariant of the chosen id with notification.
// Threads: message thread, like the container it reads. Allocation: construction and convertToVariant.
class MultipleChoiceBase : public BasePropertyRepresentation
{
public:
    MultipleChoiceBase(int propertyId, std::string const& label,
                       std::vector<std::tuple<int, std::string>> choices);
    int getType() const override;

    // The Variant to store for a choice id.
    virtual Variant convertToVariant(int choiceId) const = 0;
    // The choice id of the property's current value in the container.
    virtual int getChoiceId(PropertyContainer* container) const = 0;

    std::vector<std::tuple<int, std::string>> choices; // (choice id, text) in display order
};

} // namespace duvo
