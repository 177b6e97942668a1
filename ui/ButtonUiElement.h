#pragma once

#include "ui/BasePropertyUiElement.h"
#include "ui/IconButton.h"

#include <functional>

namespace duvo
{

// A button row: an icon button showing the representation's label as a glyph of the icon font, running
// the representation's callback at every click. It has no label and never writes the container; the
// editor places it at the right end of the control above it.
// A callback that is empty or throws is logged; nothing reaches the framework.
// Message thread only.
class ButtonUiElement : public BasePropertyUiElement, public juce::Button::Listener
{
public:
    ButtonUiElement(PropertyEditor* editor, PropertyContainer* container,
                    std::shared_ptr<BasePropertyRepresentation> representation);
    ~ButtonUiElement() override;

    juce::Component* getControlComponent() override;
    juce::Component* getLabelComponent() override;
    void buttonClicked(juce::Button* button) override;

    IconButton& getButton() { return button; }

private:
    std::function<void()> callback;
    IconButton button;
};

} // namespace duvo
