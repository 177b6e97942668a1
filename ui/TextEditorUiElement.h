#pragma once

#include "ui/BasePropertyUiElement.h"

namespace duvo
{

class TextEditorRepresentation;

// A text row: a plain text field, or an editable drop-down list when the representation offers
// suggestions. The stored value's type decides the conversion: bool shows the translated "On" or "Off",
// numbers their text, strings themselves.
//
// A number field refuses text that is not a number of the stored type (or lies outside that type's
// range): apply() then leaves the container untouched and the field shows the stored value again.
// Message thread only.
class TextEditorUiElement : public BasePropertyUiElement
{
public:
    TextEditorUiElement(PropertyEditor* editor, PropertyContainer* container,
                        std::shared_ptr<BasePropertyRepresentation> representation);
    ~TextEditorUiElement() override;

    juce::Component* getControlComponent() override;
    void apply() override;
    void update() override;

    // The stored value as text; "" when absent or of a type this row does not edit.
    juce::String getPropertyText() const;
    // The text as a value of the stored type; an empty Variant when nothing of an editable type is
    // stored, or when a number field's text is not a number.
    Variant fromPropertyText(juce::String const& text) const;

    juce::TextEditor* getTextEditor() const { return textEditor.get(); }
    juce::ComboBox* getComboBox() const { return comboBox.get(); }

private:
    // Lets Return and Escape typed into the drop-down list's text field reach the editor: the field the
    // list opens for typing consumes both keys unless told otherwise when it gets the focus.
    class SuggestionKeyForwarder : public juce::FocusChangeListener
    {
    public:
        explicit SuggestionKeyForwarder(juce::ComboBox& box);
        ~SuggestionKeyForwarder() override;
        void globalFocusChanged(juce::Component* focused) override;

    private:
        juce::ComboBox& comboBox;
    };

    // The text the control shows, including text being typed that the control has not taken yet.
    juce::String getControlText() const;

    std::unique_ptr<juce::ComboBox> comboBox;
    std::unique_ptr<juce::TextEditor> textEditor;
    std::unique_ptr<SuggestionKeyForwarder> keyForwarder;
};

} // namespace duvo
