#pragma once

#include "core/Range.h"
#include "core/Signal.h"
#include "ui/components/CurveEditor.h"

#include <functional>
#include <vector>

namespace duvo
{

// A parametric equaliser display on top of CurveEditor: x is frequency on a logarithmic scale, y gain in dB.
// Bands are keyed by an id chosen by the owner (below 0x1FFF); each gets a handle, the active band also side
// handles for its bandwidth and slope. Drags, wheel steps and double-clicks become listener calls; the
// editor never changes the audio, its owner writes the parameters and sends the corrected band back with
// setBand.
//
// The response curves come from the same Butterworth magnitude evaluators the engine's equalisers use. Each
// band's response is sampled once per pixel column and kept until that band, the frequency range or the
// width changes: a band edit re-evaluates one band, a paint evaluates nothing.
//
// Message thread only.
class EqualizerCurveEditor : public CurveEditor
{
public:
    struct BandDefinition
    {
        // 0 low shelf, 1 peak, 2 high shelf, 3 high pass, 4 band stop, 5 band pass, 6 low pass, 7 tilt,
        // 8 or more off.
        int type = 1;
        float frequency = 0.0f; // Hz
        float gain = 0.0f;      // dB
        float bandwidth = 1.0f; // octaves
        float slope = 12.0f;    // dB per octave; the filter order is slope / 6
        float resonance = 0.0f; // dB
        // 0 all channels, 1 mid, 2 side, 3 left, 4 right.
        int channelMode = 0;
        bool slopeFixed = false;
        juce::Colour colour{juce::Colours::black};
        bool solo = false;
        bool bypass = false;

        bool operator==(BandDefinition const&) const = default;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A band changed by drag or wheel (the listener may correct band, which the editor then stores), or
        // by setBand with notification (a copy).
        virtual void bandDefinitionChanged(EqualizerCurveEditor*, int id, BandDefinition& band) {}
        // A band handle was double-clicked.
        virtual void resetBand(EqualizerCurveEditor*, int id) {}
        virtual void activeBandChanged(EqualizerCurveEditor*, int id) {}
        // The background was double-clicked at this frequency (Hz) and gain (dB).
        virtual void newBandRequest(EqualizerCurveEditor*, float frequency, float gain) {}
        // Solo or bypass of the active band requested while the mouse is held; the request ends at release.
        virtual void bandModeChanged(EqualizerCurveEditor*, bool solo, bool bypass) {}
        // Brackets the changes of one wheel step: true before, false after.
        virtual void bandGestureChange(bool starting, EqualizerCurveEditor*, int id) {}
    };

    enum ResponseCurveSource
    {
        leftView = 0,
        rightView = 1,
        sideView = 2,
        midView = 3,
    };

    static constexpr int offType = 8;
    static constexpr int maxBandId = 0x1FFF;
    static constexpr int leftBandwidthHandle = 0x2000;
    static constexpr int rightBandwidthHandle = 0x2001;
    static constexpr int leftSlopeHandle = 0x2002;
    static constexpr int rightSlopeHandle = 0x2003;
    static constexpr int activeBandCurve = 0x1000;
    static constexpr int firstSumCurve = 0x1001;

    EqualizerCurveEditor();
    ~EqualizerCurveEditor() override;

    // Stores the band unless it equals the stored one (or, for an absent id, the default band); tells the
    // listeners when notify is set.
    void setBand(int id, BandDefinition const& band, bool notify);
    // A copy, or the default band when absent.
    BandDefinition getBand(int id) const;
    int getActiveBand() const { return activeBand; }

    void setGainRange(types::Range<float> const& range);
    void setFrequencyRange(types::Range<float> const& range);
    types::Range<float> const& getGainRange() const { return gainRange; }
    types::Range<float> const& getFrequencyRange() const { return frequencyRange; }

    // Null is ignored; a listener that is also a CurveEditor::Listener is registered there too.
    void addListener(Listener* l);

    void updateGrid();
    void updateHandles();
    // Rebuilds the active band's curve and the four sum curves.
    void updateCurves();

    // Normalised x of a frequency and back, normalised y of a gain and back.
    float xpos(float frequency) const;
    float freq(float x) const;
    float ypos(float gain) const;
    float gain(float y) const;

    // "1000.0 Hz (B5)": the frequency with its nearest note, when at or above A0.
    juce::String getFrequencyInfo(float f) const;

    // The magnitude (linear, one sample per frequency) the band applies, or its solo shape when soloed.
    static audio::Signal32 evaluateBand(BandDefinition const& band, std::vector<float> const& frequencies);

    // A band's response at the given frequencies (linear, one sample per frequency).
    using BandResponse = std::function<audio::Signal32(BandDefinition const&, std::vector<float> const&)>;
    // Replaces evaluateBand for an owner whose audio realises some bands differently (an empty function
    // returns to evaluateBand); every band is evaluated again at once.
    void setBandResponse(BandResponse response);

    // Fills responses with every band's magnitude at the frequencies and raises the views its channel mode
    // reaches. Bands already sampled at these frequencies come from the cache.
    void getBandResponses(std::vector<float> const& frequencies, juce::HashMap<int, audio::Signal32>& responses,
                          std::vector<bool>& viewFlags);
    // The combined response of the bands that reach one view (empty without bands).
    audio::Signal32 getChannelModeResponse(ResponseCurveSource view, juce::HashMap<int, audio::Signal32> const& responses) const;
    void updateSumCurve(ResponseCurveSource view, juce::HashMap<int, audio::Signal32> const& responses);

    // The frequency of every pixel column the curves are sampled at.
    std::vector<float> const& getCurveFrequencies() const { return curveFrequencies; }
    // Number of band responses evaluated since construction (the cache's misses).
    int getNumberOfBandEvaluations() const { return numberOfBandEvaluations; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
    void modifierKeysChanged(juce::ModifierKeys const& mods) override;
    void colourChanged() override;

    void handlePositionChanged(int id, Handle& h) override;
    void handleFocusChanged(int id) override;
    void handleDoubleClick(int id, Handle& h) override;
    void backGroundDoubleClick(juce::Point<float> const& p) override;

    // Sets the text shown next to the pressed handle.
    virtual void updateCursorText();

    // Handles of gainless bands are large triangles at the top (else squares at mid height), and slope
    // handles triangles (else T shapes).
    bool largeGainlessHandles = true;

protected:
    juce::Array<Listener*> listeners;
    int activeBand = -1;
    types::Range<float> gainRange{-10.0f, 10.0f};
    types::Range<float> frequencyRange{20.0f, 20000.0f};
    float sideHandleOffset = 9.0f / 320.0f;
    float yGridStep = 1.0f / 12.0f;
    float tuningReference = 440.0f;
    BandDefinition mouseDownBand;
    juce::HashMap<int, BandDefinition> bands;

private:
    struct CachedResponse
    {
        BandDefinition band;
        audio::Signal32 response;
    };

    // Makes the band active and tells the listeners.
    void makeActive(int id);
    void updateCurveFrequencies();
    bool hasSoloBand() const;

    // Frequencies of the pixel columns, and the responses sampled at them, kept per band.
    std::vector<float> curveFrequencies;
    types::Range<float> sampledFrequencyRange;
    juce::HashMap<int, CachedResponse> responseCache;
    BandResponse bandResponse;
    int numberOfBandEvaluations = 0;
};

} // namespace duvo
