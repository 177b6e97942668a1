#pragma once

#include "ui/BasePropertyUiElement.h"

#include <string>
#include <tuple>
#include <vector>

namespace duvo
{

class MultipleChoiceBase;

// A choice row: a drop-down list with one item per choice. Choice id 0 is shown as item id
// noneChoiceItemId, since the framework keeps item id 0 for "nothing selected". Picking an item tells the
// editor about the not yet applied value (live preview); apply() stores it.
// A list with nothing selected (the stored value is none of the choices) applies nothing.
// Message thread only.
class MultipleChoiceUiElement : public BasePropertyUiElement, public juce::ComboBox::Listener
{
public:
    static constexpr int noneChoiceItemId = 0x7FFFFFFF;

    MultipleChoiceUiElement(PropertyEditor* editor, PropertyContainer* container,
                            std::shared_ptr<BasePropertyRepresentation> representation);
    ~MultipleChoiceUiElement() override;

    juce::Component* getControlComponent() override;
    void apply() override;
    void update() override;
    void comboBoxChanged(juce::ComboBox* box) override;

    juce::ComboBox& getComboBox() { return comboBox; }

private:
    static int toItemId(int choiceId) { return choiceId == 0 ? noneChoiceItemId : choiceId; }
    static int toChoiceId(int itemId) { return itemId == noneChoiceItemId ? 0 : itemId; }

    MultipleChoiceBase* choice;
    juce::ComboBox comboBox;
    std::vector<std::tuple<int, std::string>> choices;
};

} // namespace duvo
