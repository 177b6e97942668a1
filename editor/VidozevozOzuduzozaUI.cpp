#include "editor/VidozevozOzuduzozaUI.h"

#include "core/LogarithmicValueMapping.h"
#include "core/MathEx.h"
#include "presets/ProcessorSettingsManager.h"
#include "reverb/Reverberation.h"
#include "ui/BaseTheme.h"
#include "ui/EmbeddedResources.h"
#include "ui/FontAwesome.h"
#include "ui/GuardedCall.h"
#include "ui/IconButton.h"
#include "ui/ProcessorHeaderComponent.h"
#include "ui/ProcessorParameterSlider.h"
#include "ui/components/Axis.h"
#include "ui/components/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace duvo::audio
{

namespace
{

using BandDefinition = EqualizerCurveEditor::BandDefinition;

constexpr int offType = EqualizerCurveEditor::offType;
// The slope the "Zozaro Zozi" decay shelves always have, dB per octave.
constexpr float fixedShelfSlope = 18.0f;
constexpr int numParameters = ReverbParameterTable::numParameters;
namespace Id = ReverbParameterId;
constexpr int dryPanBase = ReverbParameterTable::dryPanningBase;
constexpr int reverbPanBase = ReverbParameterTable::reverbPanningBase;
constexpr int erPanBase = ReverbParameterTable::earlyReflectionsPanningBase;

// The three axes from the first one, for the dry, reverb and early-reflections sources in turn.
constexpr std::array<int, 9> axisIds(int firstAxisOffset)
{
    std::array<int, 9> ids{};
    std::size_t k = 0;
    for (int base : {dryPanBase, reverbPanBase, erPanBase})
        for (int axis = 0; axis < 3; ++axis)
            ids[k++] = base + firstAxisOffset + axis;
    return ids;
}

// The pan and divergence ids the popup panner's gestures span, in the order they are opened.
constexpr std::array<int, 9> panIds = axisIds(PanningParameters::panXOffset);
constexpr std::array<int, 9> divergenceIds = axisIds(PanningParameters::divergenceXOffset);

juce::String tr(char const* text)
{
    return juce::translate(juce::String::fromUTF8(text));
}

} // namespace

// ---- construction -----------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::configureSlider(ProcessorParameterSlider& slider, juce::String const& tooltip,
                                           bool fader, double skew)
{
    slider.setTooltip(tooltip);
    slider.setSliderStyle(fader ? juce::Slider::LinearVertical : juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, fader ? 48 : 60, 20);
    slider.addListener(this);
    if (skew > 0.0)
        slider.setSkewFactor(skew, false);
    addAndMakeVisible(slider);
}

