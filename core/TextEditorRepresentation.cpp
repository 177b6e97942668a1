/*
 * Constructs a text row, handing id and label to the base and moving the suggestion list in;
 * getType reports kTextEditor.
 */
#include "core/TextEditorRepresentation.h"

#include <utility>

namespace duvo
{

TextEditorRepresentation::TextEditorRepresentation(int propertyId_, std::string const& label_,
                                                   std::list<std::string> suggestions_)
    : BasePropertyRepresentation(propertyId_, label_), suggestions(std::move(suggestions_))
{
}

int TextEditorRepresentation::getType() const
{
    return kTextEditor;
}

} // namespace duvo
