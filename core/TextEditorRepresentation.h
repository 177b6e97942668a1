#pragma once

#include "core/BasePropertyRepresentation.h"

#include <list>

namespace duvo
{

// A text row: a plain text field, or an editable drop-down list when suggestions are given.
// Threads: message thread. Allocation: construction copies the texts.
class TextEditorRepresentation : public BasePropertyRepresentation
{
public:
    TextEditorRepresentation(int propertyId, std::string const& label,
                             std::list<std::string> suggestions = {});
    int getType() const override;

    // True when the row is an editable drop-down list rather than a plain text field.
    bool isDropDown() const { return !suggestions.empty(); }

    bool readOnly = false;
    std::list<std::string> suggestions; // offered in this order
};

} // namespace duvo
