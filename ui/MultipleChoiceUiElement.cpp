#include "ui/MultipleChoiceUiElement.h"

#include "core/MultipleChoiceBase.h"
#include "ui/GuardedCall.h"

namespace duvo
{

MultipleChoiceUiElement::MultipleChoiceUiElement(PropertyEditor* owner, PropertyContainer* properties,
                                                 std::shared_ptr<BasePropertyRepresentation> rep)
    : BasePropertyUiElement(owner, properties, std::move(rep)),
      choice(dynamic_cast<MultipleChoiceBase*>(representation.get()))
{
    if (choice != nullptr)
        choices = choice->choices;
    for (auto const& [choiceId, text] : choices)
        comboBox.addItem(juce::String::fromUTF8(text.c_str()), toItemId(choiceId));
    update();
    comboBox.addListener(this);
}

MultipleChoiceUiElement::~MultipleChoiceUiElement()
{
    comboBox.removeListener(this);
}

juce::Component* MultipleChoiceUiElement::getControlComponent()
{
    return &comboBox;
}

void MultipleChoiceUiElement::apply()
{
    int const itemId = comboBox.getSelectedId();
    if (choice == nullptr || itemId == 0)
        return;
    storeValue(choice->convertToVariant(toChoiceId(itemId)));
}

void MultipleChoiceUiElement::update()
{
    if (choice == nullptr)
        return;
    comboBox.setSelectedId(toItemId(choice->getChoiceId(container)), juce::sendNotificationAsync);
}

void MultipleChoiceUiElement::comboBoxChanged(juce::ComboBox*)
{
    int const itemId = comboBox.getSelectedId();
    if (choice == nullptr || itemId == 0)
        return;
    guardedCall("Previewing a setting",
                [&] { notifyDisplayValueChange(choice->convertToVariant(toChoiceId(itemId))); });
}

} // namespace duvo
