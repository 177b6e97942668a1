#pragma once

#include "editor/DecaySection.h"
#include "editor/EqualizerSection.h"
#include "editor/HeaderSection.h"
#include "editor/LevelSection.h"
#include "editor/PannerSection.h"
#include "editor/ReverbBandMap.h"
#include "editor/ReverbControlsSection.h"
#include "editor/ReverbTimeEditor.h"
#include "editor/UndoableParameterWriter.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/ProcessorUI.h"
#include "ui/components/CurveEditor.h"
#include "ui/components/EqualizerCurveEditor.h"
#include "ui/components/SurroundPanComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace duvo::audio
{

class Reverberation;

// The reverb's editor window (880 x 608, may be enlarged): the header bar across the top; on the left the
// level faders with their mute switches and the level lock, three small surround panners with the two pan
// locks, the output level meter, the algorithm and early-reflection choices and the knobs; on the right the
// decay editor (reverberation time against frequency, in percent of the reverb time) above the input or
// output equaliser. Clicking a small panner shows the large popup panner over the right part.
//
// Every control writes its parameter inside a host gesture; every user action stores one undo snapshot
// first. Parameter changes reach the controls through the editor base's coalesced message-thread road: pan
// changes refresh their panner, anything else one full refresh per message-loop turn.
//
// Editor properties 0 to 3 are the product's switches: 0 "IgnoreLevels" (presets leave levels, dry mute
// and panning alone), 1 "LockLevels" (dry and reverb faders move together), 2 "LockDryRevPan" and
// 3 "LockRevErPan" (the panners keep their distances).
//
// The editor is made of sections, each holding its own controls (see HeaderSection, LevelSection,
// PannerSection, ReverbControlsSection, DecaySection and EqualizerSection); the controls are the editor's
// own children, placed in its coordinates, and the editor hears every control and hands each report to its
// section. Writes with gestures and undo go through one UndoableParameterWriter.
//
// Message thread only. The engine and the preset manager must outlive the editor.
class VidozevozOzuduzozaUI : public ProcessorUI,
                             public CurveEditor::Listener,
                             public EqualizerCurveEditor::Listener,
                             public SurroundPanComponent::Listener,
                             public juce::Slider::Listener,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener
{
public:
    static constexpr int editorWidth = 880;
    static constexpr int editorHeight = 608;

    // Switch property ids.
    static constexpr int ignoreLevelsPropertyId = 0;
    static constexpr int lockLevelsPropertyId = 1;
    static constexpr int lockDryRevPanPropertyId = 2;
    static constexpr int lockRevErPanPropertyId = 3;

    // First parameter of the band blocks.
    static constexpr int decayBase = ReverbParameterTable::decayEqualizerBase;
    static constexpr int outputEqualizerBase = ReverbParameterTable::outputEqualizerBase;
    static constexpr int inputEqualizerBase = ReverbParameterTable::inputEqualizerBase;
    static constexpr int numBands = ReverbBandMap::numBands;

    // The decay editor: shows percentages of the reverb time where the equaliser shows decibels.
    using ReverbTimeEditor = audio::ReverbTimeEditor;

    // engine: the product's processor; presets: its preset manager (null: no preset handling).
    VidozevozOzuduzozaUI(Reverberation* engine, duvo::ProcessorSettingsManager* presets);
    ~VidozevozOzuduzozaUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- editor base --------------------------------------------------------------------------------------
    void updateParameterControls() override;
    void updateParameterControl(int parameterIndex, float value) override;
    // A new processor format (message thread): the meter and the panners take the output format, the
    // frequency range follows the new sample rate.
    void updateFormat() override;
    void getPersistentProperties(std::list<std::tuple<int, std::string>>& properties) override;
    int getControlParameterIndex(juce::Component* control) override;
    void setAutomationHighlight(int parameterIndex, bool on, juce::Colour const& colour) override;

    // ---- curve editors ------------------------------------------------------------------------------------
    void handleDragStarted(CurveEditor* editor, int handleId, CurveEditor::Handle& handle) override;
    void handleDragEnded(CurveEditor* editor, int handleId, CurveEditor::Handle& handle) override;
    void bandGestureChange(bool starting, EqualizerCurveEditor* editor, int band) override;
    void bandDefinitionChanged(EqualizerCurveEditor* editor, int band,
                               EqualizerCurveEditor::BandDefinition& definition) override;
    void resetBand(EqualizerCurveEditor* editor, int band) override;

    // ---- panners ------------------------------------------------------------------------------------------
    void panComponentClicked(SurroundPanComponent* panner) override;
    void panComponentClosed(SurroundPanComponent* panner) override;
    void panChanged(SurroundPanComponent* panner, float x, float y, float z) override;
    void panChangeStarted(SurroundPanComponent* panner) override;
    void panChangeEnded(SurroundPanComponent* panner) override;
    void divergenceChanged(SurroundPanComponent* panner, float x, float y, float z) override;
    void divergenceChangeStarted(SurroundPanComponent* panner) override;
    void divergenceChangeEnded(SurroundPanComponent* panner) override;

    // ---- plain controls -----------------------------------------------------------------------------------
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void comboBoxChanged(juce::ComboBox* combo) override;
    void buttonClicked(juce::Button* button) override;

    // ---- band mapping and locks ---------------------------------------------------------------------------
    // The shown equaliser's parameters into the equaliser editor.
    void updateEqualizerBands();
    // The decay parameters into the decay editor.
    void updateReverbTimeBands();
    // The decay editor's grid for the current frequency range.
    void updateReverbTimeHandles();
    // The parameters presets leave alone, handed to the preset manager.
    void updateIgnoreList();
    void setPopupPannerVisible(bool visible);

    // First parameter of the equaliser shown: 37 (output) or 56 (input).
    int getEqualizerBase() const;
    std::set<int> const& getIgnoreList() const { return headerSection.getIgnoreList(); }

    // ---- access for the bridge and tests ------------------------------------------------------------------
    Reverberation* getProductProcessor() const { return product; }
    ProcessorHeaderComponent& getHeader() { return headerSection.getHeader(); }
    SurroundPanComponent& getPopupPanner() { return panners.getPopupPanner(); }
    SurroundPanComponent& getDryPanner() { return panners.getDryPanner(); }
    SurroundPanComponent& getReverbPanner() { return panners.getReverbPanner(); }
    SurroundPanComponent& getEarlyReflectionsPanner() { return panners.getEarlyReflectionsPanner(); }
    EqualizerCurveEditor& getEqualizerEditor() { return equalizer.getEditor(); }
    ReverbTimeEditor& getReverbTimeEditor() { return decay.getReverbTimeEditor(); }
    // The band button of the equaliser (0 low cut, 1 low shelf, 2 peak, 3 high shelf, 4 high cut).
    IconButton& getEqualizerBandButton(int band) { return equalizer.getBandButtons()[band]; }
    IconButton& getDecayBandButton(int band) { return decay.getBandButtons()[band]; }
    LevelMeter& getLevelMeter() { return levels.getLevelMeter(); }
    juce::Button& getInputEqButton() { return equalizer.getInputButton(); }
    juce::Button& getOutputEqButton() { return equalizer.getOutputButton(); }
    // The button of switch property 0 to 3.
    juce::Button& getSwitchButton(int propertyId);
    // The control of a parameter: the slider, combo box or button bound to it; for a pan or divergence
    // parameter its small panner; for the shown equaliser's and the decay block's value slots the curve
    // editor; null for the hidden equaliser.
    juce::Component* findControlFor(int parameterIndex);
    float getLevelOffset() const { return levels.getLevelOffset(); }
    // D, Dd, R, Rd: x, y, z each.
    std::array<float, 12> getPanOffsets() const { return panners.getPanOffsets(); }
    // Lower and upper frequency shown by the curve editors and frequency axes.
    float getLowerFrequency() const { return lowerFrequency; }
    float getUpperFrequency() const { return upperFrequency; }
    // Number of full refreshes so far.
    int getFullRefreshCount() const { return fullRefreshCount; }

    // The band mapping of ReverbBandMap, under the editor's name.
    using BandField = ReverbBandMap::BandField;
    static std::vector<int> getBandValueSlots(int base, int band)
    {
        return ReverbBandMap::getBandValueSlots(base, band);
    }
    static bool findBandSlot(int base, int parameterIndex, int& band, BandField& field)
    {
        return ReverbBandMap::findBandSlot(base, parameterIndex, band, field);
    }
    static float timePercentToDecibel(float percent) { return ReverbBandMap::timePercentToDecibel(percent); }
    static float decibelToTimePercent(float decibel) { return ReverbBandMap::decibelToTimePercent(decibel); }
    static float slopePercentToDecibel(float percent)
    {
        return ReverbBandMap::slopePercentToDecibel(percent);
    }
    static float decibelToSlopePercent(float decibel)
    {
        return ReverbBandMap::decibelToSlopePercent(decibel);
    }

protected:
    void onPropertyChanged(int id, Variant const& value) override;
    void parameterUpdatesFinished() override;

private:
    // The decay and the equaliser section.
    std::array<BandEditorSection*, 2> bandSections();
    // The band section whose editor reported, or null.
    BandEditorSection* sectionOf(EqualizerCurveEditor const* editor);
    // The output format the processor reported last.
    AudioFormat currentOutputFormat() const;

    Reverberation* product;

    // Frequency range of the curve editors and the frequency axes.
    float lowerFrequency = 20.0f;
    float upperFrequency = 24000.0f;
    bool fullRefreshRequested = false;
    int fullRefreshCount = 0;

    // Made before the sections, which write through it; it closes the gestures still open when it goes.
    UndoableParameterWriter writer;
    // The two panels under the right side and the sections (the constructor sets how their controls lie
    // over each other).
    juce::Component upperPanel{"upperPanel"};
    juce::Component lowerPanel{"lowerPanel"};
    HeaderSection headerSection;
    LevelSection levels;
    ReverbControlsSection reverbControls;
    DecaySection decay;
    EqualizerSection equalizer;
    PannerSection panners;
};

} // namespace duvo::audio
