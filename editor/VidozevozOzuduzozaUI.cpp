#include "editor/VidozevozOzuduzozaUI.h"

#include "editor/EditorControls.h"
#include "presets/ProcessorSettingsManager.h"
#include "reverb/Reverberation.h"
#include "ui/GuardedCall.h"

namespace duvo::audio
{

// ---- construction -----------------------------------------------------------------------------------------

VidozevozOzuduzozaUI::VidozevozOzuduzozaUI(Reverberation* processorToEdit,
                                           duvo::ProcessorSettingsManager* presets)
    : ProcessorUI(processorToEdit, presets), product(processorToEdit),
      writer(*processorToEdit, [this] { return getSettingsManager(); }), headerSection(*this),
      levels(writer, *this, *this), reverbControls(writer, *this, *this, *this),
      decay(*processorToEdit, writer, *this), equalizer(*processorToEdit, writer, *this),
      panners(*this, *processorToEdit, writer, *this)
{
    // The controls lie over each other in this order: the panels at the bottom (they only catch the clicks
    // that hit no control), the popup panner above them (it hides what else lies where it is shown), the
    // header under its lock, and each caption or lock above the control it overlaps.
    EditorControls::addAll(*this, {&upperPanel, &lowerPanel});
    panners.addPopup(*this);
    headerSection.addHeader(*this);
    headerSection.addLock(*this);
    levels.addTo(*this);
    reverbControls.addRoomControls(*this);
    decay.addAxesAndEditor(*this);
    equalizer.addAxesAndEditor(*this);
    decay.addCaption(*this);
    equalizer.addChoiceButtons(*this);
    equalizer.getBandButtons().addTo(*this);
    decay.getBandButtons().addTo(*this);
    reverbControls.addAlgorithmControls(*this);
    panners.addSmallPanners(*this);

    headerSection.attach(*this);
    setSize(editorWidth, editorHeight);

    // The switches: defaults where the container holds none yet; setting one initialises its button, the
    // ignore list and the offsets.
    static constexpr std::array<std::pair<int, bool>, 4> switchDefaults{{{ignoreLevelsPropertyId, false},
                                                                         {lockLevelsPropertyId, false},
                                                                         {lockDryRevPanPropertyId, true},
                                                                         {lockRevErPanPropertyId, true}}};
    for (auto const& [id, defaultValue] : switchDefaults)
        if (!hasProperty(id))
            setProperty<bool>(id, defaultValue, true);

    lowerFrequency = 20.0f;
    upperFrequency = static_cast<float>(getCurrentSampleRate() * 0.5);
    auto const output = currentOutputFormat();
    headerSection.setUp();
    levels.setUp(output);
    reverbControls.setUp();
    decay.setUp(lowerFrequency, upperFrequency, *this);
    equalizer.setUp(lowerFrequency, upperFrequency, *this);
    std::vector<juce::Component*> covered = decay.getCoveredControls();
    for (auto* c : equalizer.getCoveredControls())
        covered.push_back(c);
    panners.setUp(*this, std::move(covered));
    // Fully configured: from now on the engine writes every output block into it.
    product->addLevelAnalyzerOutput(&levels.getLevelMeter());

    updateParameterControls();
    updateIgnoreList();
    panners.setFormat(output);

    equalizer.chooseOutput(true);
}

VidozevozOzuduzozaUI::~VidozevozOzuduzozaUI()
{
    // The engine stops writing into the meter before anything goes.
    product->removeLevelAnalyzerOutput(&levels.getLevelMeter());
    // Gestures this editor still holds are closed while the processor's listeners can hear it.
    writer.endAllGestures();
}

AudioFormat VidozevozOzuduzozaUI::currentOutputFormat() const
{
    AudioFormat input;
    AudioFormat output;
    getCurrentFormats(input, output);
    return output;
}

// ---- layout -----------------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::paint(juce::Graphics& g)
{
    paintBackground(g, getWidth(), getHeight());
}

void VidozevozOzuduzozaUI::resized()
{
    ProcessorUI::resized();
    int const w = getWidth();
    int const h = getHeight();
    int const p1 = proportionOfHeight(0.4507f);
    int const p2 = proportionOfHeight(0.5395f);

    headerSection.layOut(w);
    upperPanel.setBounds(320, 48, w - 320, p1);
    lowerPanel.setBounds(320, p2, w - 320, p1);
    panners.layOut(w, h);
    decay.layOut(w, p1);
    equalizer.layOut(w, p1, p2);
    levels.layOut(h);
    reverbControls.layOut(h);
}

// ---- access -----------------------------------------------------------------------------------------------

juce::Button& VidozevozOzuduzozaUI::getSwitchButton(int propertyId)
{
    switch (propertyId)
    {
    case ignoreLevelsPropertyId:
        return headerSection.getLockButton();
    case lockLevelsPropertyId:
        return levels.getLockButton();
    case lockDryRevPanPropertyId:
        return panners.getDryReverbLockButton();
    default:
        return panners.getReverbEarlyLockButton();
    }
}

int VidozevozOzuduzozaUI::getEqualizerBase() const
{
    return equalizer.getBase();
}

juce::Component* VidozevozOzuduzozaUI::findControlFor(int parameterIndex)
{
    for (auto* control :
         {levels.findControlFor(parameterIndex), reverbControls.findControlFor(parameterIndex),
          panners.findControlFor(parameterIndex)})
        if (control != nullptr)
            return control;
    for (auto* section : bandSections())
        if (auto* control = section->findControlFor(parameterIndex))
            return control;
    return nullptr;
}

std::array<BandEditorSection*, 2> VidozevozOzuduzozaUI::bandSections()
{
    return {&decay, &equalizer};
}

BandEditorSection* VidozevozOzuduzozaUI::sectionOf(EqualizerCurveEditor const* editor)
{
    if (editor == nullptr)
        return nullptr;
    if (editor == &equalizer.getEditor())
        return &equalizer;
    if (editor == &decay.getEditor())
        return &decay;
    return nullptr;
}

// ---- refreshes --------------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::updateParameterControls()
{
    fullRefreshRequested = false;
    ++fullRefreshCount;
    auto& processor = *getProcessor();
    levels.refresh(processor);
    reverbControls.refresh(processor);
    equalizer.updateBandButtons();
    decay.updateBandButtons();
    panners.refresh();

    equalizer.updateBands();
    decay.updateBands();

    lowerFrequency = 20.0f;
    upperFrequency = static_cast<float>(getCurrentSampleRate() * 0.5);
    equalizer.setFrequencyRange(lowerFrequency, upperFrequency);
    decay.setFrequencyRange(lowerFrequency, upperFrequency);

    refreshAutomationHighlighting();
}

void VidozevozOzuduzozaUI::updateParameterControl(int parameterIndex, float)
{
    guardedCall("Refreshing a control",
                [&]
                {
                    // Gathered: a preset load reports every parameter, the controls are refreshed once.
                    if (!panners.refreshParameter(parameterIndex))
                        fullRefreshRequested = true;
                });
}

void VidozevozOzuduzozaUI::parameterUpdatesFinished()
{
    if (fullRefreshRequested)
        guardedCall("Refreshing the editor", [&] { updateParameterControls(); });
}

void VidozevozOzuduzozaUI::updateFormat()
{
    guardedCall("Applying a new format",
                [&]
                {
                    auto const output = currentOutputFormat();
                    levels.getLevelMeter().setFormat(output);
                    panners.setFormat(output);
                    // The frequency range follows the new sample rate.
                    updateParameterControls();
                });
}

void VidozevozOzuduzozaUI::getPersistentProperties(std::list<std::tuple<int, std::string>>& properties)
{
    ProcessorUI::getPersistentProperties(properties);
    properties.emplace_back(lockLevelsPropertyId, "LockLevels");
    properties.emplace_back(ignoreLevelsPropertyId, "IgnoreLevels");
    properties.emplace_back(lockDryRevPanPropertyId, "LockDryRevPan");
    properties.emplace_back(lockRevErPanPropertyId, "LockRevErPan");
}

int VidozevozOzuduzozaUI::getControlParameterIndex(juce::Component* control)
{
    int const bandSwitch = equalizer.getBandSwitchParameter(control);
    return bandSwitch >= 0 ? bandSwitch : ProcessorUI::getControlParameterIndex(control);
}

void VidozevozOzuduzozaUI::setAutomationHighlight(int parameterIndex, bool on, juce::Colour const& colour)
{
    equalizer.highlightBandSwitch(
        parameterIndex, on ? colour : getLookAndFeel().findColour(juce::TextButton::textColourOnId));
    ProcessorUI::setAutomationHighlight(parameterIndex, on, colour);
}

void VidozevozOzuduzozaUI::updateEqualizerBands()
{
    equalizer.updateBands();
}

void VidozevozOzuduzozaUI::updateReverbTimeBands()
{
    decay.updateBands();
}

void VidozevozOzuduzozaUI::updateReverbTimeHandles()
{
    decay.updateGrid();
}

void VidozevozOzuduzozaUI::updateIgnoreList()
{
    headerSection.updateIgnoreList(getSettingsManager());
}

void VidozevozOzuduzozaUI::setPopupPannerVisible(bool visible)
{
    panners.setPopupVisible(visible);
}

// ---- plain controls ---------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::buttonClicked(juce::Button* button)
{
    guardedCall("Button click",
                [&]
                {
                    writer.storeUndoStep();
                    // A switch turns its property over; the property's change sets the button.
                    for (int id : {ignoreLevelsPropertyId, lockLevelsPropertyId, lockDryRevPanPropertyId,
                                   lockRevErPanPropertyId})
                        if (button == &getSwitchButton(id))
                        {
                            setProperty<bool>(id, !button->getToggleState(), true);
                            return;
                        }
                    if (button == &equalizer.getInputButton() || button == &equalizer.getOutputButton())
                    {
                        equalizer.chooseOutput(button == &equalizer.getOutputButton());
                        updateParameterControls();
                        return;
                    }
                    if (levels.muteClicked(button) || reverbControls.freezeClicked(button))
                        return;
                    for (auto* section : bandSections())
                    {
                        int const band = section->getBandButtons().bandOf(button);
                        if (band >= 0)
                            section->bandButtonClicked(band, button->getToggleState());
                    }
                });
}

void VidozevozOzuduzozaUI::comboBoxChanged(juce::ComboBox* combo)
{
    guardedCall("Choice",
                [&]
                {
                    writer.storeUndoStep();
                    if (reverbControls.comboChanged(combo))
                        updateParameterControls();
                });
}

void VidozevozOzuduzozaUI::sliderDragStarted(juce::Slider* slider)
{
    guardedCall("Slider drag",
                [&]
                {
                    levels.sliderDragStarted(slider);
                    // The framework reports every wheel step on a knob as a drag of its own; a real drag
                    // holds a mouse button.
                    if (slider->isMouseButtonDown(true))
                        writer.storeUndoStep();
                    else
                        writer.storeUndoForWheelStep(slider);
                });
}

void VidozevozOzuduzozaUI::sliderValueChanged(juce::Slider* slider)
{
    guardedCall("Level lock", [&] { levels.sliderValueChanged(slider); });
}

// ---- switches ---------------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::onPropertyChanged(int id, Variant const& newValue)
{
    ProcessorUI::onPropertyChanged(id, newValue);
    guardedCall("Switch change",
                [&]
                {
                    bool const on = getProperty<bool>(id, false);
                    switch (id)
                    {
                    case ignoreLevelsPropertyId:
                        headerSection.setPresetsKeepLevels(on, getSettingsManager());
                        break;
                    case lockLevelsPropertyId:
                        levels.setLocked(on);
                        break;
                    case lockDryRevPanPropertyId:
                        panners.setDryReverbLocked(on);
                        break;
                    case lockRevErPanPropertyId:
                        panners.setReverbEarlyLocked(on);
                        break;
                    default:
                        break;
                    }
                });
}

// ---- panners ----------------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::panChanged(SurroundPanComponent* panner, float x, float y, float z)
{
    guardedCall("Pan change", [&] { panners.panChanged(panner, x, y, z); });
}

void VidozevozOzuduzozaUI::divergenceChanged(SurroundPanComponent* panner, float x, float y, float z)
{
    guardedCall("Divergence change", [&] { panners.divergenceChanged(panner, x, y, z); });
}

void VidozevozOzuduzozaUI::panChangeStarted(SurroundPanComponent* panner)
{
    guardedCall("Pan gesture", [&] { panners.panChangeStarted(panner); });
}

void VidozevozOzuduzozaUI::panChangeEnded(SurroundPanComponent* panner)
{
    guardedCall("Pan gesture", [&] { panners.panChangeEnded(panner); });
}

void VidozevozOzuduzozaUI::divergenceChangeStarted(SurroundPanComponent* panner)
{
    guardedCall("Divergence gesture", [&] { panners.divergenceChangeStarted(panner); });
}

void VidozevozOzuduzozaUI::divergenceChangeEnded(SurroundPanComponent* panner)
{
    guardedCall("Divergence gesture", [&] { panners.divergenceChangeEnded(panner); });
}

void VidozevozOzuduzozaUI::panComponentClicked(SurroundPanComponent* panner)
{
    guardedCall("Panner click", [&] { panners.panComponentClicked(panner); });
}

void VidozevozOzuduzozaUI::panComponentClosed(SurroundPanComponent* panner)
{
    guardedCall("Panner close", [&] { panners.panComponentClosed(panner); });
}

// ---- curve editors ----------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::bandDefinitionChanged(EqualizerCurveEditor* editor, int band,
                                                 EqualizerCurveEditor::BandDefinition& definition)
{
    guardedCall("Band change",
                [&]
                {
                    if (auto* section = sectionOf(editor))
                        section->bandDefinitionChanged(band, definition);
                });
}

void VidozevozOzuduzozaUI::resetBand(EqualizerCurveEditor* editor, int band)
{
    guardedCall("Band reset",
                [&]
                {
                    if (auto* section = sectionOf(editor))
                        section->resetBand(band);
                });
}

void VidozevozOzuduzozaUI::handleDragStarted(CurveEditor* editor, int, CurveEditor::Handle&)
{
    guardedCall("Handle drag",
                [&]
                {
                    writer.storeUndoStep();
                    if (auto* section = sectionOf(dynamic_cast<EqualizerCurveEditor*>(editor)))
                        section->handleDragStarted();
                });
}

void VidozevozOzuduzozaUI::handleDragEnded(CurveEditor* editor, int, CurveEditor::Handle&)
{
    guardedCall("Handle drag",
                [&]
                {
                    if (auto* section = sectionOf(dynamic_cast<EqualizerCurveEditor*>(editor)))
                        section->handleDragEnded();
                });
}

void VidozevozOzuduzozaUI::bandGestureChange(bool starting, EqualizerCurveEditor* editor, int band)
{
    guardedCall("Band gesture",
                [&]
                {
                    if (auto* section = sectionOf(editor))
                        section->bandGestureChange(starting, band);
                });
}

} // namespace duvo::audio
