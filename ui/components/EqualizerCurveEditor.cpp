/*
 * Turns equalizer band definitions into a CurveEditor picture and turns edits of that picture back
 * into band changes for the listeners. Frequency maps to x on a logarithmic scale and gain to y
 * linearly; each band gets a handle, and the active band also gets bandwidth and slope handles.
 * Each band's magnitude response is sampled once per pixel column and cached per band id until a
 * response field, the width or the frequency range changes. The responses are combined into one
 * sum curve per channel view, and the active band's own curve is drawn on top. setBand is the
 * usual entry point: it stores the band, may make it active, then rebuilds handles, curves and
 * cursor text in that order.
 */
#include "ui/components/EqualizerCurveEditor.h"

#include "core/Butterworth.h"
#include "core/VectorOps.h"
#include "ui/BaseTheme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duvo
{

using audio::Signal32;

namespace
{

constexpr float bandHandleSize = 12.0f;
constexpr float largeGainlessHandleSize = 24.0f;
// Side handles keep this pixel distance from their frequency; resized converts it to a normalised
// offset.
constexpr float sideHandlePixels = 9.0f;
// Magnitudes below this (-200 dB) are drawn at it: a null of a band stop stays a finite point.
constexpr float smallestDrawnMagnitude = 1.0e-10f;

// Types outside [0, offType) count as off: they get no handle, and setBand never makes them
// active.
bool isOff(int type)
{
    return type >= EqualizerCurveEditor::offType || type < 0;
}

// Shelf, peak and tilt types (0, 1, 2, 7 in evaluateBand) place their handle at the band's gain;
// every other type has a fixed height.
bool hasGainHandle(int type)
{
    return type == 0 || type == 1 || type == 2 || type == 7;
}

// The types evaluated with a bandwidth (1, 4, 5) get bandwidth handles on both sides, with slope
// handles beyond them.
bool isBandShaped(int type)
{
    return type == 1 || type == 4 || type == 5;
}

bool isBandwidthHandle(int id)
{
    return id == EqualizerCurveEditor::leftBandwidthHandle || id == EqualizerCurveEditor::rightBandwidthHandle;
}

bool isSlopeHandle(int id)
{
    return id == EqualizerCurveEditor::leftSlopeHandle || id == EqualizerCurveEditor::rightSlopeHandle;
}

// Left-side handles sit below their frequency and widen the band when dragged leftwards.
bool isLeftSideHandle(int id)
{
    return id == EqualizerCurveEditor::leftBandwidthHandle || id == EqualizerCurveEditor::leftSlopeHandle;
}

// The fields that shape a band's magnitude; colour, channel mode and bypass only change how it is shown.
bool sameResponse(EqualizerCurveEditor::BandDefinition const& a, EqualizerCurveEditor::BandDefinition const& b)
{
    // Solo is compared because it switches evaluateBand to a different evaluator. The comparisons
    // are exact, so any float change forces a new evaluation.
    return a.type == b.type && a.frequency == b.frequency && a.gain == b.gain && a.bandwidth == b.bandwidth &&
           a.slope == b.slope && a.resonance == b.resonance && a.solo == b.solo;
}

float magnitudeToDecibels(float magnitude)
{
    // log10 of zero would be minus infinity; with the clamp every drawn point stays finite.
    return 20.0f * std::log10(std::max(magnitude, smallestDrawnMagnitude));
}

// The letter shown on a band's handle; mode 0 and unknown modes show no label.
juce::String channelModeLabel(int mode)
{
    switch (mode)
    {
    case 1:
        return "M";
    case 2:
        return "S";
    case 3:
        return "L";
    case 4:
        return "R";
    default:
        return {};
    }
}

} // namespace

// Lays out the grid for the default ranges, before any band exists.
EqualizerCurveEditor::EqualizerCurveEditor()
{
    updateGrid();
}

EqualizerCurveEditor::~EqualizerCurveEditor()
{
    bands.clear();
    listeners.clear();
}

// Logarithmic mapping: with a range of 20..20000 Hz, 632.5 Hz gives log10(31.6)/3 = 0.5.
// Frequencies outside the range give x outside 0..1, which the base class draws clamped.
float EqualizerCurveEditor::xpos(float frequency) const
{
    return std::log10(frequency / frequencyRange.start) / std::log10(frequencyRange.end / frequencyRange.start);
}

// Inverse of xpos: x 0.5 over 20..20000 Hz gives 20 * 10^1.5 = 632.5 Hz.
float EqualizerCurveEditor::freq(float x) const
{
    return frequencyRange.start * std::pow(10.0f, x * std::log10(frequencyRange.end / frequencyRange.start));
}

// Linear mapping: with a range of -24..24 dB, 12 dB gives 0.75.
float EqualizerCurveEditor::ypos(float g) const
{
    return (g - gainRange.start) / (gainRange.end - gainRange.start);
}

float EqualizerCurveEditor::gain(float y) const
{
    return gainRange.start + y * (gainRange.end - gainRange.start);
}

void EqualizerCurveEditor::setBand(int id, BandDefinition const& band, bool notify)
{
    // An absent id reads as a default band, so storing a default band under a new id changes
    // nothing.
    BandDefinition const stored = getBand(id);
    // An unchanged band returns before anything else: no listener call and no rebuild.
    if (stored == band)
        return;
    bands.set(id, band);
    if (notify)
    {
        // Reverse order, so the listener added most recently hears first.
        for (int i = listeners.size(); --i >= 0;)
        {
            // Each listener gets its own copy through the non-const reference, so its edits reach
            // neither the stored band nor the next listener.
            BandDefinition copy = band;
            listeners.getUnchecked(i)->bandDefinitionChanged(this, id, copy);
        }
    }
    // The first band that is not off becomes active automatically when no band is active yet.
    if (activeBand == -1 && !isOff(band.type))
        makeActive(id);
    updateHandles();
    updateCurves();
    updateCursorText();
}

void EqualizerCurveEditor::makeActive(int id)
{
    // activeBand is set before notifying, so listeners that read it see the new id; callers decide
    // whether the id has really changed.
    activeBand = id;
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->activeBandChanged(this, id);
}

EqualizerCurveEditor::BandDefinition EqualizerCurveEditor::getBand(int id) const
{
    return bands.contains(id) ? bands[id] : BandDefinition{};
}

void EqualizerCurveEditor::setGainRange(types::Range<float> const& range)
{
    // No explicit repaint is needed, because updateCurves always ends with one.
    gainRange = range;
    updateGrid();
    updateHandles();
    updateCurves();
}

void EqualizerCurveEditor::setFrequencyRange(types::Range<float> const& range)
{
    frequencyRange = range;
    updateGrid();
    updateHandles();
    updateCurves();
    repaint();
}

void EqualizerCurveEditor::addListener(Listener* l)
{
    if (l == nullptr)
        return;
    // The listener joins this editor's own list. When it also implements the base listener, it is
    // registered there too, so it hears handle and background events as well.
    listeners.addIfNotAlreadyThere(l);
    if (auto* curveListener = dynamic_cast<CurveEditor::Listener*>(l))
        CurveEditor::addListener(curveListener);
}

void EqualizerCurveEditor::updateGrid()
{
    std::vector<float> xLines;
    float const fmin = frequencyRange.start;
    float const fmax = frequencyRange.end;
    float step = 10.0f;
    // Vertical lines fall at 10, 20, ..., 90, then 100, 200, ...: once f reaches ten times the
    // step, the step grows tenfold. Over 20..20000 Hz this gives 20..90, 100..900, 1000..9000 and
    // 10000; the end itself is excluded.
    for (float f = 10.0f; f < fmax; f += step)
    {
        if (fmin <= f)
            xLines.push_back(xpos(f));
        if (step * 10.0f <= f)
            step *= 10.0f;
    }
    std::vector<float> yLines;
    // Horizontal lines fall every yGridStep, excluding the edges 0 and 1. A step that is not
    // positive gives no lines and avoids an endless loop.
    if (yGridStep > 0.0f)
    {
        for (float y = yGridStep; y < 1.0f; y += yGridStep)
            yLines.push_back(y);
    }
    setGridPositions(yLines, xLines);
}

void EqualizerCurveEditor::updateHandles()
{
    // Side handles are always rebuilt from scratch, and handles of bands that are gone are
    // dropped, so no stale handle survives a band change.
    for (int id = leftBandwidthHandle; id <= rightSlopeHandle; ++id)
        removeHandle(id);
    for (int const id : getHandleIds())
        if (id < 0x2FFF && !bands.contains(id))
            removeHandle(id);

    for (juce::HashMap<int, BandDefinition>::Iterator it(bands); it.next();)
    {
        BandDefinition const& band = it.getValue();
        int const id = it.getKey();
        if (isOff(band.type))
        {
            removeHandle(id);
            continue;
        }
        Handle h = getHandle(id);
        h.label = channelModeLabel(band.channelMode);
        // Bypassed bands are drawn in half-transparent white instead of their own colour.
        h.colour = band.bypass ? juce::Colours::white.withAlpha(0.5f) : band.colour;
        h.rotation = 0;
        h.flags = 0;
        h.x = xpos(band.frequency);
        if (hasGainHandle(band.type))
        {
            h.size = bandHandleSize;
            h.shape = 1;
            h.y = ypos(band.gain);
        }
        else
        {
            // Gainless handles carry a vertical guide, so their frequency shows across the whole
            // height. They sit as a large triangle at the top or a small square in the middle.
            h.flags = Handle::verticalGuide;
            if (largeGainlessHandles)
            {
                h.shape = 3;
                h.size = largeGainlessHandleSize;
                h.y = 1.0f;
            }
            else
            {
                h.shape = 2;
                h.size = bandHandleSize;
                h.y = 0.5f;
            }
        }
        setHandle(id, h);
    }

    // Only the active band gets side handles.
    if (activeBand < 0 || !bands.contains(activeBand))
        return;
    BandDefinition const band = bands[activeBand];
    if (isOff(band.type))
        return;

    float const f = band.frequency;
    // w is half the bandwidth, in octaves, on each side. A band of 2 octaves at 1000 Hz gives w =
    // 2, so its bandwidth handles sit at 500 and 2000 Hz.
    float const w = std::exp2(band.bandwidth / 2.0f);
    // k = 12/slope + 1. A slope of 12 dB/oct gives k = 2, which puts the slope handles of the
    // example above at 250 and 4000 Hz. An infinite slope gives k = 1, so those handles coincide
    // with the bandwidth handles.
    float const k = 12.0f / band.slope + 1.0f;
    auto place = [&](int id, float frequency, bool slope)
    {
        bool const left = isLeftSideHandle(id);
        Handle h;
        h.size = bandHandleSize;
        h.colour = band.bypass ? juce::Colours::white.withAlpha(0.5f) : band.colour;
        h.flags = 0;
        h.y = ypos(band.gain);
        // The normalised offset keeps side handles a fixed pixel distance outward, so they never
        // sit on the band handle, even at zero bandwidth.
        h.x = xpos(frequency) + (left ? -sideHandleOffset : sideHandleOffset);
        h.shape = slope && !largeGainlessHandles ? 4 : 3;
        h.rotation = left ? 1 : 3;
        setHandle(id, h);
    };
    if (isBandShaped(band.type))
    {
        place(leftBandwidthHandle, f / w, false);
        place(rightBandwidthHandle, f * w, false);
    }
    // Bands with a fixed slope get no slope handles. Types 0, 3 and 7 have only a right slope
    // handle; types 2 and 6 have only a left one.
    if (!band.slopeFixed)
    {
        if (isBandShaped(band.type))
        {
            place(leftSlopeHandle, f / w / k, true);
            place(rightSlopeHandle, f * w * k, true);
        }
        else if (band.type == 0 || band.type == 3 || band.type == 7)
        {
            place(rightSlopeHandle, f * k, true);
        }
        else if (band.type == 2 || band.type == 6)
        {
            place(leftSlopeHandle, f / k, true);
        }
    }
}

Signal32 EqualizerCurveEditor::evaluateBand(BandDefinition const& b, std::vector<float> const& f)
{
    using audio::Butterworth;
    // Six dB/oct per order: a slope of 12 gives order 2.
    float const order = b.slope / 6.0f;
    // Solo switches each type to its other evaluator; types 5 and 7 ignore it.
    switch (b.type)
    {
    case 0:
        return b.solo ? Butterworth::evaluateLowPassFilter(f, b.frequency, order, b.resonance)
                      : Butterworth::evaluateLowShelfFilter(f, b.gain, b.frequency, order, b.resonance);
    case 1:
        return b.solo ? Butterworth::evaluateBandPassFilter(f, b.frequency, b.bandwidth, order)
                      : Butterworth::evaluatePeakFilter(f, b.gain, b.frequency, b.bandwidth, order);
    case 2:
        return b.solo ? Butterworth::evaluateHighPassFilter(f, b.frequency, order, b.resonance)
                      : Butterworth::evaluateHighShelfFilter(f, b.gain, b.frequency, order, b.resonance);
    case 3:
        return b.solo ? Butterworth::evaluateLowPassFilter(f, b.frequency, order, b.resonance)
                      : Butterworth::evaluateHighPassFilter(f, b.frequency, order, b.resonance);
    case 4:
        return b.solo ? Butterworth::evaluateBandPassFilter(f, b.frequency, b.bandwidth, order)
                      : Butterworth::evaluateBandStopFilter(f, b.frequency, b.bandwidth, order);
    case 5:
        return Butterworth::evaluateBandPassFilter(f, b.frequency, b.bandwidth, order);
    case 6:
        return b.solo ? Butterworth::evaluateHighPassFilter(f, b.frequency, order, b.resonance)
                      : Butterworth::evaluateLowPassFilter(f, b.frequency, order, b.resonance);
    case 7:
        return Butterworth::evaluateTiltFilter(f, b.gain, b.frequency, order);
    default:
        // Unknown types give a flat response of unity, one sample per frequency.
        return Signal32(1, static_cast<int>(f.size()), 1.0f);
    }
}

void EqualizerCurveEditor::setBandResponse(BandResponse response)
{
    // The cached responses came from the old evaluator, so they are dropped. An empty function
    // falls back to evaluateBand.
    bandResponse = std::move(response);
    responseCache.clear();
    updateCurves();
}

void EqualizerCurveEditor::updateCurveFrequencies()
{
    std::size_t const n = static_cast<std::size_t>(std::max(getWidth(), 0));
    // With width and range unchanged, the samples and the cache stay valid.
    if (n == curveFrequencies.size() && sampledFrequencyRange == frequencyRange)
        return;
    curveFrequencies.resize(n);
    float const span = std::log10(frequencyRange.end / frequencyRange.start);
    // One frequency per pixel column at freq(i/n), so the last column stays below the end. A width
    // of 4 over 20..20000 Hz gives 20, 112.5, 632.5 and 3557 Hz. A width of 0 gives no samples.
    for (std::size_t i = 0; i < n; ++i)
        curveFrequencies[i] = frequencyRange.start *
                              std::pow(10.0f, (static_cast<float>(i) / static_cast<float>(n)) * span);
    sampledFrequencyRange = frequencyRange;
    // Cached responses were sampled at the old frequencies.
    responseCache.clear();
}

void EqualizerCurveEditor::getBandResponses(std::vector<float> const& frequencies,
                                            juce::HashMap<int, Signal32>& responses, std::vector<bool>& viewFlags)
{
    // The cache holds responses sampled at the pixel columns only.
    bool const cacheable = &frequencies == &curveFrequencies;
    viewFlags.assign(4, false);
    for (juce::HashMap<int, BandDefinition>::Iterator it(bands); it.next();)
    {
        int const id = it.getKey();
        BandDefinition const& band = it.getValue();
        // A cached response is reused only while the band's response fields are unchanged; a miss
        // re-evaluates, counts the evaluation and refreshes the entry.
        if (cacheable && responseCache.contains(id) && sameResponse(responseCache[id].band, band))
        {
            responses.set(id, responseCache[id].response);
        }
        else
        {
            Signal32 response = bandResponse ? bandResponse(band, frequencies) : evaluateBand(band, frequencies);
            ++numberOfBandEvaluations;
            if (cacheable)
                responseCache.set(id, CachedResponse{band, response});
            responses.set(id, std::move(response));
        }
        // Marks which views have a band. A side band also marks mid, and a left or right band
        // marks both left and right.
        switch (band.channelMode)
        {
        case 1:
            viewFlags[midView] = true;
            break;
        case 2:
            viewFlags[sideView] = true;
            viewFlags[midView] = true;
            break;
        case 3:
        case 4:
            viewFlags[leftView] = true;
            viewFlags[rightView] = true;
            break;
        default:
            break;
        }
    }
}

Signal32 EqualizerCurveEditor::getChannelModeResponse(ResponseCurveSource view,
                                                      juce::HashMap<int, Signal32> const& responses) const
{
    // Per view: the modes that multiply it, the modes that add half their deviation from unity; the rest
    // (the opposite channel of the same representation) does not reach it.
    auto multiplies = [view](int mode)
    {
        switch (view)
        {
        case leftView:
            return mode == 0 || mode == 3;
        case rightView:
            return mode == 0 || mode == 4;
        case sideView:
            return mode == 0 || mode == 2;
        default:
            return mode == 0 || mode == 1;
        }
    };
    auto adds = [view](int mode)
    {
        if (view == leftView || view == rightView)
            return mode == 1 || mode == 2;
        return mode == 3 || mode == 4;
    };

    // Starts from unity at the length of the first band's response; with no bands the result stays
    // empty.
    Signal32 result;
    for (juce::HashMap<int, BandDefinition>::Iterator it(bands); it.next();)
    {
        Signal32 const h = responses.contains(it.getKey()) ? responses[it.getKey()] : Signal32();
        if (result.isEmpty())
            result = Signal32(1, h.getNumOfSamples(), 1.0f);
        BandDefinition const& band = it.getValue();
        // Bypassed bands and responses of another length leave the sum unchanged.
        if (band.bypass || h.getNumOfSamples() != result.getNumOfSamples() || h.isEmpty())
            continue;
        int const n = result.getNumOfSamples();
        float* out = result.getWriteChannelPtr(0);
        float const* in = h.getReadChannelPtr(0);
        if (multiplies(band.channelMode))
        {
            vo::mul(out, in, out, n);
        }
        else if (adds(band.channelMode))
        {
            // A band in the other representation moves the sum by half its deviation. For example,
            // a left band at magnitude 2 raises a unity mid view to 1.5.
            for (int i = 0; i < n; ++i)
                out[i] += 0.5f * (in[i] - 1.0f);
        }
    }
    return result;
}

void EqualizerCurveEditor::updateSumCurve(ResponseCurveSource view, juce::HashMap<int, Signal32> const& responses)
{
    // Each view has its own curve id, offset from firstSumCurve.
    int const curveId = firstSumCurve + static_cast<int>(view);
    juce::Colour line;
    switch (view)
    {
    case leftView:
        line = juce::Colours::red.withAlpha(0.5f);
        break;
    case rightView:
        line = juce::Colours::green.withAlpha(0.5f);
        break;
    case sideView:
        line = juce::Colours::steelblue.withAlpha(0.8f);
        break;
    default:
        line = findColourOr(BaseTheme::sumCurveLineColourId, juce::Colours::white);
        break;
    }
    Signal32 const r = getChannelModeResponse(view, responses);
    if (r.isEmpty())
    {
        removeCurve(curveId);
        return;
    }
    int const n = r.getNumOfSamples();
    float const* m = r.getReadChannelPtr(0);
    Curve::PointList points;
    points.ensureStorageAllocated(n);
    for (int i = 0; i < n; ++i)
        points.add({static_cast<float>(i) / static_cast<float>(n), ypos(magnitudeToDecibels(m[i]))});
    auto* theme = dynamic_cast<BaseTheme*>(&getLookAndFeel());
    Curve curve(points, line, findColourOr(BaseTheme::sumCurveFillColourId, juce::Colour(0x20ffffff)),
                theme != nullptr ? theme->getDefaultCurveThickness() : 1.0f);
    // The sum curve's fill reaches down to the bottom edge.
    curve.fillBase = 0.0f;
    setCurve(curveId, curve);
}

bool EqualizerCurveEditor::hasSoloBand() const
{
    for (juce::HashMap<int, BandDefinition>::Iterator it(bands); it.next();)
        if (it.getValue().solo)
            return true;
    return false;
}

void EqualizerCurveEditor::updateCurves()
{
    updateCurveFrequencies();
    juce::HashMap<int, Signal32> responses;
    std::vector<bool> viewFlags;
    getBandResponses(curveFrequencies, responses, viewFlags);
    // The mid sum is always drawn; the other views are drawn only while some band uses them.
    viewFlags[midView] = true;

    bool const solo = hasSoloBand();
    for (int v = leftView; v <= midView; ++v)
    {
        // While any band is soloed, no sum curve is drawn: only the active band's curve remains.
        if (viewFlags[static_cast<std::size_t>(v)] && !solo)
            updateSumCurve(static_cast<ResponseCurveSource>(v), responses);
        else
            removeCurve(firstSumCurve + v);
    }

    // Without an active band, or with no response for it, its curve is removed.
    if (activeBand < 0 || !responses.contains(activeBand))
    {
        removeCurve(activeBandCurve);
        repaint();
        return;
    }
    Signal32 const h = responses[activeBand];
    BandDefinition const band = getBand(activeBand);
    int const n = h.getNumOfSamples();
    Curve::PointList points;
    points.ensureStorageAllocated(n);
    // The channel pointer is taken only when there are samples.
    float const* m = n > 0 ? h.getReadChannelPtr(0) : nullptr;
    for (int i = 0; i < n; ++i)
        points.add({static_cast<float>(i) / static_cast<float>(n), ypos(magnitudeToDecibels(m[i]))});

    juce::Colour base = band.colour;
    juce::Colour line = base;
    juce::Colour fill = juce::Colours::transparentBlack;
    // A theme may derive the line and fill from the base colour. Without one, the line keeps the
    // band colour, the fill stays transparent and bypass does not whiten the curve.
    if (auto* theme = dynamic_cast<BaseTheme*>(&getLookAndFeel()))
    {
        if (band.bypass)
            base = juce::Colours::white.withAlpha(0.5f);
        line = base;
        theme->getActiveBandCurveColours(base, line, fill);
    }
    Curve curve(points, line, fill, 0.5f);
    // A soloed band fills down to the bottom; otherwise the fill reaches the vertical middle.
    curve.fillBase = band.solo ? 0.0f : 0.5f;
    setCurve(activeBandCurve, curve);
    repaint();
}

void EqualizerCurveEditor::paint(juce::Graphics& g)
{
    CurveEditor::paint(g);
}

void EqualizerCurveEditor::resized()
{
    CurveEditor::resized();
    // A width of 900 pixels gives 9/900 = 0.01.
    sideHandleOffset = getWidth() > 0 ? sideHandlePixels / static_cast<float>(getWidth()) : 0.0f;
    // Side handles sit a fixed number of pixels off their place and the curves have one point per pixel
    // column: both follow the new size at once.
    updateHandles();
    updateCurves();
}

void EqualizerCurveEditor::colourChanged()
{
    // Sum curve colours come from findColourOr, so the curves must be rebuilt when the colours
    // change.
    updateCurves();
}

void EqualizerCurveEditor::handlePositionChanged(int id, Handle& h)
{
    if (id >= 0 && id < maxBandId && bands.contains(id))
    {
        BandDefinition copy = bands[id];
        copy.frequency = freq(h.x);
        // Types 3 to 6 have no gain, so their gain is reset to 0 whatever the height.
        copy.gain = (copy.type >= 3 && copy.type <= 6) ? 0.0f : gain(h.y);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->bandDefinitionChanged(this, id, copy);
        setBand(id, copy, true);
        // Hands the rebuilt handle back to the base class, so a gainless handle returns to its
        // fixed height while the drag goes on.
        h = getHandle(id);
        repaint();
    }
    else if (id >= leftBandwidthHandle && id <= rightSlopeHandle && activeBand >= 0)
    {
        BandDefinition copy = getBand(activeBand);
        bool const left = isLeftSideHandle(id);
        float const f = copy.frequency;
        float const w = std::exp2(copy.bandwidth / 2.0f);
        // Removes the side offset again to recover the frequency the handle marks.
        float const fh = freq(h.x + (left ? sideHandleOffset : -sideHandleOffset));
        float fref = f;
        if (isSlopeHandle(id) && isBandShaped(copy.type))
            fref = fh <= f ? f / w : f * w;
        // Only outward drags count. Dragging inward leaves r at 1, which means zero bandwidth or
        // an infinite slope.
        float r = 1.0f;
        if (!left && fh > fref)
            r = fh / fref;
        else if (left && fh < fref)
            r = fref / fh;
        if (isBandwidthHandle(id))
            copy.bandwidth = 2.0f * std::log2(r);
        else
            copy.slope = r > 1.0f ? 12.0f / (r - 1.0f) : std::numeric_limits<float>::infinity();
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->bandDefinitionChanged(this, activeBand, copy);
        setBand(activeBand, copy, true);
        updateHandles();
        h = getHandle(id);
    }
    updateCursorText();
}

void EqualizerCurveEditor::handleFocusChanged(int id)
{
    // Band ids, including -1 for focus cleared, rebuild the handles and curves; focusing another
    // band makes it active. Ids at or above maxBandId leave the active band as it is.
    if (id < maxBandId)
    {
        if (id >= 0 && bands.contains(id) && id != activeBand)
            makeActive(id);
        updateHandles();
        updateCurves();
        repaint();
    }
    updateCursorText();
}

void EqualizerCurveEditor::handleDoubleClick(int id, Handle&)
{
    // A double click changes no band itself; listeners are asked to reset real bands only.
    if (id < 0 || id >= maxBandId || !bands.contains(id))
        return;
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->resetBand(this, id);
}

void EqualizerCurveEditor::backGroundDoubleClick(juce::Point<float> const& p)
{
    // The point is in normalised units; listeners get its frequency and gain, and the editor
    // creates nothing itself.
    float const f = freq(p.x);
    float const g = gain(p.y);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->newBandRequest(this, f, g);
}

void EqualizerCurveEditor::mouseDown(juce::MouseEvent const& e)
{
    // The base class runs first, so a click on a band has already made it active before the
    // snapshot is taken.
    CurveEditor::mouseDown(e);
    if (activeBand >= 0)
        mouseDownBand = getBand(activeBand);
    // Ctrl alone or the right button asks for solo; Shift alone without the right button asks for
    // bypass. The editor only reports the request and changes no flag itself.
    bool const ctrl = e.mods.isCtrlDown() && !e.mods.isShiftDown();
    bool const shift = e.mods.isShiftDown() && !e.mods.isCtrlDown();
    bool const right = e.mods.isRightButtonDown();
    bool const solo = ctrl || right;
    bool const bypass = shift && !right;
    if ((solo && !mouseDownBand.solo) || (bypass && !mouseDownBand.bypass))
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->bandModeChanged(this, solo, bypass);
}

void EqualizerCurveEditor::mouseUp(juce::MouseEvent const& e)
{
    CurveEditor::mouseUp(e);
    // Any flag change since the press is reverted by asking for the press-time flags, so a click
    // solo or bypass lasts only while the button is held.
    BandDefinition const current = activeBand >= 0 ? getBand(activeBand) : BandDefinition{};
    bool const solo = activeBand >= 0 && current.solo;
    bool const bypass = activeBand >= 0 && current.bypass;
    if (solo != mouseDownBand.solo || bypass != mouseDownBand.bypass)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->bandModeChanged(this, mouseDownBand.solo, mouseDownBand.bypass);
}

void EqualizerCurveEditor::modifierKeysChanged(juce::ModifierKeys const& mods)
{
    CurveEditor::modifierKeysChanged(mods);
    if (mouseState != dragging || activeBand < 0)
        return;
    bool const ctrl = mods.isCtrlDown() && !mods.isShiftDown();
    bool const shift = mods.isShiftDown() && !mods.isCtrlDown();
    // During a drag, pressing a key turns its mode on; releasing it returns to the press-time
    // state. A request is sent only when this differs from the current band.
    bool const solo = ctrl ? true : mouseDownBand.solo;
    bool const bypass = shift ? true : mouseDownBand.bypass;
    BandDefinition const current = getBand(activeBand);
    if (solo != current.solo || bypass != current.bypass)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->bandModeChanged(this, solo, bypass);
}

void EqualizerCurveEditor::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    // Without an active band, the wheel gets the component's default handling.
    if (activeBand < 0)
    {
        CurveEditor::mouseWheelMove(e, wheel);
        return;
    }
    BandDefinition copy = getBand(activeBand);
    float const dx = wheel.deltaX;
    float const dy = wheel.deltaY;
    bool const ctrl = e.mods.isCtrlDown();
    bool const shift = e.mods.isShiftDown();
    if (isOff(copy.type))
    {
    }
    else if (isBandShaped(copy.type))
    {
        // For band-shaped types, Ctrl changes the slope and Shift changes the gain. With no
        // modifier, vertical scrolling widens the band by half an octave per unit and horizontal
        // scrolling changes the slope. Nothing here clamps the values.
        if (ctrl)
        {
            copy.slope += 6.0f * dy;
        }
        else if (shift)
        {
            copy.gain += dy;
        }
        else
        {
            copy.bandwidth += 0.5f * dy;
            copy.slope += 6.0f * dx;
        }
    }
    else if (!copy.slopeFixed)
    {
        copy.slope += 6.0f * dy;
    }

    // The change is wrapped in gesture begin and end calls, and it is reported even when an off
    // band leaves it unchanged.
    int const id = activeBand;
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->bandGestureChange(true, this, id);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->bandDefinitionChanged(this, id, copy);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->bandGestureChange(false, this, id);
    setBand(id, copy, true);
    repaint();
}