std::unique_ptr<juce::Label> VidozevozOzuduzozaUI::makeLabel(juce::String const& name,
                                                             juce::String const& text, bool left)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setFont(juce::Font(13.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label->setEditable(false, false, false);
    // The theme's label colours (light text, no background of its own) keep the labels readable on the
    // dark editor background.
    label->setColour(juce::Label::backgroundColourId, juce::Colour(0));
    label->setJustificationType(left ? juce::Justification::centredLeft : juce::Justification::centred);
    addAndMakeVisible(*label);
    return label;
}

std::unique_ptr<IconButton> VidozevozOzuduzozaUI::makeBandButton(juce::String const& name, int flags)
{
    auto button = std::make_unique<IconButton>(name, juce::String());
    button->setConnectedEdges(flags);
    button->addListener(this);
    addAndMakeVisible(*button);
    return button;
}

void VidozevozOzuduzozaUI::setIcon(IconButton& button, char const* data, int size, float indent)
{
    button.setIcon(juce::Drawable::createFromImageData(data, static_cast<std::size_t>(size)));
    if (indent > 0.0f)
        button.setIndent(indent);
}

VidozevozOzuduzozaUI::VidozevozOzuduzozaUI(Reverberation* processorToEdit,
                                           duvo::ProcessorSettingsManager* presets)
    : ProcessorUI(processorToEdit, presets), product(processorToEdit)
{
    using juce::Button;
    auto makeSlider = [](char const* name) { return std::make_unique<ProcessorParameterSlider>(name); };
    auto makeAxis = [this](char const* name)
    {
        auto axis = std::make_unique<Axis>();
        axis->setName(name);
        addAndMakeVisible(*axis);
        return axis;
    };
    auto makeCombo = [this](char const* name, char const* tooltip, std::initializer_list<char const*> items)
    {
        auto combo = std::make_unique<juce::ComboBox>(name);
        combo->setTooltip(tr(tooltip));
        combo->setEditableText(false);
        combo->setJustificationType(juce::Justification::centredLeft);
        combo->setTextWhenNothingSelected({});
        combo->setTextWhenNoChoicesAvailable(tr("(no choices)"));
        int id = 1;
        for (auto const* item : items)
            combo->addItem(tr(item), id++);
        combo->addListener(this);
        addAndMakeVisible(*combo);
        return combo;
    };
    auto makeIconButton = [this](char const* name, char const* tooltip, char const* text)
    {
        auto button = std::make_unique<IconButton>(name, juce::String());
        button->setButtonText(text);
        button->setTooltip(tr(tooltip));
        button->addListener(this);
        addAndMakeVisible(*button);
        return button;
    };
    auto makeToggle = [this](char const* name, char const* tooltip)
    {
        auto button = std::make_unique<juce::ToggleButton>(name);
        button->setButtonText({});
        button->setTooltip(tr(tooltip));
        button->addListener(this);
        addAndMakeVisible(*button);
        return button;
    };
    auto makeTextButton = [this](char const* name, char const* tooltip, char const* text, int edges)
    {
        auto button = std::make_unique<juce::TextButton>(name);
        button->setButtonText(tr(text));
        button->setTooltip(tr(tooltip));
        button->setConnectedEdges(edges);
        button->addListener(this);
        addAndMakeVisible(*button);
        return button;
    };
    auto makePanner = [this](char const* name)
    {
        auto panner = std::make_unique<SurroundPanComponent>();
        panner->setName(name);
        addAndMakeVisible(*panner);
        return panner;
    };

    upperPanel = std::make_unique<juce::Component>("upperPanel");
    addAndMakeVisible(*upperPanel);
    lowerPanel = std::make_unique<juce::Component>("lowerPanel");
    addAndMakeVisible(*lowerPanel);
    popupPanner = makePanner("Popup panner");
    header = std::make_unique<ProcessorHeaderComponent>();
    header->setName("header");
    addAndMakeVisible(*header);
    timeAxis = makeAxis("timeAxis");

    erBoostSlider = makeSlider("ER Boost");
    configureSlider(*erBoostSlider, tr("The amount of early reflections relative to the reverb level in dB."),
                    true, 0.0);
    reverbLevelSlider = makeSlider("Reverb Level");
    configureSlider(*reverbLevelSlider, tr("The amount of reverberation in the output mix in dB."), true,
                    0.0);
    reverbLevelLabel = makeLabel("reverbLevelLabel", tr("Reverb\nlevel (dB)"), false);
    reverbLevelLabel->setBounds(100, 48, 72, 32);
    roomSizeSlider = makeSlider("Room Size");
    configureSlider(*roomSizeSlider, tr("The size of the room"), false, 0.7);
    roomSizeLabel = makeLabel("roomSizeLabel", tr("Room size (%)"), false);
    modulationRateSlider = makeSlider("Modulation Rate");
    configureSlider(*modulationRateSlider, tr("The output modulation rate in Hertz"), false, 0.7);
    modulationRateLabel = makeLabel("modulationRateLabel", tr("Modulation\nrate (Hz)"), false);
    modulationDepthSlider = makeSlider("Modulation Depth");
    configureSlider(*modulationDepthSlider, tr("The output modulation depth in percent"), false, 0.7);
    modulationDepthLabel = makeLabel("modulationDepthLabel", tr("Modulation\ndepth (%)"), false);
    preDelaySlider = makeSlider("Pre-Delay");
    configureSlider(*preDelaySlider, tr("The pre-delay in milliseconds"), false, 0.4);
    preDelayLabel = makeLabel("preDelayLabel", tr("Pre-delay\n(ms)"), false);
    earlyReflectionsCombo =
        makeCombo("EarlyReflectionsType", "List of available early reflection models",
                  {"Room", "Hall (near)", "Hall (middle)", "Hall (far)", "Chamber", "Mono plate",
                   "Stereo plate", "Outdoor", "Digital 1 (short)", "Digital 2 (long)", "Tiles",
                   "Wide (short)", "Wide (medium)", "Wide (long)", "Reverse"});
    earlyReflectionsModeLabel = makeLabel("earlyReflectionsModeLabel", tr("Early reflections:"), true);
    spreadSlider = makeSlider("Spread");
    configureSlider(*spreadSlider, tr("The stereo width in percent (0% = mono)"), false, 0.0);
    stereoSpreadLabel = makeLabel("stereoSpreadLabel", tr("Spread\n(%)"), false);
    dryLevelSlider = makeSlider("Dry Level");
    configureSlider(*dryLevelSlider, tr("The amount of dry signal in the output mix in dB."), true, 0.0);
    dryLevelLabel = makeLabel("dryLevelLabel", tr("Dry level\n(dB)"), false);
    dryLevelLabel->setBounds(20, 48, 72, 32);
    rtFrequencyAxis = makeAxis("rtFrequencyAxis");
    reverbTimeEditor = std::make_unique<ReverbTimeEditor>();
    reverbTimeEditor->setName("reverbTimeEditor");
    addAndMakeVisible(*reverbTimeEditor);
    gainAxis = makeAxis("gainAxis");
    eqFrequencyAxis = makeAxis("eqFrequencyAxis");
    equalizerEditor = std::make_unique<EqualizerCurveEditor>();
    equalizerEditor->setName("equalizerEditor");
    addAndMakeVisible(*equalizerEditor);
    reverbTimeEditorLabel = makeLabel("reverbTimeEditorLabel", tr("Decay Editor"), true);
    reverbTimeSlider = makeSlider("Reverb Time");
    configureSlider(*reverbTimeSlider, tr("The reverberation time in seconds"), false, 0.5);
    reverbTimeLabel = makeLabel("reverbTimeLabel", tr("Reverb time (s)"), false);
    erLevelLabel = makeLabel("erLevelLabel", tr("ER\nboost (dB)"), false);
    erLevelLabel->setBounds(180, 48, 72, 32);
    dryMuteButton = makeToggle("Dry Mute", "Enable or disable the dry signal");
    reverbMuteButton = makeToggle("Reverb Mute", "Enable or disable the late reverberation");
    erMuteButton = makeToggle("ER Mute", "Enable or disable the early reflections");
    ignoreLevelsButton = makeIconButton("ignoreLevelsButton",
                                        "Activate this if you don't want the reverb and dry levels and the "
                                        "panning to be affected by the presets",
                                        "L");
    ignoreLevelsButton->setBounds(264, 8, 24, 24);
    lockLevelsButton =
        makeIconButton("lockLevelsButton",
                       "Activate this to lock the relationship between the dry and the reverb level.", "L");
    inputEqButton = makeTextButton("inputEqButton", "Show the input equalizer settings", "Input Equalizer",
                                   Button::ConnectedOnRight | Button::ConnectedOnBottom);
    outputEqButton = makeTextButton("outputEqButton", "Show the output equalizer settings",
                                    "Output Equalizer", Button::ConnectedOnLeft | Button::ConnectedOnBottom);

    int const lowCutEdges = Button::ConnectedOnRight | Button::ConnectedOnBottom;
    int const middleEdges = Button::ConnectedOnLeft | Button::ConnectedOnRight | Button::ConnectedOnBottom;
    int const highCutEdges = Button::ConnectedOnLeft | Button::ConnectedOnBottom;
    eqLowCutButton = makeBandButton({}, lowCutEdges);
    eqHighCutButton = makeBandButton({}, highCutEdges);
    eqLowShelfButton = makeBandButton({}, middleEdges);
    eqHighShelfButton = makeBandButton({}, middleEdges);
    eqPeakButton = makeBandButton({}, middleEdges);
    decayLowCutButton = makeBandButton("Decay Low Cut Enable", lowCutEdges);
    decayHighCutButton = makeBandButton("Decay High Cut Enable", highCutEdges);
    decayLowShelfButton = makeBandButton("Decay Low Shelf Enable", middleEdges);
    decayHighShelfButton = makeBandButton("Decay High Shelf Enable", middleEdges);
    decayPeakButton = makeBandButton("Decay Peak Enable", middleEdges);
    for (int band = 0; band < numBands; ++band)
    {
        static constexpr char const* texts[numBands] = {"LC", "LS", "P", "HS", "HC"};
        static constexpr char const* tooltips[numBands] = {
            "Low cut filter", "Low shelf filter", "Peak filter", "High shelf filter", "High cut filter"};
        for (auto* button : {&getEqualizerBandButton(band), &getDecayBandButton(band)})
        {
            button->setButtonText(texts[band]);
            button->setTooltip(tr(tooltips[band]));
        }
    }

    swirlLabel = makeLabel("swirlLabel", tr("Swirl\n(%)"), false);
    lateReverbModeLabel = makeLabel("lateReverbModeLabel", tr("Algorithm:"), true);
    swirlSlider = makeSlider("Swirl");
    configureSlider(
        *swirlSlider,
        tr("The swirl effect smooths the frequency spectrum as the reverb tail fades out, thus giving "
           "it a vintage \"swirley\" or \"cloudy\" effect. You can specify the effect strength in "
           "percent. Positive Swirl values produce a more modulated reverb tail, whereas negative "
           "values calm down the fluctuations in the Vized Iviz algorithm."),
        false, 0.0);
    algorithmCombo =
        makeCombo("Algorithm", "List of available reverb algorithms", {"Vized Iviz", "Zozaro Zozi"});
    freezeButton = makeIconButton("Freeze", "Freeze reverb (infinite reverb time)", "");
    bloomLabel = makeLabel("bloomLabel", tr("Bloom\n(%)"), false);
    bloomSlider = makeSlider("Bloom");
    configureSlider(*bloomSlider,
                    tr("The bloom parameter changes build-up time of the reverb and is specified in percent "
                       "relative to the room size."),
                    false, 0.0);
    dispersionLabel = makeLabel("dispersionLabel", tr("Dispersion\n(%)"), false);
    dispersionSlider = makeSlider("Dispersion");
    configureSlider(*dispersionSlider, tr("Controls the frequency dispersion effect of real plate reverbs."),
                    false, 0.0);
    levelMeter = std::make_unique<LevelMeter>();
    levelMeter->setName("levelMeter");
    addAndMakeVisible(*levelMeter);
    levelAxis = makeAxis("levelAxis");
    dryPan = makePanner("Dry Signal Pan");
    reverbPan = makePanner("Reverb Signal Pan");
    erPan = makePanner("Early Reflections Boost Pan");
    lockRevErPanButton = makeIconButton(
        "lockRevErPanButton",
        "Activate this to lock the relationship between the reverb and early reflections pan.", "L");
    lockDryRevPanButton =
        makeIconButton("lockDryRevPanButton",
                       "Activate this to lock the relationship between the dry and reverb pan.\n", "L");

    header->attach(this);
    header->enablePresets(true, 20);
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
    levelOffset = 0.0f;

    ignoreLevelsButton->setIconFromFontAwesome(FontAwesomeIcons::LOCK);
    for (auto* lock : {lockLevelsButton.get(), lockDryRevPanButton.get(), lockRevErPanButton.get()})
        setIcon(*lock, IconSet::Chain_svg, IconSet::Chain_svgSize, 0.2f);

    product->getParameterRange(decayBase + EqualizerParameters::lowShelfGainSlot, decayMinimum, decayMaximum);

    eqFrequencyAxis->setPlacement(AxisPlacement::below);
    eqFrequencyAxis->setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
    eqFrequencyAxis->setLabelText(tr("Frequency (Hz)"));
    lowerFrequency = 20.0f;
    upperFrequency = static_cast<float>(getCurrentSampleRate() * 0.5);
    types::Range<float> const frequencyRange{lowerFrequency, upperFrequency};
    eqFrequencyAxis->setValueRange({lowerFrequency, upperFrequency});
    rtFrequencyAxis->setValueRange({lowerFrequency, upperFrequency});
    reverbTimeEditor->setFrequencyRange(frequencyRange);
    equalizerEditor->setFrequencyRange(frequencyRange);
    updateReverbTimeHandles();

    float gainMinimum = -12.0f;
    float gainMaximum = 12.0f;
    product->getParameterRange(outputEqualizerBase + EqualizerParameters::lowShelfGainSlot, gainMinimum,
                               gainMaximum);
    gainAxis->setValueRange({gainMinimum, gainMaximum});
    gainAxis->setLabelText(tr("Gain (dB)"));
    levelAxis->setValueRange({-60.0, 0.0});
    levelAxis->setLabelText(tr("Output level (dB)"));
    levelMeter->setViewMode(LevelMeter::compactView);
    levelMeter->setPeakHoldTime(5.0f);
    levelMeter->setColour(BaseTheme::darkBackgroundColourId, juce::Colour(0x1000000Au));
    {
        AudioFormat input;
        AudioFormat output;
        getCurrentFormats(input, output);
        levelMeter->setFormat(output);
    }
    levelMeter->setLevelMeterMode(LevelMeter::digitalFullScale, -60.0f, -60.0f);
    levelMeter->setOversamplingFactor(1);
    levelMeter->setChannelSorting(LevelMeter::bySpeaker);
    // Fully configured: from now on the engine writes every output block into it.
    product->addLevelAnalyzerOutput(levelMeter.get());

    auto const sumFill = juce::Colours::steelblue.withAlpha(0.15f);
    equalizerEditor->addListener(static_cast<EqualizerCurveEditor::Listener*>(this));
    equalizerEditor->setGainRange({gainMinimum, gainMaximum});
    equalizerEditor->largeGainlessHandles = false;
    equalizerEditor->setColour(BaseTheme::sumCurveFillColourId, sumFill);
    reverbTimeEditor->addListener(static_cast<EqualizerCurveEditor::Listener*>(this));
    reverbTimeEditor->setGainRange(
        {duvo::MathEx::toDecibel(decayMinimum / 100.0f), duvo::MathEx::toDecibel(decayMaximum / 100.0f)});
    reverbTimeEditor->largeGainlessHandles = false;
    reverbTimeEditor->setColour(BaseTheme::sumCurveFillColourId, sumFill);

    rtFrequencyAxis->setPlacement(AxisPlacement::below);
    rtFrequencyAxis->setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
    rtFrequencyAxis->setLabelText(tr("Frequency (Hz)"));
    timeAxis->setValueRange({decayMinimum, decayMaximum});
    timeAxis->setValueMapping(std::make_shared<duvo::LogarithmicValueMapping>());
    timeAxis->setLabelText(tr("Decay (% of reverb time)"));

    struct IconData
    {
        char const* data;
        int size;
    };
    std::array<IconData, numBands> const bandIcons{{{IconSet::Low_cut_svg, IconSet::Low_cut_svgSize},
                                                    {IconSet::Low_shelf_svg, IconSet::Low_shelf_svgSize},
                                                    {IconSet::Bell_svg, IconSet::Bell_svgSize},
                                                    {IconSet::High_shelf_svg, IconSet::High_shelf_svgSize},
                                                    {IconSet::High_cut_svg, IconSet::High_cut_svgSize}}};
    for (int band = 0; band < numBands; ++band)
        setIcon(getEqualizerBandButton(band), bandIcons[static_cast<std::size_t>(band)].data,
                bandIcons[static_cast<std::size_t>(band)].size, 0.0f);
    for (int band = 0; band < numBands; ++band)
        setIcon(getDecayBandButton(band), bandIcons[static_cast<std::size_t>(band)].data,
                bandIcons[static_cast<std::size_t>(band)].size, 0.0f);
    setIcon(*freezeButton, IconSet::SnowFlake_svg, IconSet::SnowFlake_svgSize, 0.2f);

    popupPanner->setVisible(false);
    popupPanner->addListener(this);
    for (auto* panner : {dryPan.get(), reverbPan.get(), erPan.get()})
    {
        panner->setStaticMode(true);
        panner->addListener(this);
    }

    updateParameterControls();
    updateIgnoreList();
    AudioFormat input;
    AudioFormat output;
    getCurrentFormats(input, output);
    for (auto* panner : {dryPan.get(), reverbPan.get(), erPan.get(), popupPanner.get()})
        panner->setAudioFormat(output);

    outputEqButton->setToggleState(true, juce::dontSendNotification);
}

VidozevozOzuduzozaUI::~VidozevozOzuduzozaUI()
{
    // The engine stops writing into the meter before anything goes.
    product->removeLevelAnalyzerOutput(levelMeter.get());
    // Gestures this editor still holds are closed while the processor's listeners can hear it.
    for (auto& gesture : gestures)
        gesture.end();
    upperPanel.reset();
    lowerPanel.reset();
    popupPanner.reset();
    header.reset();
    timeAxis.reset();
    erBoostSlider.reset();
    reverbLevelSlider.reset();
    reverbLevelLabel.reset();
    roomSizeSlider.reset();
    roomSizeLabel.reset();
    modulationRateSlider.reset();
    modulationRateLabel.reset();
    modulationDepthSlider.reset();
    modulationDepthLabel.reset();
    preDelaySlider.reset();
    preDelayLabel.reset();
    earlyReflectionsCombo.reset();
    earlyReflectionsModeLabel.reset();
    spreadSlider.reset();
    stereoSpreadLabel.reset();
    dryLevelSlider.reset();
    dryLevelLabel.reset();
    rtFrequencyAxis.reset();
    reverbTimeEditor.reset();
    gainAxis.reset();
    eqFrequencyAxis.reset();
    equalizerEditor.reset();
    reverbTimeEditorLabel.reset();
    reverbTimeSlider.reset();
    reverbTimeLabel.reset();
    erLevelLabel.reset();
    dryMuteButton.reset();
    reverbMuteButton.reset();
    erMuteButton.reset();
    ignoreLevelsButton.reset();
    lockLevelsButton.reset();
    inputEqButton.reset();
    outputEqButton.reset();
    eqLowCutButton.reset();
    eqHighCutButton.reset();
    eqLowShelfButton.reset();
    eqHighShelfButton.reset();
    eqPeakButton.reset();
    decayLowCutButton.reset();
    decayHighCutButton.reset();
    decayLowShelfButton.reset();
    decayHighShelfButton.reset();
    decayPeakButton.reset();
    swirlLabel.reset();
    lateReverbModeLabel.reset();
    swirlSlider.reset();
    algorithmCombo.reset();
    freezeButton.reset();
    bloomLabel.reset();
    bloomSlider.reset();
    dispersionLabel.reset();
    dispersionSlider.reset();
    levelMeter.reset();
    levelAxis.reset();
    dryPan.reset();
    reverbPan.reset();
    erPan.reset();
    lockRevErPanButton.reset();
    lockDryRevPanButton.reset();
}

// ---- layout -----------------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::paint(juce::Graphics& g)
{
    paintBackground(g, getWidth(), getHeight());
}

void VidozevozOzuduzozaUI::resized()
{
    ProcessorUI::resized();
    if (header == nullptr)
        return;
    int const w = getWidth();
    int const h = getHeight();
    int const p1 = proportionOfHeight(0.4507f);
    int const p2 = proportionOfHeight(0.5395f);

    header->setBounds(0, 0, w, 48);
    ignoreLevelsButton->setBounds(header->getPresetBoxIndent() - 32, ignoreLevelsButton->getY(),
                                  ignoreLevelsButton->getWidth(), ignoreLevelsButton->getHeight());
    upperPanel->setBounds(320, 48, w - 320, p1);
    lowerPanel->setBounds(320, p2, w - 320, p1);
    popupPanner->setBounds(336, 56, w - 352, h - 72);
    reverbTimeEditorLabel->setBounds(360, 50, w - 528, 24);
    timeAxis->setBounds(320, 56, 44, p1 - 32);
    reverbTimeEditor->setBounds(364, 72, w - 380, p1 - 64);
    rtFrequencyAxis->setBounds(348, p1 + 8, w - 348, 40);
    for (int band = 0; band < numBands; ++band)
    {
        getDecayBandButton(band).setBounds(w - 157 + 28 * band, 52, 28, 20);
        getEqualizerBandButton(band).setBounds(w - 158 + 28 * band, p2 + 1, 28, 20);
    }
    inputEqButton->setBounds(364, p2 - 3, 120, 24);
    outputEqButton->setBounds(484, p2 - 3, 120, 24);
    gainAxis->setBounds(320, p2 + 4, 44, p1 - 28);
    equalizerEditor->setBounds(364, p2 + 21, w - 380, p1 - 61);
    eqFrequencyAxis->setBounds(348, p2 + p1 - 40, w - 348, 40);

    dryLevelSlider->setBounds(20, 84, 72, h - 460);
    reverbLevelSlider->setBounds(100, 84, 72, h - 460);
    erBoostSlider->setBounds(180, 84, 72, h - 460);
    lockLevelsButton->setBounds(84, (h - 460) / 2 + 69, 20, 20);
    dryMuteButton->setBounds(10, h - 399, 24, 24);
    reverbMuteButton->setBounds(90, h - 399, 24, 24);
    erMuteButton->setBounds(170, h - 399, 24, 24);
    levelAxis->setBounds(241, 46, 44, h - 372);
    levelMeter->setBounds(284, 62, 28, h - 404);
    dryPan->setBounds(32, h - 376, 48, 48);
    reverbPan->setBounds(112, h - 376, 48, 48);
    erPan->setBounds(192, h - 376, 48, 48);
    lockDryRevPanButton->setBounds(86, h - 364, 20, 20);
    lockRevErPanButton->setBounds(166, h - 364, 20, 20);
    lateReverbModeLabel->setBounds(16, h - 320, 120, 24);
    algorithmCombo->setBounds(136, h - 318, 176, 22);
    earlyReflectionsModeLabel->setBounds(16, h - 292, 120, 24);
    earlyReflectionsCombo->setBounds(136, h - 290, 176, 22);
    reverbTimeLabel->setBounds(24, h - 256, 96, 16);
    reverbTimeSlider->setBounds(24, h - 232, 96, 96);
    roomSizeLabel->setBounds(132, h - 256, 96, 16);
    roomSizeSlider->setBounds(132, h - 232, 96, 96);
    preDelayLabel->setBounds(240, h - 248, 88, 32);
    preDelaySlider->setBounds(248, h - 208, 72, 72);
    freezeButton->setBounds(12, h - 158, 24, 24);
    stereoSpreadLabel->setBounds(0, h - 120, 88, 32);
    spreadSlider->setBounds(8, h - 88, 72, 72);
    dispersionLabel->setBounds(80, h - 120, 88, 32);
    dispersionSlider->setBounds(88, h - 88, 72, 72);
    swirlLabel->setBounds(160, h - 120, 88, 32);
    modulationRateLabel->setBounds(160, h - 120, 88, 32);
    swirlSlider->setBounds(168, h - 88, 72, 72);
    modulationRateSlider->setBounds(168, h - 88, 72, 72);
    bloomLabel->setBounds(240, h - 120, 88, 32);
    modulationDepthLabel->setBounds(240, h - 120, 88, 32);
    bloomSlider->setBounds(248, h - 88, 72, 72);
    modulationDepthSlider->setBounds(248, h - 88, 72, 72);
}

// ---- access -----------------------------------------------------------------------------------------------

IconButton& VidozevozOzuduzozaUI::getEqualizerBandButton(int band) const
{
    switch (band)
    {
    case 0:
        return *eqLowCutButton;
    case 1:
        return *eqLowShelfButton;
    case 2:
        return *eqPeakButton;
    case 3:
        return *eqHighShelfButton;
    default:
        return *eqHighCutButton;
    }
}

IconButton& VidozevozOzuduzozaUI::getDecayBandButton(int band) const
{
    switch (band)
    {
    case 0:
        return *decayLowCutButton;
    case 1:
        return *decayLowShelfButton;
    case 2:
        return *decayPeakButton;
    case 3:
        return *decayHighShelfButton;
    default:
        return *decayHighCutButton;
    }
}

juce::Button& VidozevozOzuduzozaUI::getSwitchButton(int propertyId) const
{
    switch (propertyId)
    {
    case ignoreLevelsPropertyId:
        return *ignoreLevelsButton;
    case lockLevelsPropertyId:
        return *lockLevelsButton;
    case lockDryRevPanPropertyId:
        return *lockDryRevPanButton;
    default:
        return *lockRevErPanButton;
    }
}

int VidozevozOzuduzozaUI::getEqualizerBase() const
{
    return outputEqButton->getToggleState() ? outputEqualizerBase : inputEqualizerBase;
}

std::array<float, 12> VidozevozOzuduzozaUI::getPanOffsets() const
{
    std::array<float, 12> offsets{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        offsets[i] = dryRevPan[i];
        offsets[3 + i] = dryRevDivergence[i];
        offsets[6 + i] = revErPan[i];
        offsets[9 + i] = revErDivergence[i];
    }
    return offsets;
}

juce::Component* VidozevozOzuduzozaUI::findControlFor(int parameterIndex) const
{
    switch (parameterIndex)
    {
    case Id::dryLevel:
        return dryLevelSlider.get();
    case Id::dryMute:
        return dryMuteButton.get();
    case Id::reverbLevel:
        return reverbLevelSlider.get();
    case Id::reverbMute:
        return reverbMuteButton.get();
    case Id::earlyReflectionsBoost:
        return erBoostSlider.get();
    case Id::earlyReflectionsMute:
        return erMuteButton.get();
    case Id::algorithm:
        return algorithmCombo.get();
    case Id::earlyReflectionsType:
        return earlyReflectionsCombo.get();
    case Id::reverbTime:
        return reverbTimeSlider.get();
    case Id::freeze:
        return freezeButton.get();
    case Id::roomSize:
        return roomSizeSlider.get();
    case Id::preDelay:
        return preDelaySlider.get();
    case Id::spread:
        return spreadSlider.get();
    case Id::dispersion:
        return dispersionSlider.get();
    case Id::swirl:
        return swirlSlider.get();
    case Id::bloom:
        return bloomSlider.get();
    case Id::modulationRate:
        return modulationRateSlider.get();
    case Id::modulationDepth:
        return modulationDepthSlider.get();
    default:
        break;
    }
    if (parameterIndex >= dryPanBase && parameterIndex < reverbPanBase)
        return dryPan.get();
    if (parameterIndex >= reverbPanBase && parameterIndex < erPanBase)
        return reverbPan.get();
    if (parameterIndex >= erPanBase && parameterIndex < numParameters)
        return erPan.get();
    auto inBlock = [&](int base, auto* editor, auto buttonOf) -> juce::Component*
    {
        for (int band = 0; band < numBands; ++band)
            if (parameterIndex == base + ReverbBandMap::layout(band).enableOffset)
                return &buttonOf(band);
        return editor;
    };
    if (parameterIndex >= decayBase && parameterIndex < outputEqualizerBase)
        return inBlock(decayBase, reverbTimeEditor.get(),
                       [this](int band) -> IconButton& { return getDecayBandButton(band); });
    int const base = getEqualizerBase();
    if (parameterIndex >= base && parameterIndex < base + EqualizerParameters::numParameters)
        return inBlock(base, equalizerEditor.get(),
                       [this](int band) -> IconButton& { return getEqualizerBandButton(band); });
    return nullptr;
}

// ---- refreshes --------------------------------------------------------------------------------------------

int VidozevozOzuduzozaUI::algorithmIndex() const
{
    return static_cast<int>(std::nearbyint(product->getParameterValue(Id::algorithm)));
}

float VidozevozOzuduzozaUI::value(int parameterIndex) const
{
    return product->getParameterValue(parameterIndex);
}

void VidozevozOzuduzozaUI::updateParameterControls()
{
    fullRefreshRequested = false;
    ++fullRefreshCount;
    auto* processor = getProcessor();
    std::array<std::pair<ProcessorParameterSlider*, int>, 12> const sliders{
        {{dryLevelSlider.get(), Id::dryLevel},
         {reverbLevelSlider.get(), Id::reverbLevel},
         {erBoostSlider.get(), Id::earlyReflectionsBoost},
         {reverbTimeSlider.get(), Id::reverbTime},
         {preDelaySlider.get(), Id::preDelay},
         {roomSizeSlider.get(), Id::roomSize},
         {spreadSlider.get(), Id::spread},
         {modulationRateSlider.get(), Id::modulationRate},
         {modulationDepthSlider.get(), Id::modulationDepth},
         {swirlSlider.get(), Id::swirl},
         {bloomSlider.get(), Id::bloom},
         {dispersionSlider.get(), Id::dispersion}}};
    for (auto const& [slider, index] : sliders)
        slider->attach(processor, index);

    algorithmCombo->setSelectedId(static_cast<int>(value(Id::algorithm) + 1.5f), juce::dontSendNotification);
    earlyReflectionsCombo->setSelectedId(static_cast<int>(value(Id::earlyReflectionsType) + 1.5f),
                                         juce::dontSendNotification);

    dryMuteButton->setToggleState(value(Id::dryMute) < 0.5f, juce::dontSendNotification);
    reverbMuteButton->setToggleState(value(Id::reverbMute) < 0.5f, juce::dontSendNotification);
    erMuteButton->setToggleState(value(Id::earlyReflectionsMute) < 0.5f, juce::dontSendNotification);

    int const base = getEqualizerBase();
    for (int band = 0; band < numBands; ++band)
        getEqualizerBandButton(band).setToggleState(
            value(base + ReverbBandMap::layout(band).enableOffset) >= 0.5f, juce::dontSendNotification);

    int const a = algorithmIndex();
    for (juce::Component* c : std::initializer_list<juce::Component*>{swirlSlider.get(), swirlLabel.get(),
                                                                      bloomSlider.get(), bloomLabel.get()})
        c->setVisible(a == 0);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{modulationDepthSlider.get(), modulationDepthLabel.get(),
                                                 modulationRateSlider.get(), modulationRateLabel.get()})
        c->setVisible(a == 1);
    for (int band = 0; band < numBands; ++band)
    {
        bool const shelf = band == 1 || band == 3;
        auto& button = getDecayBandButton(band);
        bool const available = shelf || a == 0;
        button.setEnabled(available);
        button.setToggleState(available &&
                                  value(decayBase + ReverbBandMap::layout(band).enableOffset) >= 0.5f,
                              juce::dontSendNotification);
    }
    freezeButton->setToggleState(value(Id::freeze) >= 0.5f, juce::dontSendNotification);

    for (int base : {dryPanBase, reverbPanBase, erPanBase})
        for (int offset : {PanningParameters::panXOffset, PanningParameters::divergenceXOffset})
            refreshPanner(base + offset);
    popupPanner->updateFromLinkedPanner();

    updateEqualizerBands();
    updateReverbTimeBands();

    lowerFrequency = 20.0f;
    upperFrequency = static_cast<float>(getCurrentSampleRate() * 0.5);
    eqFrequencyAxis->setValueRange({lowerFrequency, upperFrequency});
    rtFrequencyAxis->setValueRange({lowerFrequency, upperFrequency});
    reverbTimeEditor->setFrequencyRange({lowerFrequency, upperFrequency});
    equalizerEditor->setFrequencyRange({lowerFrequency, upperFrequency});
    updateReverbTimeHandles();

    refreshAutomationHighlighting();
}

