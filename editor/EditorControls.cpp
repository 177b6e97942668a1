#include "editor/EditorControls.h"

#include "ui/IconButton.h"
#include "ui/ProcessorParameterSlider.h"

namespace duvo::audio
{

juce::String EditorControls::tr(char const* text)
{
    return juce::translate(juce::String::fromUTF8(text));
}

void EditorControls::slider(ProcessorParameterSlider& slider, juce::String const& tooltip, bool fader,
                            double skew, juce::Slider::Listener& listener)
{
    slider.setTooltip(tooltip);
    slider.setSliderStyle(fader ? juce::Slider::LinearVertical : juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, fader ? 48 : 60, 20);
    slider.addListener(&listener);
    if (skew > 0.0)
        slider.setSkewFactor(skew, false);
}

void EditorControls::label(juce::Label& label, bool left)
{
    label.setFont(juce::Font(13.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setEditable(false, false, false);
    // The theme's label colours (light text, no background of its own) keep the labels readable on the
    // dark editor background.
    label.setColour(juce::Label::backgroundColourId, juce::Colour(0));
    label.setJustificationType(left ? juce::Justification::centredLeft : juce::Justification::centred);
}

void EditorControls::combo(juce::ComboBox& combo, char const* tooltip,
                           std::initializer_list<char const*> items, juce::ComboBox::Listener& listener)
{
    combo.setTooltip(tr(tooltip));
    combo.setEditableText(false);
    combo.setJustificationType(juce::Justification::centredLeft);
    combo.setTextWhenNothingSelected({});
    combo.setTextWhenNoChoicesAvailable(tr("(no choices)"));
    int id = 1;
    for (auto const* item : items)
        combo.addItem(tr(item), id++);
    combo.addListener(&listener);
}

void EditorControls::iconButton(IconButton& button, char const* tooltip, char const* text,
                                juce::Button::Listener& listener)
{
    button.setButtonText(text);
    button.setTooltip(tr(tooltip));
    button.addListener(&listener);
}

void EditorControls::toggle(juce::ToggleButton& button, char const* tooltip, juce::Button::Listener& listener)
{
    button.setButtonText({});
    button.setTooltip(tr(tooltip));
    button.addListener(&listener);
}

void EditorControls::textButton(juce::TextButton& button, char const* tooltip, char const* text, int edges,
                                juce::Button::Listener& listener)
{
    button.setButtonText(tr(text));
    button.setTooltip(tr(tooltip));
    button.setConnectedEdges(edges);
    button.addListener(&listener);
}

void EditorControls::setIcon(IconButton& button, char const* data, int size, float indent)
{
    button.setIcon(juce::Drawable::createFromImageData(data, static_cast<std::size_t>(size)));
    if (indent > 0.0f)
        button.setIndent(indent);
}

void EditorControls::addAll(juce::Component& parent, std::initializer_list<juce::Component*> components)
{
    for (auto* component : components)
        parent.addAndMakeVisible(*component);
}

} // namespace duvo::audio
