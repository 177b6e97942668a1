#pragma once

#include "editor/ReverbBandMap.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/ParameterGesture.h"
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

namespace duvo
{
class Axis;
class IconButton;
class LevelMeter;
class ProcessorParameterSlider;
} // namespace duvo

namespace duvo::audio
{

class ProcessorHeaderComponent;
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
    class ReverbTimeEditor : public EqualizerCurveEditor
    {
    public:
        void updateCursorText() override;
    };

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
    std::set<int> const& getIgnoreList() const { return ignoreList; }

    // ---- access for the bridge and tests ------------------------------------------------------------------
    Reverberation* getProductProcessor() const { return product; }
    ProcessorHeaderComponent& getHeader() const { return *header; }
    SurroundPanComponent& getPopupPanner() const { return *popupPanner; }
    SurroundPanComponent& getDryPanner() const { return *dryPan; }
    SurroundPanComponent& getReverbPanner() const { return *reverbPan; }
    SurroundPanComponent& getEarlyReflectionsPanner() const { return *erPan; }
    EqualizerCurveEditor& getEqualizerEditor() const { return *equalizerEditor; }
    ReverbTimeEditor& getReverbTimeEditor() const { return *reverbTimeEditor; }
    // The band button of the equaliser (0 low cut, 1 low shelf, 2 peak, 3 high shelf, 4 high cut).
    IconButton& getEqualizerBandButton(int band) const;
    IconButton& getDecayBandButton(int band) const;
    LevelMeter& getLevelMeter() const { return *levelMeter; }
    juce::Button& getInputEqButton() const { return *inputEqButton; }
    juce::Button& getOutputEqButton() const { return *outputEqButton; }
    // The button of switch property 0 to 3.
    juce::Button& getSwitchButton(int propertyId) const;
    // The control of a parameter: the slider, combo box or button bound to it; for a pan or divergence
    // parameter its small panner; for the shown equaliser's and the decay block's value slots the curve
    // editor; null for the hidden equaliser.
    juce::Component* findControlFor(int parameterIndex) const;
    float getLevelOffset() const { return levelOffset; }
    // D, Dd, R, Rd: x, y, z each.
    std::array<float, 12> getPanOffsets() const;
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
    void configureSlider(ProcessorParameterSlider& slider, juce::String const& tooltip, bool fader,
                         double skew);
    std::unique_ptr<juce::Label> makeLabel(juce::String const& name, juce::String const& text, bool left);
    std::unique_ptr<IconButton> makeBandButton(juce::String const& name, int flags);
    void setIcon(IconButton& button, char const* data, int size, float indent);
    int algorithmIndex() const;
    float value(int parameterIndex) const;
    // Opens or closes the host gesture on each id.
    void beginGestures(std::vector<int> const& ids);
    void endGestures(std::vector<int> const& ids);
    // Writes a parameter (no sender, with notification) inside a host gesture: the open one, else one of
    // its own around this write.
    void writeParameter(int parameterIndex, float newValue);
    // Stores the undo snapshot of a user action (every click, choice, drag or reset stores its own).
    void storeUndoStep();
    // The undo snapshot of one mouse-wheel step on a control (a curve editor's band, a knob): the steps that
    // follow each other on the same control, with no other snapshot and no pause of wheelPauseMs between
    // them, form one gesture and store one snapshot, at its first step.
    void storeUndoForWheelStep(void const* control);
    // The first pan parameter of a small panner (75, 81, 87), or -1.
    int panBaseOf(SurroundPanComponent const* panner) const;
    void takeLevelOffset();
    void takeDryRevOffsets();
    void takeRevErOffsets();
    void chainPanners(bool divergence, float x, float y, float z);
    EqualizerCurveEditor* bandEditorBase(EqualizerCurveEditor* editor, int& base) const;
    void writeBand(bool decay, int base, int band, EqualizerCurveEditor::BandDefinition& definition);
    void refreshPanner(int parameterIndex);

    Reverberation* product;

    // Frequency range of the curve editors and the frequency axes.
    float lowerFrequency = 20.0f;
    float upperFrequency = 24000.0f;
    // Range of the decay times, percent.
    float decayMinimum = 50.0f;
    float decayMaximum = 200.0f;
    // Dry minus reverb level, dB.
    float levelOffset = 0.0f;
    // Pan offsets in panner units: dry to reverb (D, Dd), reverb to early reflections (R, Rd).
    std::array<float, 3> dryRevPan{};
    std::array<float, 3> dryRevDivergence{};
    std::array<float, 3> revErPan{};
    std::array<float, 3> revErDivergence{};