void VidozevozOzuduzozaUI::refreshPanner(int parameterIndex)
{
    if (parameterIndex < dryPanBase || parameterIndex >= numParameters)
        return;
    int const group = (parameterIndex - dryPanBase) / PanningParameters::numParameters;
    int const groupBase = dryPanBase + group * PanningParameters::numParameters;
    int const first = groupBase + (parameterIndex - groupBase < PanningParameters::divergenceXOffset
                                       ? PanningParameters::panXOffset
                                       : PanningParameters::divergenceXOffset);
    SurroundPanComponent* panner = group == 0 ? dryPan.get() : group == 1 ? reverbPan.get() : erPan.get();
    float const x = value(first) * 0.01f;
    float const y = value(first + 1) * 0.01f;
    float const z = value(first + 2) * 0.01f;
    if (first == groupBase + PanningParameters::panXOffset)
        panner->setPanPosition(x, y, z, juce::dontSendNotification);
    else
        panner->setDivergence(x, y, z, juce::dontSendNotification);
}

void VidozevozOzuduzozaUI::updateParameterControl(int parameterIndex, float)
{
    guardedCall("Refreshing a control",
                [&]
                {
                    if (parameterIndex >= dryPanBase && parameterIndex < numParameters)
                    {
                        refreshPanner(parameterIndex);
                        popupPanner->updateFromLinkedPanner();
                    }
                    else
                    {
                        // Gathered: a preset load reports every parameter, the controls are refreshed once.
                        fullRefreshRequested = true;
                    }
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
                    AudioFormat input;
                    AudioFormat output;
                    getCurrentFormats(input, output);
                    levelMeter->setFormat(output);
                    for (auto* panner : {dryPan.get(), reverbPan.get(), erPan.get(), popupPanner.get()})
                        panner->setAudioFormat(output);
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
    for (int band = 0; band < numBands; ++band)
        if (control == &getEqualizerBandButton(band))
            return getEqualizerBase() + ReverbBandMap::layout(band).enableOffset;
    return ProcessorUI::getControlParameterIndex(control);
}

void VidozevozOzuduzozaUI::setAutomationHighlight(int parameterIndex, bool on, juce::Colour const& colour)
{
    juce::Colour const c = on ? colour : getLookAndFeel().findColour(juce::TextButton::textColourOnId);
    int const base = getEqualizerBase();
    for (int band = 0; band < numBands; ++band)
    {
        if (parameterIndex != base + ReverbBandMap::layout(band).enableOffset)
            continue;
        auto& button = getEqualizerBandButton(band);
        button.setColour(juce::TextButton::textColourOnId, c);
        button.setColour(juce::TextButton::textColourOffId, c);
    }
    ProcessorUI::setAutomationHighlight(parameterIndex, on, colour);
}

// ---- gestures and undo ------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::beginGestures(std::vector<int> const& ids)
{
    for (int id : ids)
        if (id >= 0 && id < numParameters)
            gestures[static_cast<std::size_t>(id)].begin(*product, id);
}

void VidozevozOzuduzozaUI::endGestures(std::vector<int> const& ids)
{
    for (int id : ids)
        if (id >= 0 && id < numParameters)
            gestures[static_cast<std::size_t>(id)].end();
}

void VidozevozOzuduzozaUI::writeParameter(int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || parameterIndex >= numParameters || !product->hasParameter(parameterIndex))
        return;
    auto& gesture = gestures[static_cast<std::size_t>(parameterIndex)];
    if (gesture.isOpen())
    {
        product->setParameterValue(parameterIndex, newValue, nullptr, true);
        return;
    }
    // A write outside any drag: skip it when it changes nothing the user could see, else bracket it alone.
    auto const description = product->getParameterDescription(parameterIndex);
    float const clamped = std::clamp(newValue, description.minValue, description.maxValue);
    float const resolution = 0.5f * std::pow(0.1f, static_cast<float>(description.decimals));
    if (std::abs(clamped - product->getParameterValue(parameterIndex)) < resolution)
        return;
    if (undoPendingForLink)
    {
        undoPendingForLink = false;
        storeUndoStep();
    }
    gesture.begin(*product, parameterIndex);
    product->setParameterValue(parameterIndex, newValue, nullptr, true);
    gesture.end();
}

void VidozevozOzuduzozaUI::storeUndoStep()
{
    wheelControl = nullptr;
    if (auto* manager = getSettingsManager())
        manager->storeUndoState();
}

void VidozevozOzuduzozaUI::storeUndoForWheelStep(void const* control)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return;
    auto const now = juce::Time::getMillisecondCounter();
    // An undo, a redo or another snapshot in between changes the list's length and starts a new gesture.
    bool const continues = control == wheelControl && manager->getNumOfUndoSteps() == wheelUndoSteps &&
                           now - lastWheelStepMs < wheelPauseMs;
    lastWheelStepMs = now;
    if (continues)
        return;
    storeUndoStep();
    wheelControl = control;
    wheelUndoSteps = manager->getNumOfUndoSteps();
}

