#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace duvo
{
class IconButton;
class ProcessorParameterSlider;
} // namespace duvo

namespace duvo::audio
{

// How the product editor dresses its controls: the translated texts, the slider, label, choice and button
// styles every section shares, and the one place that adds a section's controls to the editor. The controls
// are configured before they are added, as the framework expects of a fresh component.
class EditorControls
{
public:
    // The text in the user's language (the source texts are UTF-8).
    static juce::String tr(char const* text);

    // A fader (vertical) or a knob (rotary) with its value box below; a positive skew sets the skew factor.
    static void slider(ProcessorParameterSlider& slider, juce::String const& tooltip, bool fader, double skew,
                       juce::Slider::Listener& listener);
    // A caption in the editor's small font, left-aligned or centred, with no background of its own.
    static void label(juce::Label& label, bool left);
    // A choice list of the items (translated, ids from 1 on).
    static void combo(juce::ComboBox& combo, char const* tooltip, std::initializer_list<char const*> items,
                      juce::ComboBox::Listener& listener);
    static void iconButton(IconButton& button, char const* tooltip, char const* text,
                           juce::Button::Listener& listener);
    static void toggle(juce::ToggleButton& button, char const* tooltip, juce::Button::Listener& listener);
    static void textButton(juce::TextButton& button, char const* tooltip, char const* text, int edges,
                           juce::Button::Listener& listener);
    // The drawing from the embedded data as the button's icon; a positive indent sets the icon's indent.
    static void setIcon(IconButton& button, char const* data, int size, float indent);

    // Adds the components to parent, in this order (later ones lie above earlier ones), and shows them.
    static void addAll(juce::Component& parent, std::initializer_list<juce::Component*> components);
};

} // namespace duvo::audio
