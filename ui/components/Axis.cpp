/*
 * Draws a ruler: tick lines and labels along one edge, plus an optional rotated or centred title.
 * Each setter that changes layout rebuilds currentMarkers through prepareMarkers and then
 * repaints; paint only draws currentMarkers. Automatic mode walks from the range start to its end,
 * picking 1-2-5 decimal steps wide enough to keep labels apart in normalised position. Custom
 * mode, turned on by setCustomMarkers, thins the given list instead. Positions run from 0 at the
 * range start to 1 at its end, measured through the value mapping.
 */
#include "ui/components/Axis.h"

#include "core/IdentityValueMapping.h"
#include "ui/BaseTheme.h"

#include <cmath>

namespace duvo
{

namespace
{

// Bounds the walks so that a mapping that never spreads its values cannot hang the editor.
constexpr int maxStepGrowths = 400;
constexpr int maxMarkerCandidates = 100000;

} // namespace

Axis::Axis()
{
    setWantsKeyboardFocus(false);
}

Axis::~Axis() = default;

void Axis::setValueRange(types::Range<double> const& range)
{
    valueRange = range;
    prepareMarkers();
    repaint();
}

void Axis::setValueMapping(std::shared_ptr<BaseValueMapping> mapping)
{
    valueMapping = std::move(mapping);
    prepareMarkers();
    repaint();
}

void Axis::setPlacement(AxisPlacement newPlacement)
{
    placement = newPlacement;
    prepareMarkers();
    repaint();
}

void Axis::setMargin(int newMargin)
{
    margin = newMargin;
    prepareMarkers();
    repaint();
}

void Axis::setLabelText(juce::String const& text)
{
    title = text;
    repaint();
}

void Axis::setCustomMarkers(std::list<Marker> const& markers)
{
    // None of the shown methods clears customMode, so from here on prepareMarkers keeps choosing
    // custom markers.
    customMode = true;
    customMarkers = markers;
    prepareMarkers();
    repaint();
}

std::vector<float> Axis::getCurrentMarkerPositions() const
{
    std::vector<float> positions;
    positions.reserve(currentMarkers.size());
    for (auto const& m : currentMarkers)
        positions.push_back(m.position);
    return positions;
}

bool Axis::hitTest(int, int)
{
    // Returning false lets mouse events pass through to the components underneath.
    return false;
}

void Axis::resized()
{
    // Minimum spacing is set in pixels per component size, so markers must be rebuilt whenever the
    // size changes.
    prepareMarkers();
}

bool Axis::isVertical() const
{
    return placement == AxisPlacement::left || placement == AxisPlacement::right;
}

// Normalised position in mapped space. With an identity mapping and range 0..10, value 2.5 gives
// 0.25.
double Axis::position(double value) const
{
    double const lo = valueMapping->forward(valueRange.start);
    double const hi = valueMapping->forward(valueRange.end);
    return (valueMapping->forward(value) - lo) / (hi - lo);
}

// Estimates the local slope with a 0.001 probe and starts from a power of ten a hundredth of the
// value span per unit position. It then grows by ×2, ×2.5, ×2 (1, 2, 5, 10…) until one step moves
// the position by at least minSpacing. Example: identity over 0..10 with minSpacing 0.08 starts at
// 0.1, then goes 0.2, 0.5 and ends at 1.
double Axis::stepAt(double v, double minSpacing) const
{
    double const slope = position(v + 0.001) - position(v);
    double exponent = std::nearbyint(std::log10(0.001 / slope));
    // A zero slope gives an infinite log, and a negative slope gives NaN; both fall back to a
    // starting step of 0.01.
    if (!std::isfinite(exponent))
        exponent = 0.0;
    double step = std::pow(10.0, exponent - 2.0);
    static constexpr double factors[] = {2.0, 2.5, 2.0};
    // After maxStepGrowths tries the last step is returned even if it is still too narrow.
    for (int i = 0; i < maxStepGrowths && std::fabs(position(v + step) - position(v)) < minSpacing; ++i)
        step *= factors[i % 3];
    return step;
}

// Decimals follow the step's magnitude: step 0.05 has floor(log10) of -2, so two decimals. A step
// of 1 or more prints a rounded integer.
juce::String Axis::labelFor(double v, double step)
{
    double const digits = std::floor(std::log10(step));
    if (digits < 0.0)
        return juce::String(v, static_cast<int>(-digits));
    return juce::String(static_cast<juce::int64>(std::round(v)));
}

void Axis::prepareMarkers()
{
    if (customMode)
        prepareCustomMarkers();
    else
        prepareAutomaticMarkers();
}

void Axis::prepareAutomaticMarkers()
{
    currentMarkers.clear();
    // A zero-sized component or an empty range leaves no markers.
    if (getWidth() < 1 || getHeight() < 1 || valueRange.end == valueRange.start)
        return;
    if (!valueMapping)
        valueMapping = std::make_shared<IdentityValueMapping>();

    double const start = valueRange.start;
    double const end = valueRange.end;
    double minSpacing = 0.0;
    if (isVertical())
    {
        // Two label heights in normalised units: with height 300 and labelHeight 12, that is 0.08.
        minSpacing = 2.0 * labelHeight / getHeight();
    }
    else
    {
        // The label width depends on the step's decimals, so a provisional step with spacing 0.1
        // formats both end labels. The wider of the two, times 2.5, becomes the spacing.
        double const probe = stepAt(start, 0.1);
        double const w = std::max(font.getStringWidthFloat(labelFor(start, probe)),
                                  font.getStringWidthFloat(labelFor(end, probe)));
        minSpacing = 2.5 * w / getWidth();
    }
    if (!std::isfinite(valueMapping->forward(start)) || !std::isfinite(valueMapping->forward(end)))
        return;

    double step = stepAt(start, minSpacing);
    if (!(step != 0.0) || !std::isfinite(step))
        return;
    // Rounds start toward zero to a multiple of step: start 0.37 with step 0.1 gives 0.3. That
    // falls at a negative position and is skipped by the 0..1 filter below.
    double v = step * std::trunc(start / step);
    for (int i = 0; i < maxMarkerCandidates && v <= end; ++i)
    {
        float const f = static_cast<float>(position(v));
        if (f >= 0.0f && f <= 1.0f)
            currentMarkers.push_back({labelFor(v, step), f});
        // The next marker must lie at least 0.95 of the previous step past v, so a shrinking step
        // cannot crowd a label.
        double const limit = v + 0.95 * step;
        double const newStep = stepAt(v, minSpacing);
        if (!(newStep != 0.0) || !std::isfinite(newStep))
            break;
        // Next multiple of the local step above v. Example: v 1.0, old step 1 and new step 0.5
        // give 1.5, which is below the limit 1.95, so the next marker becomes 2.0.
        double next = newStep * (std::trunc(v / newStep) + 1.0);
        if ((newStep > 0.0 && next < limit) || (newStep < 0.0 && next > limit))
            next += newStep;
        // Stops when rounding fails to advance v, which would otherwise repeat the same marker.
        if (!(next > v))
            break;
        v = next;
        step = newStep;
    }
}

void Axis::prepareCustomMarkers()
{
    currentMarkers.clear();
    if (getWidth() < 1 || getHeight() < 1)
        return;
    double minSpacing = 0.0;
    if (isVertical())
    {
        minSpacing = 2.0 * labelHeight / getHeight();
    }
    else
    {
        float widest = 0.0f;
        for (auto const& m : customMarkers)
            widest = std::max(widest, font.getStringWidthFloat(m.label));
        minSpacing = 2.5 * widest / getWidth();
    }
    // Starting at -1 keeps a first marker at position 0 unless minSpacing is at least 1.
    double lastKept = -1.0;
    for (auto const& m : customMarkers)
    {
        // Markers are kept in list order, each one only if it lies farther than minSpacing from
        // the last kept one. With minSpacing 0.1, positions 0, 0.05 and 0.12 keep 0 and 0.12.
        if (std::fabs(m.position - lastKept) > minSpacing)
        {
            currentMarkers.push_back(m);
            lastKept = m.position;
        }
    }
}

juce::Colour Axis::findColourOr(int colourId, juce::Colour fallback) const
{
    // A colour set on neither the component nor its look-and-feel uses the grey fallback.
    if (isColourSpecified(colourId) || getLookAndFeel().isColourSpecified(colourId))
        return findColour(colourId);
    return fallback;
}

void Axis::paint(juce::Graphics& g)
{
    // Needs an increasing range; a NaN bound also fails the comparison and draws nothing.
    if (!(valueRange.end - valueRange.start > 0.0))
        return;
    float const width = static_cast<float>(getWidth());
    float const height = static_cast<float>(getHeight());
    juce::Colour const lineColour = findColourOr(BaseTheme::axisLineColourId, juce::Colour(0xff808080));
    juce::Colour const textColour = findColourOr(BaseTheme::axisTextColourId, juce::Colour(0xffc0c0c0));
    g.setFont(font);
    for (auto const& m : currentMarkers)
    {
        float const w = font.getStringWidthFloat(m.label);
        float const m2 = static_cast<float>(margin);
        // Pixel coordinate inset by margin, with vertical axes flipped so position 0 is at the
        // bottom. Height 200, margin 10 and position 0.25 give 200 − 45 − 10 = 145.
        float const c = isVertical() ? height - m.position * (height - 2.0f * m2) - m2
                                     : m.position * (width - 2.0f * m2) + m2;
        g.setColour(lineColour);
        float x = 0.0f;
        float y = 0.0f;
        switch (placement)
        {
        case AxisPlacement::left:
            // A left axis draws its tick inward from the right edge, facing the plot, and puts the
            // label to the tick's left.
            g.drawLine(width, c, width - tickLength, c, 0.5f);
            x = width - tickLength - w - labelGap;
            y = c - labelHeight * 0.5f;
            break;
        case AxisPlacement::right:
            g.drawLine(0.0f, c, tickLength, c, 0.5f);
            x = tickLength + labelGap;
            y = c - labelHeight * 0.5f;
            break;
        case AxisPlacement::above:
            g.drawLine(c, height - tickLength, c, height, 0.5f);
            x = c - w * 0.5f;
            y = height - tickLength - labelHeight;
            break;
        case AxisPlacement::below:
            g.drawLine(c, 0.0f, c, tickLength, 0.5f);
            x = c - w * 0.5f;
            y = tickLength;
            break;
        }
        g.setColour(textColour);
        g.drawText(m.label,
                   juce::Rectangle<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::ceil(w)),
                                        static_cast<int>(labelHeight)),
                   juce::Justification::centredLeft, false);
    }

    if (title.isEmpty())
        return;
    g.setColour(textColour);
    // Restores the transform after the rotated title, so later painting is not rotated.
    juce::Graphics::ScopedSaveState const state(g);
    switch (placement)
    {
    case AxisPlacement::left:
        // Rotates by −90° so the title reads bottom to top, then moves the origin to one label
        // height from the left edge at mid-height; the text centres on that origin.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                           .translated(labelHeight, height * 0.5f));
        g.drawSingleLineText(title, 0, 0, juce::Justification::horizontallyCentred);
        break;
    case AxisPlacement::right:
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                           .translated(width - labelHeight, height * 0.5f));
        g.drawSingleLineText(title, 0, 0, juce::Justification::horizontallyCentred);
        break;
    case AxisPlacement::above:
        g.drawSingleLineText(title, static_cast<int>(width * 0.5f), static_cast<int>(labelHeight * 1.6f),
                             juce::Justification::horizontallyCentred);
        break;
    case AxisPlacement::below:
        g.drawSingleLineText(title, static_cast<int>(width * 0.5f), static_cast<int>(height - labelHeight),
                             juce::Justification::horizontallyCentred);
        break;
    }
}

} // namespace duvo