// ---- plain controls ---------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::buttonClicked(juce::Button* button)
{
    guardedCall("Button click",
                [&]
                {
                    storeUndoStep();
                    int const base = getEqualizerBase();
                    auto writeOpposite = [&](int index, bool on)
                    { product->setParameterValueAndNotifyAsGesture(index, on ? 0.0f : 1.0f); };

                    if (button == dryMuteButton.get())
                        writeOpposite(Id::dryMute, button->getToggleState());
                    else if (button == reverbMuteButton.get())
                        writeOpposite(Id::reverbMute, button->getToggleState());
                    else if (button == erMuteButton.get())
                        writeOpposite(Id::earlyReflectionsMute, button->getToggleState());
                    else if (button == ignoreLevelsButton.get())
                        setProperty<bool>(ignoreLevelsPropertyId, !button->getToggleState(), true);
                    else if (button == lockLevelsButton.get())
                        setProperty<bool>(lockLevelsPropertyId, !button->getToggleState(), true);
                    else if (button == lockDryRevPanButton.get())
                        setProperty<bool>(lockDryRevPanPropertyId, !button->getToggleState(), true);
                    else if (button == lockRevErPanButton.get())
                        setProperty<bool>(lockRevErPanPropertyId, !button->getToggleState(), true);
                    else if (button == inputEqButton.get() || button == outputEqButton.get())
                    {
                        bool const output = button == outputEqButton.get();
                        outputEqButton->setToggleState(output, juce::dontSendNotification);
                        inputEqButton->setToggleState(!output, juce::dontSendNotification);
                        updateParameterControls();
                    }
                    else if (button == freezeButton.get())
                        writeOpposite(Id::freeze, button->getToggleState());
                    else
                    {
                        for (int band = 0; band < numBands; ++band)
                        {
                            int const offset = ReverbBandMap::layout(band).enableOffset;
                            if (button == &getEqualizerBandButton(band))
                                writeOpposite(base + offset, button->getToggleState());
                            else if (button == &getDecayBandButton(band))
                                writeOpposite(decayBase + offset, button->getToggleState());
                        }
                    }
                });
}

