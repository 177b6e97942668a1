#include "editor/VidozevozOzuduzozaUI.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

namespace
{
constexpr int rowHeight = 28;
constexpr int labelWidth = 260;
} // namespace

// One parameter: its name and a slider over its range that writes the parameter with one host gesture per
// drag.
class VidozevozOzuduzozaUI::ParameterRow
{
public:
    ParameterRow(BaseAudioProcessor& processorToEdit, int id, VidozevozOzuduzozaUI& owner)
        : processor(processorToEdit), parameterId(id)
    {
        auto const description = processor.getParameterDescription(id);
        label.setText(juce::String(description.name), juce::dontSendNotification);
        slider.setName(juce::String(description.name));
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 120, rowHeight - 6);
        double const interval = description.discrete ? 1.0 : 0.0;
        slider.setRange(description.minValue, std::max(description.maxValue, description.minValue + 1.0f),
                        interval);
        if (description.scale == 1 && description.minValue > 0.0f)
            slider.setSkewFactorFromMidPoint(std::sqrt(double(description.minValue) * description.maxValue));
        slider.textFromValueFunction = [this](double value)
        { return juce::String(processor.formatParameterValue(parameterId, static_cast<float>(value))); };
        slider.onDragStart = [this] { beginGesture(); };
        slider.onDragEnd = [this] { endGesture(); };
        slider.onValueChange = [this, &owner]
        {
            if (updating)
                return;
            bool const ownGesture = !inGesture;
            if (ownGesture)
                beginGesture();
            processor.setParameterValue(parameterId, static_cast<float>(slider.getValue()), &owner, true);
            if (ownGesture)
                endGesture();
        };
        owner.rowHolder.addAndMakeVisible(label);
        owner.rowHolder.addAndMakeVisible(slider);
    }

    ~ParameterRow() { endGesture(); }

    void show(float value)
    {
        updating = true;
        slider.setValue(value, juce::dontSendNotification);
        slider.updateText();
        updating = false;
    }

    void setBounds(int y, int width)
    {
        label.setBounds(8, y, labelWidth, rowHeight);
        slider.setBounds(8 + labelWidth, y + 2, width - labelWidth - 16, rowHeight - 4);
    }

    int id() const { return parameterId; }

    juce::Slider slider;
    juce::Label label;

private:
    void beginGesture()
    {
        if (inGesture)
            return;
        inGesture = true;
        if (auto* parameter = processor.parameters[static_cast<std::size_t>(parameterId)])
            parameter->gesture.store(true);
        for (auto* listener : processor.getListeners())
            listener->parameterStartGesture(parameterId);
    }

    void endGesture()
    {
        if (!inGesture)
            return;
        inGesture = false;
        if (auto* parameter = processor.parameters[static_cast<std::size_t>(parameterId)])
            parameter->gesture.store(false);
        for (auto* listener : processor.getListeners())
            listener->parameterEndGesture(parameterId);
    }

    BaseAudioProcessor& processor;
    int parameterId;
    bool updating = false;
    bool inGesture = false;
};

VidozevozOzuduzozaUI::VidozevozOzuduzozaUI(BaseAudioProcessor* processorToEdit) : ProcessorUI(processorToEdit)
{
    for (int id = 0; id < processorToEdit->getNumOfParameters(); ++id)
        if (processorToEdit->hasParameter(id))
            rows.push_back(std::make_unique<ParameterRow>(*processorToEdit, id, *this));
    viewport.setViewedComponent(&rowHolder, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);
    // Above the rows: the bar's shadow falls over the top row.
    addAndMakeVisible(header);
    header.attach(this);
    header.enablePresets(true, 20);

    setSize(editorWidth, editorHeight);
    updateParameterControls();
}

VidozevozOzuduzozaUI::~VidozevozOzuduzozaUI()
{
    rows.clear();
}

void VidozevozOzuduzozaUI::updateParameterControls()
{
    for (auto& row : rows)
        row->show(getProcessor()->getParameterValue(row->id()));
}

void VidozevozOzuduzozaUI::updateParameterControl(int parameterIndex, float)
{
    for (auto& row : rows)
        if (row->id() == parameterIndex)
            row->show(getProcessor()->getParameterValue(parameterIndex));
}

juce::Slider* VidozevozOzuduzozaUI::getParameterSlider(int parameterIndex) const
{
    for (auto& row : rows)
        if (row->id() == parameterIndex)
            return &row->slider;
    return nullptr;
}

void VidozevozOzuduzozaUI::resized()
{
    ProcessorUI::resized();
    header.setBounds(0, 0, getWidth(), headerHeight + ProcessorHeaderComponent::shadowHeight + 2);
    viewport.setBounds(0, headerHeight, getWidth(), getHeight() - headerHeight);
    int const width = viewport.getMaximumVisibleWidth();
    rowHolder.setSize(width, static_cast<int>(rows.size()) * rowHeight);
    int y = 0;
    for (auto& row : rows)
    {
        row->setBounds(y, width);
        y += rowHeight;
    }
}

} // namespace duvo::audio
