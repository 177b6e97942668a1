#pragma once

#include <string>

namespace duvo
{

// How one property of a PropertyContainer is edited on a settings page: the property, the label and,
// through getType, the kind of row.
// Threads: built and read on the message thread. Allocation: construction copies the texts.
class BasePropertyRepresentation
{
public:
    // Type codes answered by getType.
    static constexpr int kTextEditor = 0;
    static constexpr int kMultipleChoice = 2;
    static constexpr int kButton = 3;
    static constexpr int kHeader = 4;

    BasePropertyRepresentation(int propertyId, std::string label);
    virtual ~BasePropertyRepresentation();

    virtual int getType() const = 0;

    int propertyId;    // the property the row edits; -1 for a header
    std::string label; // shown beside the control, already translated; a button's icon name
};

} // namespace duvo