void VidozevozOzuduzozaUI::comboBoxChanged(juce::ComboBox* combo)
{
    guardedCall("Choice",
                [&]
                {
                    storeUndoStep();
                    int const id = combo->getSelectedId();
                    if (id <= 0)
                        return;
                    if (combo == earlyReflectionsCombo.get())
                        product->setParameterValueAndNotifyAsGesture(Id::earlyReflectionsType,
                                                                     static_cast<float>(id - 1));
                    else if (combo == algorithmCombo.get())
                    {
                        product->setParameterValueAndNotifyAsGesture(Id::algorithm,
                                                                     static_cast<float>(id - 1));
                        updateParameterControls();
                    }
                });
}

void VidozevozOzuduzozaUI::sliderDragStarted(juce::Slider* slider)
{
    guardedCall("Slider drag",
                [&]
                {
                    if (slider == dryLevelSlider.get() || slider == reverbLevelSlider.get())
                        takeLevelOffset();
                    // The framework reports every wheel step on a knob as a drag of its own; a real drag
                    // holds a mouse button.
                    if (slider->isMouseButtonDown(true))
                        storeUndoStep();
                    else
                        storeUndoForWheelStep(slider);
                });
}

void VidozevozOzuduzozaUI::sliderValueChanged(juce::Slider* slider)
{
    guardedCall("Level lock",
                [&]
                {
                    if (!lockLevelsButton->getToggleState())
                        return;
                    if (slider == reverbLevelSlider.get())
                        dryLevelSlider->setValue(reverbLevelSlider->getValue() + levelOffset,
                                                 juce::sendNotificationAsync);
                    else if (slider == dryLevelSlider.get())
                        reverbLevelSlider->setValue(dryLevelSlider->getValue() - levelOffset,
                                                    juce::sendNotificationAsync);
                });
}