    std::set<int> ignoreList;
    // One host gesture guard per parameter, for the gestures this editor spans itself.
    std::array<ParameterGesture, ReverbParameterTable::numParameters> gestures;
    bool popupPanGestureOpen = false;
    bool popupDivergenceGestureOpen = false;
    // A click that links the popup stores one undo snapshot before its first write.
    bool undoPendingForLink = false;
    // The running mouse-wheel gesture: its control (null when none runs), the undo list's length after its
    // snapshot and the time of its last step.
    static constexpr juce::uint32 wheelPauseMs = 1000;
    void const* wheelControl = nullptr;
    std::size_t wheelUndoSteps = 0;
    juce::uint32 lastWheelStepMs = 0;
    // Set while a refresh hands bands to the curve editors: they are the parameters' own values.
    bool updatingBands = false;
    bool fullRefreshRequested = false;
    int fullRefreshCount = 0;

    // Children, in the order they are made (and deleted).
    std::unique_ptr<juce::Component> upperPanel;
    std::unique_ptr<juce::Component> lowerPanel;
    std::unique_ptr<SurroundPanComponent> popupPanner;
    std::unique_ptr<ProcessorHeaderComponent> header;
    std::unique_ptr<Axis> timeAxis;
    std::unique_ptr<ProcessorParameterSlider> erBoostSlider;
    std::unique_ptr<ProcessorParameterSlider> reverbLevelSlider;
    std::unique_ptr<juce::Label> reverbLevelLabel;
    std::unique_ptr<ProcessorParameterSlider> roomSizeSlider;
    std::unique_ptr<juce::Label> roomSizeLabel;
    std::unique_ptr<ProcessorParameterSlider> modulationRateSlider;
    std::unique_ptr<juce::Label> modulationRateLabel;
    std::unique_ptr<ProcessorParameterSlider> modulationDepthSlider;
    std::unique_ptr<juce::Label> modulationDepthLabel;
    std::unique_ptr<ProcessorParameterSlider> preDelaySlider;
    std::unique_ptr<juce::Label> preDelayLabel;
    std::unique_ptr<juce::ComboBox> earlyReflectionsCombo;
    std::unique_ptr<juce::Label> earlyReflectionsModeLabel;
    std::unique_ptr<ProcessorParameterSlider> spreadSlider;
    std::unique_ptr<juce::Label> stereoSpreadLabel;
    std::unique_ptr<ProcessorParameterSlider> dryLevelSlider;
    std::unique_ptr<juce::Label> dryLevelLabel;
    std::unique_ptr<Axis> rtFrequencyAxis;
    std::unique_ptr<ReverbTimeEditor> reverbTimeEditor;
    std::unique_ptr<Axis> gainAxis;
    std::unique_ptr<Axis> eqFrequencyAxis;
    std::unique_ptr<EqualizerCurveEditor> equalizerEditor;
    std::unique_ptr<juce::Label> reverbTimeEditorLabel;
    std::unique_ptr<ProcessorParameterSlider> reverbTimeSlider;
    std::unique_ptr<juce::Label> reverbTimeLabel;
    std::unique_ptr<juce::Label> erLevelLabel;
    std::unique_ptr<juce::ToggleButton> dryMuteButton;
    std::unique_ptr<juce::ToggleButton> reverbMuteButton;
    std::unique_ptr<juce::ToggleButton> erMuteButton;
    std::unique_ptr<IconButton> ignoreLevelsButton;
    std::unique_ptr<IconButton> lockLevelsButton;
    std::unique_ptr<juce::TextButton> inputEqButton;
    std::unique_ptr<juce::TextButton> outputEqButton;
    std::unique_ptr<IconButton> eqLowCutButton;
    std::unique_ptr<IconButton> eqHighCutButton;
    std::unique_ptr<IconButton> eqLowShelfButton;
    std::unique_ptr<IconButton> eqHighShelfButton;
    std::unique_ptr<IconButton> eqPeakButton;
    std::unique_ptr<IconButton> decayLowCutButton;
    std::unique_ptr<IconButton> decayHighCutButton;
    std::unique_ptr<IconButton> decayLowShelfButton;
    std::unique_ptr<IconButton> decayHighShelfButton;
    std::unique_ptr<IconButton> decayPeakButton;
    std::unique_ptr<juce::Label> swirlLabel;
    std::unique_ptr<juce::Label> lateReverbModeLabel;
    std::unique_ptr<ProcessorParameterSlider> swirlSlider;
    std::unique_ptr<juce::ComboBox> algorithmCombo;
    std::unique_ptr<IconButton> freezeButton;
    std::unique_ptr<juce::Label> bloomLabel;
    std::unique_ptr<ProcessorParameterSlider> bloomSlider;
    std::unique_ptr<juce::Label> dispersionLabel;
    std::unique_ptr<ProcessorParameterSlider> dispersionSlider;
    std::unique_ptr<LevelMeter> levelMeter;
    std::unique_ptr<Axis> levelAxis;
    std::unique_ptr<SurroundPanComponent> dryPan;
    std::unique_ptr<SurroundPanComponent> reverbPan;
    std::unique_ptr<SurroundPanComponent> erPan;
    std::unique_ptr<IconButton> lockRevErPanButton;
    std::unique_ptr<IconButton> lockDryRevPanButton;
};

} // namespace duvo::audio
