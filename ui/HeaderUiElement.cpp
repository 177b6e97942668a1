#include "ui/HeaderUiElement.h"

namespace duvo
{

HeaderUiElement::HeaderUiElement(PropertyEditor* owner, PropertyContainer* properties,
                                 std::shared_ptr<BasePropertyRepresentation> rep)
    : BasePropertyUiElement(owner, properties, std::move(rep))
{
    if (label != nullptr)
    {
        label->setText(labelText, juce::dontSendNotification);
        label->setFont(juce::Font(16.0f, juce::Font::bold));
    }
}

} // namespace duvo
