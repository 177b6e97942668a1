#include "ui/BasePropertyUiElement.h"

#include "ui/GuardedCall.h"
#include "ui/PropertyEditor.h"

namespace duvo
{

BasePropertyUiElement::BasePropertyUiElement(PropertyEditor* owner, PropertyContainer* properties,
                                             std::shared_ptr<BasePropertyRepresentation> rep)
    : editor(owner), container(properties), representation(std::move(rep)),
      labelText(juce::String::fromUTF8(representation->label.c_str())), propertyId(representation->propertyId)
{
    if (labelText.isNotEmpty())
        label = std::make_unique<juce::Label>(labelText, labelText + ":");
}

BasePropertyUiElement::~BasePropertyUiElement() = default;

juce::Component* BasePropertyUiElement::getControlComponent()
{
    return nullptr;
}

juce::Component* BasePropertyUiElement::getLabelComponent()
{
    return label.get();
}

void BasePropertyUiElement::apply() {}

void BasePropertyUiElement::update() {}

void BasePropertyUiElement::notifyDisplayValueChange(Variant const& value)
{
    if (container != nullptr && container->hasProperty(propertyId) &&
        container->getVariant(propertyId).toBinary() == value.toBinary())
        return;
    if (editor != nullptr)
        editor->displayValueChanged(propertyId, value);
}

bool BasePropertyUiElement::storeValue(Variant const& value)
{
    if (container == nullptr)
        return false;
    Variant const previous = container->getVariant(propertyId);
    bool const stored =
        guardedCall("Storing a setting", [&] { container->setProperty(propertyId, value, true); });
    if (!stored)
    {
        // Put the accepted value back, so a refused value changes nothing. Every listener hears the value
        // again, since those before the failing one have been told the refused value.
        if (!previous.isEmpty())
            guardedCall("Restoring a setting", [&] { container->setProperty(propertyId, previous, true); });
        guardedCall("Showing a setting", [&] { update(); });
    }
    return stored;
}

} // namespace duvo