juce::String EqualizerCurveEditor::getFrequencyInfo(float f) const
{
    static char const* const noteNames[] = {"A", "Bb", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "Ab"};
    juce::String text = juce::String::formatted("%.1f Hz", static_cast<double>(f));
    // The tuning reference is named A. With a reference of 440 Hz, 261.6 Hz is 9 semitones lower:
    // index (39 % 12) = 3 gives "C" and octave 48/12 = 4, so the text reads C4. The reference
    // itself reads A4.
    double const semitones = 12.0 * std::log(static_cast<double>(f) / tuningReference) / std::log(2.0);
    // A frequency that is not positive gives a non-finite count, and only the Hz text is shown.
    if (!std::isfinite(semitones))
        return text;
    long const n = std::lround(semitones);
    // Notes below -48 semitones get no name, which keeps the table index from going negative.
    if (n >= -48)
    {
        long const index = (n + 48) % 12;
        long const octave = (n + 57) / 12;
        text << " (" << noteNames[index] << juce::String(static_cast<int>(octave)) << ")";
    }
    return text;
}

void EqualizerCurveEditor::updateCursorText()
{
    if (activeBand < 0)
    {
        setCursorInfo({});
        return;
    }
    BandDefinition const band = getBand(activeBand);
    // The active band's handle shows frequency and gain; types 3 and 6 show frequency only. Side
    // handles show bandwidth or slope, and any other focused id leaves the previous text in place.
    if (focusedHandle == activeBand)
    {
        if (isOff(band.type))
            setCursorInfo({});
        else if (band.type == 3 || band.type == 6)
            setCursorInfo(getFrequencyInfo(band.frequency));
        else
            setCursorInfo(getFrequencyInfo(band.frequency) +
                          juce::String::formatted(", %.1f dB", static_cast<double>(band.gain)));
    }
    else if (isBandwidthHandle(focusedHandle))
    {
        // The translated text must keep the format specifier, or the value is lost.
        setCursorInfo(juce::String::formatted(juce::translate("%.2f oct."), static_cast<double>(band.bandwidth)));
    }
    else if (isSlopeHandle(focusedHandle))
    {
        setCursorInfo(juce::String::formatted(juce::translate("%.1f dB / oct."), static_cast<double>(band.slope)));
    }
}

} // namespace duvo