// ---- switches and locks -----------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::takeLevelOffset()
{
    levelOffset = static_cast<float>(dryLevelSlider->getValue() - reverbLevelSlider->getValue());
}

void VidozevozOzuduzozaUI::takeDryRevOffsets()
{
    for (int i = 0; i < 3; ++i)
    {
        dryRevPan[static_cast<std::size_t>(i)] = (value(reverbPanBase + i) - value(dryPanBase + i)) * 0.01f;
        dryRevDivergence[static_cast<std::size_t>(i)] =
            (value(reverbPanBase + PanningParameters::divergenceXOffset + i) -
             value(dryPanBase + PanningParameters::divergenceXOffset + i)) *
            0.01f;
    }
}

void VidozevozOzuduzozaUI::takeRevErOffsets()
{
    for (int i = 0; i < 3; ++i)
    {
        revErPan[static_cast<std::size_t>(i)] = (value(erPanBase + i) - value(reverbPanBase + i)) * 0.01f;
        revErDivergence[static_cast<std::size_t>(i)] =
            (value(erPanBase + PanningParameters::divergenceXOffset + i) -
             value(reverbPanBase + PanningParameters::divergenceXOffset + i)) *
            0.01f;
    }
}

void VidozevozOzuduzozaUI::onPropertyChanged(int id, Variant const& newValue)
{
    ProcessorUI::onPropertyChanged(id, newValue);
    guardedCall(
        "Switch change",
        [&]
        {
            switch (id)
            {
            case ignoreLevelsPropertyId:
                ignoreLevelsButton->setToggleState(getProperty<bool>(id, false), juce::dontSendNotification);
                updateIgnoreList();
                break;
            case lockLevelsPropertyId:
                lockLevelsButton->setToggleState(getProperty<bool>(id, false), juce::dontSendNotification);
                takeLevelOffset();
                break;
            case lockDryRevPanPropertyId:
                lockDryRevPanButton->setToggleState(getProperty<bool>(id, false), juce::dontSendNotification);
                takeDryRevOffsets();
                break;
            case lockRevErPanPropertyId:
                lockRevErPanButton->setToggleState(getProperty<bool>(id, false), juce::dontSendNotification);
                takeRevErOffsets();
                break;
            default:
                break;
            }
        });
}

void VidozevozOzuduzozaUI::updateIgnoreList()
{
    ignoreList.clear();
    if (ignoreLevelsButton->getToggleState())
    {
        // What the user sets for the place the plug-in is used in: the dry and reverb levels, the dry mute
        // (a plug-in on a send runs with the dry signal off) and the panning. The reverb and
        // early-reflection mutes and the early-reflection boost shape the sound of the preset itself, so a
        // preset still sets them.
        ignoreList.insert({Id::dryLevel, Id::reverbLevel, Id::dryMute});
        for (int id = dryPanBase; id < erPanBase + PanningParameters::numParameters; ++id)
            ignoreList.insert(id);
    }
    if (auto* manager = getSettingsManager())
        manager->setPresetParametersToIgnore(ignoreList);
}

// ---- panners ----------------------------------------------------------------------------------------------

