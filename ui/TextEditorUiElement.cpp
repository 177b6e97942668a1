/*
 * Builds one property row's control: a plain text field, or an editable drop-down list filled from
 * the representation's suggestions. update() reads the stored Variant, turns it into text with
 * getPropertyText and shows it. apply() reads the control's current text, turns it back into a
 * value with fromPropertyText and hands it to storeValue. The container is queried again on each
 * call, so whatever type is stored at that moment picks the conversion. With a drop-down list, a
 * SuggestionKeyForwarder watches global focus changes so that Return and Escape typed into the
 * list's field are not swallowed.
 */
#include "ui/TextEditorUiElement.h"

#include "core/TextEditorRepresentation.h"
#include "ui/NumberText.h"
#include "ui/PropertyEditor.h"

#include <string>

namespace duvo
{

namespace
{

// The three numeric types that fromPropertyText parses; apply uses this to tell a rejected number
// from other empty results.
bool holdsNumber(Variant const& value)
{
    return value.holds<double>() || value.holds<float>() || value.holds<int>();
}

} // namespace

TextEditorUiElement::TextEditorUiElement(PropertyEditor* owner, PropertyContainer* properties,
                                         std::shared_ptr<BasePropertyRepresentation> rep)
    : BasePropertyUiElement(owner, properties, std::move(rep))
{
    // When the representation is of another kind, the cast yields null and an editable plain text
    // field is built.
    auto const* text = dynamic_cast<TextEditorRepresentation const*>(representation.get());
    if (text != nullptr && !text->suggestions.empty())
    {
        // Item IDs start at 1 because a JUCE ComboBox treats ID 0 as "nothing selected".
        comboBox = std::make_unique<juce::ComboBox>();
        comboBox->setEditableText(true);
        int itemId = 1;
        for (auto const& suggestion : text->suggestions)
            comboBox->addItem(juce::String::fromUTF8(suggestion.c_str()), itemId++);
        // The key listener is added only when editor is set; the destructor removes it under the
        // same check.
        if (editor != nullptr)
            comboBox->addKeyListener(editor);
        // The forwarder keeps a reference to *comboBox, so it must be gone before the list is
        // destroyed.
        keyForwarder = std::make_unique<SuggestionKeyForwarder>(*comboBox);
    }
    else
    {
        textEditor = std::make_unique<juce::TextEditor>(juce::String(), 0);
        if (text != nullptr && text->readOnly)
            textEditor->setReadOnly(true);
        if (editor != nullptr)
            textEditor->addKeyListener(editor);
    }
    // Fills the new control with the stored value straight away.
    update();
}

TextEditorUiElement::~TextEditorUiElement()
{
    // Unregisters the desktop focus listener before anything else in the row is torn down.
    keyForwarder.reset();
    if (editor == nullptr)
        return;
    if (comboBox != nullptr)
        comboBox->removeKeyListener(editor);
    if (textEditor != nullptr)
        textEditor->removeKeyListener(editor);
}

// The constructor builds exactly one of the two controls, so one of these pointers is non-null.
juce::Component* TextEditorUiElement::getControlComponent()
{
    if (textEditor != nullptr)
        return textEditor.get();
    return comboBox.get();
}

juce::String TextEditorUiElement::getControlText() const
{
    if (textEditor != nullptr)
        return textEditor->getText();
    // The list's label (the look-and-feel may replace it) holds the text; while it is being edited the
    // typed text is in its editor until the edit ends.
    for (auto* child : comboBox->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label->getText(true);
    // Used only when no Label child is found.
    return comboBox->getText();
}

TextEditorUiElement::SuggestionKeyForwarder::SuggestionKeyForwarder(juce::ComboBox& box) : comboBox(box)
{
    // Registers on the desktop rather than on the list, so it sees focus reach the text field that
    // the list creates for typing.
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

TextEditorUiElement::SuggestionKeyForwarder::~SuggestionKeyForwarder()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void TextEditorUiElement::SuggestionKeyForwarder::globalFocusChanged(juce::Component* focused)
{
    // Only text fields inside this list are changed; focus moving anywhere else in the application
    // is ignored. Once the field stops consuming Return and Escape, those keys reach the key
    // listeners.
    if (auto* field = dynamic_cast<juce::TextEditor*>(focused);
        field != nullptr && comboBox.isParentOf(field))
        field->setEscapeAndReturnKeysConsumed(false);
}

juce::String TextEditorUiElement::getPropertyText() const
{
    if (container == nullptr)
        return {};
    // The bool check comes first, so a stored bool shows as translated text rather than as a
    // number.
    Variant const value = container->getVariant(propertyId);
    if (auto const* b = value.tryGet<bool>())
        return *b ? juce::translate("On") : juce::translate("Off");
    if (auto const* d = value.tryGet<double>())
        return juce::String(*d);
    if (auto const* f = value.tryGet<float>())
        return juce::String(*f);
    if (auto const* i = value.tryGet<int>())
        return juce::String(*i);
    if (auto const* s = value.tryGet<juce::String>())
        return *s;
    if (auto const* s = value.tryGet<std::string>())
        return juce::String::fromUTF8(s->c_str());
    return {};
}

Variant TextEditorUiElement::fromPropertyText(juce::String const& text) const
{
    if (container == nullptr)
        return {};
    Variant const value = container->getVariant(propertyId);
    // Any text other than the translated "On" becomes false, compared case-insensitively: "on"
    // gives true, "yes" gives false.
    if (value.holds<bool>())
        return Variant(text.equalsIgnoreCase(juce::translate("On")));
    // A failed parse falls through the remaining checks, none of which match a double, to the
    // empty result at the end.
    if (value.holds<double>())
        if (auto const d = parseNumberText<double>(text))
            return Variant(*d);
    if (value.holds<float>())
        if (auto const f = parseNumberText<float>(text))
            return Variant(*f);
    if (value.holds<int>())
        if (auto const i = parseNumberText<int>(text))
            return Variant(*i);
    if (value.holds<juce::String>())
        return Variant(text);
    if (value.holds<std::string>())
        return Variant(text.toStdString());
    return {};
}

void TextEditorUiElement::apply()
{
    if (container == nullptr)
        return;
    Variant const value = fromPropertyText(getControlText());
    // An empty result over a stored number means the text was refused. Calling update() rewrites
    // the field with the stored value.
    if (value.isEmpty() && holdsNumber(container->getVariant(propertyId)))
    {
        // Not a number: keep the stored value and show it again.
        update();
        return;
    }
    storeValue(value);
}

void TextEditorUiElement::update()
{
    juce::String const text = getPropertyText();
    if (textEditor != nullptr)
    {
        textEditor->setText(text, true);
        return;
    }
    // The list first looks for a suggestion whose converted value equals the stored one. The two
    // are compared by their binary form, so the match is by value rather than by text.
    if (container != nullptr && container->hasProperty(propertyId))
    {
        auto const stored = container->getVariant(propertyId).toBinary();
        for (int index = 0; index < comboBox->getNumItems(); ++index)
        {
            Variant const item = fromPropertyText(comboBox->getItemText(index));
            if (!item.isEmpty() && item.toBinary() == stored)
            {
                comboBox->setSelectedItemIndex(index, juce::sendNotificationAsync);
                return;
            }
        }
    }
    // When no suggestion matches, or nothing is stored, the plain text goes into the list's
    // editable field.
    comboBox->setText(text, juce::sendNotificationAsync);
}

} // namespace duvo
