#pragma once

#include "ui/BasePropertyUiElement.h"

namespace duvo
{

// A section title: a bold label without colon and no control. Message thread only.
class HeaderUiElement : public BasePropertyUiElement
{
public:
    HeaderUiElement(PropertyEditor* editor, PropertyContainer* container,
                    std::shared_ptr<BasePropertyRepresentation> representation);
};

} // namespace duvo