int VidozevozOzuduzozaUI::panBaseOf(SurroundPanComponent const* panner) const
{
    if (panner == nullptr)
        return -1;
    if (panner == dryPan.get())
        return dryPanBase;
    if (panner == reverbPan.get())
        return reverbPanBase;
    if (panner == erPan.get())
        return erPanBase;
    return -1;
}

void VidozevozOzuduzozaUI::chainPanners(bool divergence, float x, float y, float z)
{
    auto* linked = popupPanner->getLinkedPanner();
    bool const control = juce::ModifierKeys::currentModifiers.isCtrlDown();
    auto const& d = divergence ? dryRevDivergence : dryRevPan;
    auto const& r = divergence ? revErDivergence : revErPan;
    auto move = [divergence](SurroundPanComponent& panner, float px, float py, float pz)
    {
        if (divergence)
            panner.setDivergence(px, py, pz, juce::sendNotification);
        else
            panner.setPanPosition(px, py, pz, juce::sendNotification);
    };
    // Chained positions come from p and the offsets, never from a clamped neighbour.
    bool const dryRev = lockDryRevPanButton->getToggleState();
    bool const revEr = lockRevErPanButton->getToggleState();
    juce::Component::SafePointer<VidozevozOzuduzozaUI> self(this);
    if (linked == dryPan.get())
    {
        if (control)
        {
            move(*reverbPan, x, y, z);
            if (self != nullptr)
                move(*erPan, x, y, z);
        }
        else if (dryRev)
        {
            move(*reverbPan, x + d[0], y + d[1], z + d[2]);
            if (revEr && self != nullptr)
                move(*erPan, x + d[0] + r[0], y + d[1] + r[1], z + d[2] + r[2]);
        }
    }
    else if (linked == reverbPan.get())
    {
        if (control)
        {
            move(*dryPan, x, y, z);
            if (self != nullptr)
                move(*erPan, x, y, z);
        }
        else
        {
            if (dryRev)
                move(*dryPan, x - d[0], y - d[1], z - d[2]);
            if (revEr && self != nullptr)
                move(*erPan, x + r[0], y + r[1], z + r[2]);
        }
    }
    else if (linked == erPan.get())
    {
        if (control)
        {
            move(*dryPan, x, y, z);
            if (self != nullptr)
                move(*reverbPan, x, y, z);
        }
        else if (revEr)
        {
            move(*reverbPan, x - r[0], y - r[1], z - r[2]);
            if (dryRev && self != nullptr)
                move(*dryPan, x - r[0] - d[0], y - r[1] - d[1], z - r[2] - d[2]);
        }
    }
}

void VidozevozOzuduzozaUI::panChanged(SurroundPanComponent* panner, float x, float y, float z)
{
    guardedCall("Pan change",
                [&]
                {
                    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
                    {
                        dryRevPan = {};
                        dryRevDivergence = {};
                        revErPan = {};
                        revErDivergence = {};
                    }
                    SurroundPanComponent* concerned = panner;
                    if (panner == popupPanner.get())
                    {
                        concerned = popupPanner->getLinkedPanner();
                        chainPanners(false, x, y, z);
                    }
                    int const base = panBaseOf(concerned);
                    if (base < 0)
                        return;
                    writeParameter(base, x * 100.0f);
                    writeParameter(base + 1, y * 100.0f);
                    writeParameter(base + 2, z * 100.0f);
                });
}

void VidozevozOzuduzozaUI::divergenceChanged(SurroundPanComponent* panner, float x, float y, float z)
{
    guardedCall("Divergence change",
                [&]
                {
                    SurroundPanComponent* concerned = panner;
                    if (panner == popupPanner.get())
                    {
                        concerned = popupPanner->getLinkedPanner();
                        chainPanners(true, x, y, z);
                    }
                    int const base = panBaseOf(concerned);
                    if (base < 0)
                        return;
                    writeParameter(base + 3, x * 100.0f);
                    writeParameter(base + 4, y * 100.0f);
                    writeParameter(base + 5, z * 100.0f);
                });
}

void VidozevozOzuduzozaUI::panChangeStarted(SurroundPanComponent* panner)
{
    guardedCall("Pan gesture",
                [&]
                {
                    if (panner != popupPanner.get())
                        return;
                    // A reset brackets pan and divergence together: one action, one snapshot.
                    if (!popupPanGestureOpen && !popupDivergenceGestureOpen)
                        storeUndoStep();
                    popupPanGestureOpen = true;
                    beginGestures({panIds.begin(), panIds.end()});
                    beginGestures({divergenceIds.begin(), divergenceIds.end()});
                });
}

void VidozevozOzuduzozaUI::panChangeEnded(SurroundPanComponent* panner)
{
    guardedCall("Pan gesture",
                [&]
                {
                    if (panner != popupPanner.get() || !popupPanGestureOpen)
                        return;
                    popupPanGestureOpen = false;
                    endGestures({panIds.begin(), panIds.end()});
                    if (!popupDivergenceGestureOpen)
                        endGestures({divergenceIds.begin(), divergenceIds.end()});
                });
}

void VidozevozOzuduzozaUI::divergenceChangeStarted(SurroundPanComponent* panner)
{
    guardedCall("Divergence gesture",
                [&]
                {
                    if (panner != popupPanner.get())
                        return;
                    if (!popupPanGestureOpen && !popupDivergenceGestureOpen)
                        storeUndoStep();
                    popupDivergenceGestureOpen = true;
                    beginGestures({divergenceIds.begin(), divergenceIds.end()});
                });
}

void VidozevozOzuduzozaUI::divergenceChangeEnded(SurroundPanComponent* panner)
{
    guardedCall("Divergence gesture",
                [&]
                {
                    if (panner != popupPanner.get() || !popupDivergenceGestureOpen)
                        return;
                    popupDivergenceGestureOpen = false;
                    if (!popupPanGestureOpen)
                        endGestures({divergenceIds.begin(), divergenceIds.end()});
                });
}

void VidozevozOzuduzozaUI::panComponentClicked(SurroundPanComponent* panner)
{
    guardedCall("Panner click",
                [&]
                {
                    if (panner == popupPanner.get() || panBaseOf(panner) < 0)
                        return;
                    if (popupPanner->isVisible() && popupPanner->getLinkedPanner() == panner)
                    {
                        setPopupPannerVisible(false);
                        return;
                    }
                    // Linking may move the locked panners: that is this click's one undo step.
                    undoPendingForLink = true;
                    juce::Component::SafePointer<VidozevozOzuduzozaUI> self(this);
                    popupPanner->linkTo(panner, panner->getName());
                    if (self == nullptr)
                        return;
                    undoPendingForLink = false;
                    setPopupPannerVisible(true);
                });
}

void VidozevozOzuduzozaUI::panComponentClosed(SurroundPanComponent* panner)
{
    guardedCall("Panner close",
                [&]
                {
                    if (panner == popupPanner.get())
                        setPopupPannerVisible(false);
                });
}

void VidozevozOzuduzozaUI::setPopupPannerVisible(bool visible)
{
    popupPanner->setVisible(visible);
    auto* linked = popupPanner->getLinkedPanner();
    for (auto* panner : {dryPan.get(), reverbPan.get(), erPan.get()})
        panner->setSelected(visible && panner == linked);
    std::vector<juce::Component*> covered{
        gainAxis.get(),        timeAxis.get(),        rtFrequencyAxis.get(),       reverbTimeEditor.get(),
        eqFrequencyAxis.get(), equalizerEditor.get(), reverbTimeEditorLabel.get(), outputEqButton.get(),
        inputEqButton.get()};
    for (int band = 0; band < numBands; ++band)
    {
        covered.push_back(&getEqualizerBandButton(band));
        covered.push_back(&getDecayBandButton(band));
    }
    for (auto* c : covered)
        c->setVisible(!visible);
}

// ---- band mapping -----------------------------------------------------------------------------------------

