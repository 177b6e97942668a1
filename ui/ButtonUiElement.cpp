#include "ui/ButtonUiElement.h"

#include "core/ButtonRepresentation.h"
#include "ui/GuardedCall.h"

namespace duvo
{

ButtonUiElement::ButtonUiElement(PropertyEditor* owner, PropertyContainer* properties,
                                 std::shared_ptr<BasePropertyRepresentation> rep)
    : BasePropertyUiElement(owner, properties, std::move(rep)), button(juce::String(), juce::String())
{
    label.reset(); // the label text is the button's glyph
    button.setIconFromFontAwesome(labelText);
    button.addListener(this);
    if (auto const* buttonRep = dynamic_cast<ButtonRepresentation const*>(representation.get()))
        callback = buttonRep->callback;
}

ButtonUiElement::~ButtonUiElement()
{
    button.removeListener(this);
}

juce::Component* ButtonUiElement::getControlComponent()
{
    return &button;
}

juce::Component* ButtonUiElement::getLabelComponent()
{
    return nullptr;
}

void ButtonUiElement::buttonClicked(juce::Button*)
{
    // The callback may rebuild the page and so delete this row: work on a copy, touch nothing after it.
    auto const action = callback;
    guardedCall("Settings button", [&] { action(); });
}

} // namespace duvo