void VidozevozOzuduzozaUI::updateEqualizerBands()
{
    int const base = getEqualizerBase();
    juce::ScopedValueSetter<bool> const refreshing(updatingBands, true);
    for (int band = 0; band < numBands; ++band)
    {
        auto const& layout = ReverbBandMap::layout(band);
        BandDefinition definition = ReverbBandMap::bandTemplate();
        definition.type = value(base + layout.enableOffset) > 0.5f ? layout.typeWhenOn : offType;
        for (auto const& [offset, field] : layout.slots)
            if (offset != 0)
                definition.*field = value(base + offset);
        definition.colour = juce::Colour::fromHSV(layout.hue, 1.0f, 1.0f, 1.0f);
        equalizerEditor->setBand(band, definition, true);
    }
    equalizerEditor->repaint();
}

void VidozevozOzuduzozaUI::updateReverbTimeBands()
{
    bool const vized = algorithmIndex() == 0;
    juce::ScopedValueSetter<bool> const refreshing(updatingBands, true);
    for (int band = 0; band < numBands; ++band)
    {
        auto const& layout = ReverbBandMap::layout(band);
        bool const shelf = band == 1 || band == 3;
        BandDefinition definition = ReverbBandMap::bandTemplate();
        bool const on = (shelf || vized) && value(decayBase + layout.enableOffset) > 0.5f;
        definition.type = on ? layout.typeWhenOn : offType;
        for (auto const& [offset, field] : layout.slots)
        {
            if (offset == 0)
                continue;
            float const p = value(decayBase + offset);
            if (ReverbBandMap::isGainField(field))
                definition.gain = timePercentToDecibel(p);
            else if (ReverbBandMap::isSlopeField(field))
                definition.slope = shelf && !vized ? fixedShelfSlope : slopePercentToDecibel(p);
            else
                definition.*field = p;
        }
        if (shelf)
            definition.slopeFixed = !vized;
        definition.colour = juce::Colour::fromHSV(layout.hue, 1.0f, 1.0f, 1.0f);
        reverbTimeEditor->setBand(band, definition, true);
    }
    reverbTimeEditor->repaint();
}

void VidozevozOzuduzozaUI::updateReverbTimeHandles()
{
    float const l = lowerFrequency;
    float const u = upperFrequency;
    std::vector<float> vertical;
    if (u > 20.0f)
    {
        float step = 10.0f;
        float f = 20.0f;
        do
        {
            vertical.push_back(std::log10(f / l) / std::log10(u / l));
            if (f >= 10.0f * step)
                step *= 10.0f;
            f += step;
        } while (f < u);
    }
    std::vector<float> horizontal;
    for (int p = 50; p < 200; p += 10)
        horizontal.push_back(std::log(static_cast<float>(p) / 50.0f) / std::log(4.0f));
    reverbTimeEditor->setGridPositions(horizontal, vertical);
    reverbTimeEditor->repaint();
}

EqualizerCurveEditor* VidozevozOzuduzozaUI::bandEditorBase(EqualizerCurveEditor* editor, int& base) const
{
    if (editor != nullptr && editor == equalizerEditor.get())
    {
        base = getEqualizerBase();
        return editor;
    }
    if (editor != nullptr && editor == static_cast<EqualizerCurveEditor*>(reverbTimeEditor.get()))
    {
        base = decayBase;
        return editor;
    }
    return nullptr;
}

void VidozevozOzuduzozaUI::writeBand(bool decay, int base, int band, BandDefinition& definition)
{
    for (auto const& [offset, field] : ReverbBandMap::layout(band).slots)
    {
        if (offset == 0)
            continue;
        int const index = base + offset;
        float minimum = 0.0f;
        float maximum = 0.0f;
        product->getParameterRange(index, minimum, maximum);
        float p = 0.0f;
        if (decay && ReverbBandMap::isGainField(field))
        {
            p = std::clamp(decibelToTimePercent(definition.gain), minimum, maximum);
            definition.gain = timePercentToDecibel(p);
        }
        else if (decay && ReverbBandMap::isSlopeField(field))
        {
            // A fixed slope belongs to the algorithm, not to the parameter: it is only drawn.
            if (definition.slopeFixed)
                continue;
            p = std::clamp(decibelToSlopePercent(definition.slope), minimum, maximum);
            definition.slope = slopePercentToDecibel(p);
        }
        else
        {
            p = std::clamp(definition.*field, minimum, maximum);
            definition.*field = p;
        }
        // A refresh hands the parameters' own values over: nothing to write back.
        if (!updatingBands)
            writeParameter(index, p);
    }
}

void VidozevozOzuduzozaUI::bandDefinitionChanged(EqualizerCurveEditor* editor, int band,
                                                 BandDefinition& definition)
{
    guardedCall("Band change",
                [&]
                {
                    int base = 0;
                    if (bandEditorBase(editor, base) == nullptr || band < 0 || band >= numBands)
                        return;
                    writeBand(base == decayBase, base, band, definition);
                });
}

void VidozevozOzuduzozaUI::resetBand(EqualizerCurveEditor* editor, int band)
{
    guardedCall("Band reset",
                [&]
                {
                    int base = 0;
                    if (bandEditorBase(editor, base) == nullptr || band < 0 || band >= numBands)
                        return;
                    storeUndoStep();
                    for (int index : getBandValueSlots(base, band))
                        product->resetParameterValue(index);
                    if (base == decayBase)
                        updateReverbTimeBands();
                    else
                        updateEqualizerBands();
                });
}

void VidozevozOzuduzozaUI::handleDragStarted(CurveEditor* editor, int, CurveEditor::Handle&)
{
    guardedCall("Handle drag",
                [&]
                {
                    storeUndoStep();
                    auto* bandEditor = dynamic_cast<EqualizerCurveEditor*>(editor);
                    int base = 0;
                    if (bandEditorBase(bandEditor, base) == nullptr)
                        return;
                    beginGestures(getBandValueSlots(base, bandEditor->getActiveBand()));
                });
}

void VidozevozOzuduzozaUI::handleDragEnded(CurveEditor* editor, int, CurveEditor::Handle&)
{
    guardedCall("Handle drag",
                [&]
                {
                    auto* bandEditor = dynamic_cast<EqualizerCurveEditor*>(editor);
                    int base = 0;
                    if (bandEditorBase(bandEditor, base) == nullptr)
                        return;
                    endGestures(getBandValueSlots(base, bandEditor->getActiveBand()));
                });
}

void VidozevozOzuduzozaUI::bandGestureChange(bool starting, EqualizerCurveEditor* editor, int band)
{
    guardedCall("Band gesture",
                [&]
                {
                    int base = 0;
                    if (bandEditorBase(editor, base) == nullptr)
                        return;
                    if (starting)
                    {
                        // The editor brackets each wheel step of the active band this way.
                        storeUndoForWheelStep(editor);
                        beginGestures(getBandValueSlots(base, band));
                    }
                    else
                    {
                        endGestures(getBandValueSlots(base, band));
                    }
                });
}

// ---- decay editor cursor text -----------------------------------------------------------------------------

void VidozevozOzuduzozaUI::ReverbTimeEditor::updateCursorText()
{
    int const band = getActiveBand();
    if (band < 0)
    {
        setCursorInfo({});
        return;
    }
    auto const definition = getBand(band);
    int const focused = getFocusedHandle();
    if (focused == band)
    {
        if (definition.type >= offType)
            setCursorInfo({});
        else if (definition.type == 3 || definition.type == 6)
            setCursorInfo(getFrequencyInfo(definition.frequency));
        else
            setCursorInfo(getFrequencyInfo(definition.frequency) +
                          juce::String::formatted(", %.1f%%", double(decibelToTimePercent(definition.gain))));
    }
    else if (focused == leftBandwidthHandle || focused == rightBandwidthHandle)
    {
        setCursorInfo(juce::String::formatted(juce::translate("%.2f oct."), double(definition.bandwidth)));
    }
    else if (focused == leftSlopeHandle || focused == rightSlopeHandle)
    {
        setCursorInfo(juce::String::formatted(juce::translate("%.1f %%/oct."),
                                              double(decibelToSlopePercent(definition.slope))));
    }
}

} // namespace duvo::audio
