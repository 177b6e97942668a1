/*
 * Measures each channel's peak and RMS level per analysis window and draws them as bars on a
 * decibel scale whose lower part can be compressed. analyze runs under meterLock, optionally
 * upsamples the window for true-peak measurement, and hands it to prepareAnalysis. That step
 * updates the decaying display levels, a peak held over the hold time, and the overall peak.
 * Settings rows feed settingsChanged, which derives the drop rate, hold time, oversampling, scale
 * zones and low-level compression, then rebuilds the axis and resets. updateLayout computes the
 * per-channel rectangles, and paint maps levels through getScalePosition into green, yellow and
 * red segments in channelMap's display order.
 */
#include "ui/components/LevelMeter.h"

#include "core/Localization.h"
#include "core/MathEx.h"
#include "core/MultipleChoiceRepresentation.h"
#include "core/TextEditorRepresentation.h"
#include "ui/BaseTheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace duvo
{

namespace
{
// Scales the RMS so a sine reads its peak: a full-scale sine has RMS 0.7071, and times this factor
// it reads 1.0, or 0 dB.
constexpr float sqrtTwo = 1.4142135f;
// Threshold for analyze's result, about -200 dB in amplitude.
constexpr float activeLevel = 1.0e-10f;

// All values are in scale units. top is the highest reading; levels up to lowerZone are green, up
// to upperZone yellow, and above that red.
struct ScaleZones
{
    float top;
    float lowerZone;
    float upperZone;
};

// On the K scales a reading of 0 sits top dB below full scale and the zones start at 0 and 4.
// Digital full scale, and any unlisted value, reads in dBFS with yellow from -14 and red from -10.
ScaleZones zonesFor(LevelMeter::LevelMeterMode scale)
{
    switch (scale)
    {
    case LevelMeter::k20:
        return {20.0f, 0.0f, 4.0f};
    case LevelMeter::k14:
        return {14.0f, 0.0f, 4.0f};
    case LevelMeter::k12:
        return {12.0f, 0.0f, 4.0f};
    case LevelMeter::digitalFullScale:
    default:
        return {0.0f, -14.0f, -10.0f};
    }
}

// Display order of the speakers when sorting by speaker: fronts, sides and surrounds, LFE, heights.
constexpr std::array<audio::SpeakerId, 14> speakerOrder{
    audio::SpeakerId::Left,          audio::SpeakerId::Center,
    audio::SpeakerId::Right,         audio::SpeakerId::SideLeft,
    audio::SpeakerId::SideRight,     audio::SpeakerId::LeftSurround,
    audio::SpeakerId::RightSurround, audio::SpeakerId::LowFrequencyEffects,
    audio::SpeakerId::TopFrontLeft,  audio::SpeakerId::TopFrontRight,
    audio::SpeakerId::TopSideLeft,   audio::SpeakerId::TopSideRight,
    audio::SpeakerId::TopRearLeft,   audio::SpeakerId::TopRearRight};

// Two decimals, so -3.5 becomes "-3.50".
juce::String levelText(float decibels)
{
    // The negated comparison also catches NaN and the negative infinity of a zero amplitude; these
    // and anything below -192 dB get the fixed text.
    if (!(decibels >= -192.0f))
        return juce::String::fromUTF8("-\xe2\x88\x9e");
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(decibels));
    return text;
}
} // namespace

LevelMeter::LevelMeter()
{
    setDockableTitle("Level Meter");
    setName(juce::translate("Level Meter"));

    // Defaults are written without notification; persistentSettingKeys gives the key each setting
    // is stored under.
    settings.setProperty(scaleSetting, digitalFullScale, false);
    settings.setProperty(measurementModeSetting, truePeak, false);
    settings.setProperty(peakHoldTimeSetting, 3.0f, false);
    settings.setProperty(dropRateSetting, 48.0f, false);
    settings.setProperty(lowLevelThresholdSetting, -20.0f, false);
    settings.setProperty(lowLevelScaleSetting, 4, false);
    persistentSettingKeys = {
        {scaleSetting, "METERSCALE-ID"},        {measurementModeSetting, "MEASUREMENT-MODE"},
        {peakHoldTimeSetting, "PEAKHOLDTIME"},  {dropRateSetting, "DROPRATE"},
        {lowLevelThresholdSetting, "MIDLEVEL"}, {lowLevelScaleSetting, "LOWLEVELSCALE"}};

    // The axis must exist before updateAxis and updateLayout (reached through setViewMode), since
    // both use it.
    axis = std::make_unique<Axis>();
    addAndMakeVisible(axis.get());

    updateAxis();
    // Sizes the level vectors to the channel count, which paint requires before it draws any bar.
    reset();
    setViewMode(fullView);
    colourChanged();
}

LevelMeter::~LevelMeter()
{
    channelMap.clear();
    axis.reset();
}

void LevelMeter::setLevelMeterMode(LevelMeterMode newScale, float newLowLevelThreshold, float newMinimumLevel)
{
    auto const zones = zonesFor(newScale);
    scale = newScale;
    top = zones.top;
    lowerZoneThreshold = zones.lowerZone;
    upperZoneThreshold = zones.upperZone;
    minimumLevel = newMinimumLevel;
    // The lower bound uses min(minimumLevel, top) so std::clamp always gets lo <= hi, even when
    // the minimum lies above top.
    lowLevelThreshold = std::clamp(newLowLevelThreshold, std::min(minimumLevel, top), top);
    updateAxis();
    reset();
}

void LevelMeter::setViewMode(ViewMode mode)
{
    viewMode = mode;
    updateLayout();
}

void LevelMeter::setPeakHoldTime(float seconds)
{
    // Takes effect when prepareAnalysis next trims peakHistory.
    holdTime = seconds;
}

// Callers hold meterLock. upsamplerReady stays false after an early return or a rejected format,
// and analyze then skips every window while the factor is 2 or more.
void LevelMeter::formatUpsampler()
{
    auto const& format = getFormat();
    upsamplerReady = false;
    if (oversamplingFactor < 2 || format.getNumChannels() < 1 || !(format.sampleRate > 0.0))
        return;
    // Set on every formatting, so the oversampler always runs at the factor it is formatted for.
    upsampler.setParameterValue(audio::SampleRateConversion::LinearInterpolation, 0.0f, nullptr, true);
    upsampler.setParameterValue(audio::SampleRateConversion::UpSamplingFactor,
                                static_cast<float>(oversamplingFactor), nullptr, true);
    upsampler.setParameterValue(audio::SampleRateConversion::CutOffScaling, 100.0f, nullptr, true);
    // A short kernel of about sixteen input frames at every rate: enough to find intersample peaks
    // within a fraction of a decibel, and a cost that does not grow with the sample rate squared.
    upsampler.setParameterValue(audio::SampleRateConversion::FilterLength,
                                std::max(0.1f, static_cast<float>(16000.0 / format.sampleRate)), nullptr, true);
    // The output runs oversamplingFactor times faster, e.g. 48 kHz at factor 4 gives 192 kHz. The
    // length argument above is 16000 / 48000 = 0.333 at 48 kHz; above 160 kHz the 0.1 floor
    // applies.
    auto output = format;
    output.sampleRate = format.sampleRate * oversamplingFactor;
    upsamplerReady = upsampler.setFormat(format, output);
}

void LevelMeter::setOversamplingFactor(int factor)
{
    std::lock_guard lock(meterLock);
    bool const changed = factor != oversamplingFactor;
    oversamplingFactor = factor;
    // Entries measured at the old factor would mix sample and true peaks into heldPeaks.
    peakHistory.clear();
    // A factor below 2 returns early with the upsampler not ready, so later calls at factor 1
    // re-enter formatUpsampler each time.
    if (changed || !upsamplerReady)
        formatUpsampler();
}

void LevelMeter::setChannelSorting(ChannelSorting sorting)
{
    channelSorting = sorting;
    updateChannelMap();
    repaint();
}

void LevelMeter::setFormat(audio::AudioFormat const& format)
{
    // Layout, channel map and upsampler all depend on the new format, and reset then sizes the
    // level vectors to its channel count.
    BaseAnalyzer::setFormat(format);
    updateLayout();
    updateChannelMap();
    {
        std::lock_guard lock(meterLock);
        formatUpsampler();
    }
    reset();
}

void LevelMeter::reset()
{
    BaseAnalyzer::reset();
    {
        std::lock_guard lock(meterLock);
        auto const n = static_cast<std::size_t>(std::max(getFormat().getNumChannels(), 0));
        rmsDisplayLevels.assign(n, 0.0f);
        peakDisplayLevels.assign(n, 0.0f);
        heldPeaks.assign(n, 0.0f);
        peakHistory.clear();
        // Only a formatted upsampler is reset.
        if (oversamplingFactor >= 2 && upsamplerReady)
            upsampler.reset();
        overallPeak = 0.0f;
    }
    repaint();
}

void LevelMeter::playbackStateChanged(PlaybackState, PlaybackState newState)
{
    // Only the summary peak is cleared; the bars keep their levels and decay as before.
    if (newState == PlaybackState::stopped)
    {
        overallPeak = 0.0f;
        repaint();
    }
}

bool LevelMeter::analyze(audio::Signal32 const& window, long long)
{
    // The same lock guards reset, setOversamplingFactor and the upsampler formatting in setFormat.
    std::lock_guard lock(meterLock);
    auto const& format = getFormat();
    if (format.getNumChannels() < 1 || !(format.sampleRate > 0.0))
        return false;
    // A factor below 2 analyses the window as it is; otherwise the upsampled signal is analysed,
    // and nothing is measured until the upsampler is ready.
    if (oversamplingFactor < 2)
        prepareAnalysis(window);
    else if (upsamplerReady)
        prepareAnalysis(upsampler.process(window, false));
    else
        return false;
    // Reports whether any channel still holds a level above activeLevel, so the result stays true
    // until the hold time has passed after the signal stops.
    float largest = 0.0f;
    for (float const h : heldPeaks)
        largest = std::max(largest, h);
    return largest > activeLevel;
}

// Works on whatever channel count the signal has, resizing the level vectors to match. Frames are
// counted at the upsampled rate.
void LevelMeter::prepareAnalysis(audio::Signal32 const& signal)
{
    int const channels = signal.getNumOfChannels();
    int const frames = signal.getNumOfSamples();
    if (channels <= 0 || frames <= 0)
        return;
    auto const n = static_cast<std::size_t>(channels);
    std::vector<float> peaks(n);
    std::vector<float> rms(n);
    float largestPeak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        peaks[static_cast<std::size_t>(c)] = signal.getAbs(c);
        rms[static_cast<std::size_t>(c)] = signal.getRms(c) * sqrtTwo;
        largestPeak = std::max(largestPeak, peaks[static_cast<std::size_t>(c)]);
    }
    overallPeak = std::max(overallPeak, largestPeak);

    double const rate = getFormat().sampleRate;
    // frames counts upsampled frames, so the rate is multiplied by the factor. At 48 kHz, factor 4
    // and 4096 frames, the window lasts 0.0213 s, so a 48 dB/s rate falls 1.024 dB and k is 0.889.
    double const factor = std::max(oversamplingFactor, 1);
    double const fallDecibels = dropRate * frames / (rate * factor);
    auto const k = static_cast<float>(std::pow(10.0, -fallDecibels / 20.0));

    peakDisplayLevels.resize(n, 0.0f);
    rmsDisplayLevels.resize(n, 0.0f);
    heldPeaks.resize(n, 0.0f);
    for (std::size_t c = 0; c < n; ++c)
    {
        auto& peakDisplay = peakDisplayLevels[c];
        // Rises at once to a higher level. Otherwise it blends toward the new value; for a silent
        // window the old level is multiplied by k, i.e. it falls fallDecibels.
        peakDisplay = peaks[c] >= peakDisplay ? peaks[c] : (1.0f - k) * peaks[c] + k * peakDisplay;
        auto& rmsDisplay = rmsDisplayLevels[c];
        rmsDisplay = rms[c] >= rmsDisplay ? rms[c] : (1.0f - k) * rms[c] + k * rmsDisplay;
    }

    peakHistory.push_back(peaks);
    // The history holds at most holdTime / windowSeconds entries: a 1024-frame window at 48 kHz
    // lasts 0.0213 s, so a 3 s hold keeps 140 windows.
    double const windowSeconds = getWindowLength() / rate;
    while (!peakHistory.empty() && static_cast<double>(peakHistory.size()) * windowSeconds > holdTime)
        peakHistory.pop_front();
    // Starting from the current peaks keeps a value even when a hold time of 0 has emptied the
    // history.
    heldPeaks = peaks;
    for (auto const& entry : peakHistory)
        for (std::size_t c = 0; c < n && c < entry.size(); ++c)
            heldPeaks[c] = std::max(heldPeaks[c], entry[c]);
}

float LevelMeter::getScalePosition(float scaleValue) const
{
    float const d = std::max(scaleValue, minimumLevel);
    float const s = lowLevelScaleFactor;
    float const t = lowLevelThreshold;
    float const numerator = d <= t ? (d - minimumLevel) * s : (d - t) + (t - minimumLevel) * s;
    float const denominator = (t - minimumLevel) * s + top - t;
    // The denominator is 0 only when threshold, minimum and top coincide; the position is then 0.
    return denominator > 0.0f ? numerator / denominator : 0.0f;
}

float LevelMeter::getLinearScalePosition(float amplitude) const
{
    // Shifts dBFS into scale units: on K-20 an amplitude of 1.0 reads 20 and an amplitude of 0.1
    // (-20 dBFS) reads 0.
    return getScalePosition(MathEx::toDecibel(amplitude, minimumLevel - top) + top);
}

std::list<std::shared_ptr<BasePropertyRepresentation>> LevelMeter::getSettingsRepresentations()
{
    using localization::translate;
    auto tr = [](char const* text) { return juce::translate(text).toStdString(); };
    std::list<std::shared_ptr<BasePropertyRepresentation>> rows;
    // Choice rows store the enum value; text rows offer the listed suggestions but are read back
    // as numbers in settingsChanged.
    rows.push_back(std::make_shared<MultipleChoiceRepresentation<LevelMeterMode>>(
        scaleSetting, translate("Meter scales"),
        std::vector<std::tuple<LevelMeterMode, std::string>>{{digitalFullScale, tr("Digital full-scale")},
                                                             {k20, tr("K-20 (K-System large theater)")},
                                                             {k14, tr("K-14 (K-System home theater)")},
                                                             {k12, tr("K-12 (K-System broadcast)")}}));
    rows.push_back(std::make_shared<MultipleChoiceRepresentation<MeasurementMode>>(
        measurementModeSetting, translate("Measurement mode"),
        std::vector<std::tuple<MeasurementMode, std::string>>{{samplePeak, tr("Sample peak")},
                                                              {truePeak, tr("True peak")}}));
    rows.push_back(
        std::make_shared<TextEditorRepresentation>(peakHoldTimeSetting, translate("Peak hold time (s)"),
                                                   std::list<std::string>{"3", "5", "10", "30", "60"}));
    rows.push_back(
        std::make_shared<TextEditorRepresentation>(dropRateSetting, translate("Level drop rate (dB/s)"),
                                                   std::list<std::string>{"24", "48", "72", "96"}));
    rows.push_back(std::make_shared<TextEditorRepresentation>(
        lowLevelThresholdSetting, translate("Level Scale Threshold (dB)"),
        std::list<std::string>{"-16", "-20", "-24", "-28", "-32", "-36", "-40", "-48"}));
    rows.push_back(std::make_shared<TextEditorRepresentation>(
        lowLevelScaleSetting, translate("Downscaling factor for low levels"),
        std::list<std::string>{"1", "2", "4", "6", "8"}));
    return rows;
}

void LevelMeter::settingsChanged()
{
    // Message thread only (the dialog, its rows and the container live there).
    dropRate = std::max(settings.getProperty<float>(dropRateSetting, 48.0f), 0.0f);
    // std::max returns NaN when given NaN first, so this check is still needed after it.
    if (!(dropRate >= 0.0f))
        dropRate = 0.0f;
    float const hold = settings.getProperty<float>(peakHoldTimeSetting, 3.0f);
    holdTime = std::isnan(hold) ? 3.0f : std::clamp(hold, 0.0f, 60.0f);
    // True peak measures with 4x oversampling, and sample peak without it.
    setOversamplingFactor(
        settings.getProperty<MeasurementMode>(measurementModeSetting, truePeak) == truePeak ? 4 : 1);

    auto chosen = settings.getProperty<LevelMeterMode>(scaleSetting, digitalFullScale);
    // Unknown stored values fall back to digital full scale.
    if (chosen < digitalFullScale || chosen > k12)
        chosen = digitalFullScale;
    auto const zones = zonesFor(chosen);
    scale = chosen;
    top = zones.top;
    lowerZoneThreshold = zones.lowerZone;
    upperZoneThreshold = zones.upperZone;
    minimumLevel = -100.0f;
    float const threshold = settings.getProperty<float>(lowLevelThresholdSetting, -20.0f);
    // The clamp bounds are valid because every scale's top is at least 0, above the minimum of
    // -100.
    lowLevelThreshold = std::isnan(threshold) ? -20.0f : std::clamp(threshold, minimumLevel, top);
    // The setting is a divisor: 4 gives a factor of 0.25, and values outside 1 to 64 are clamped.
    lowLevelScaleFactor =
        1.0f / static_cast<float>(std::clamp(settings.getProperty<int>(lowLevelScaleSetting, 1), 1, 64));

    updateAxis();
    reset();
}

void LevelMeter::resized()
{
    BaseAnalyzer::resized();
    updateLayout();
}

void LevelMeter::colourChanged()
{
    backgroundColour = findColour(BaseTheme::darkBackgroundColourId);
    // An opaque, brightened copy of the background, so bars stand out even on a translucent
    // background.
    barBackgroundColour = backgroundColour.withAlpha(1.0f).brighter(0.2f);
    yellowZoneColour = findColour(BaseTheme::meterWarningColourId);
    redZoneColour = findColour(BaseTheme::meterOverColourId);
    greenZoneColour = findColour(BaseTheme::meterNormalColourId);
    repaint();
}

// With an empty map (no speaker sorting) and for positions outside it, the display position is the
// channel itself.
int LevelMeter::channelAt(int displayPosition) const
{
    if (displayPosition >= 0 && displayPosition < static_cast<int>(channelMap.size()))
        return channelMap[static_cast<std::size_t>(displayPosition)];
    return displayPosition;
}

void LevelMeter::updateLayout()
{
    int const w = getWidth();
    int const h = getHeight();
    if (w < 1 || h < 1)
        return;
    // Bars stand upright when the component is at least as tall as it is wide.
    bool const vertical = w <= h;
    bool const full = viewMode == fullView;
    int const n = getFormat().getNumChannels();
    // At least 1, so the divisions below never divide by zero when there are no channels.
    int const count = std::max(n, 1);

    int a = 0;
    int b = 0;
    int g = 1;
    // In full view, a is the readout's size along the bar axis, b the overload box depth, and g
    // the gap between horizontal bars; in compact view all three are 0 except g.
    if (full)
    {
        axisThickness = vertical ? 30 : 18;
        margin = 12;
        a = vertical ? 18 : 36;
        b = 8;
        g = 8;
        // A strip 18 pixels high along the bottom, to the right of the axis, for the overall peak.
        summaryRectangle = {std::min(axisThickness, w), h - 18, std::abs(w - axisThickness), 18};
    }
    else
    {
        axisThickness = 0;
        margin = 1;
        summaryRectangle = {};
    }
    getSettingsButton()->setVisible(full);

    auto const size = static_cast<std::size_t>(std::max(n, 0));
    barRectangles.assign(size, {});
    overloadRectangles.assign(size, {});
    readoutRectangles.assign(size, {});
    int const t = axisThickness;
    int const m = margin;
    if (vertical)
    {
        // Example: 200 x 400 px, full view, stereo: step (200 - 30 - 12) / 2 = 79, bars at x 42
        // and 121, each 67 wide, from y 20 and 342 tall.
        int const step = (w - t - m) / count;
        for (std::size_t i = 0; i < size; ++i)
        {
            juce::Rectangle<int> bar(m + t + static_cast<int>(i) * step, m + b, std::max(step - m, 1),
                                     h - a - 2 * m - 2 * b);
            barRectangles[i] = bar;
            overloadRectangles[i] = {bar.getX(), m, bar.getWidth(), full ? b - 4 : 0};
            readoutRectangles[i] = {bar.getX() - 3, bar.getBottom(), bar.getWidth() + 6, a};
        }
        axis->setBounds(m, b, t, h - a - 2 * b);
    }
    else
    {
        int const length = w - b - a - 2 * m;
        // Example: 400 x 120 px, full view, stereo: length 400 - 8 - 36 - 24 = 332, thickness (120
        // - 8 - 18 - 24 - 8) / 2 = 31, bars at y 12 and 51.
        int const thickness = (h - b - t - 2 * m - (n - 1) * g) / count;
        for (std::size_t i = 0; i < size; ++i)
        {
            juce::Rectangle<int> bar(m + a, m + static_cast<int>(i) * (thickness + g), length,
                                     std::max(thickness, 1));
            barRectangles[i] = bar;
            // Overload boxes sit past the bars' far end and are 4 pixels deep in full view, empty
            // in compact view.
            overloadRectangles[i] = {w - m - b + 4, bar.getY(), full ? b - 4 : 0, bar.getHeight()};
            readoutRectangles[i] = {m, bar.getY(), a - 4, bar.getHeight()};
        }
        axis->setBounds(a, h - b - m - t, 2 * m + length, t);
    }
    axis->setVisible(full);
    axis->setPlacement(vertical ? AxisPlacement::left : AxisPlacement::below);
    axis->setMargin(m + 1);
    repaint();
}

// Each speaker in speakerOrder claims the first channel carrying it that is still unclaimed.
// Channels with duplicate or unlisted speakers follow in their own order, so every channel appears
// exactly once.
void LevelMeter::updateChannelMap()
{
    channelMap.clear();
    if (channelSorting != bySpeaker)
        return;
    auto const& ids = getFormat().speakerIds;
    std::vector<bool> taken(ids.size(), false);
    for (auto const speaker : speakerOrder)
        for (std::size_t c = 0; c < ids.size(); ++c)
            if (!taken[c] && ids[c] == speaker)
            {
                taken[c] = true;
                channelMap.push_back(static_cast<int>(c));
                break;
            }
    for (std::size_t c = 0; c < ids.size(); ++c)
        if (!taken[c])
            channelMap.push_back(static_cast<int>(c));
}

void LevelMeter::updateAxis()
{
    axis->setValueRange({static_cast<double>(minimumLevel), static_cast<double>(top)});
    std::list<Axis::Marker> markers;
    auto addCandidate = [&](float value)
    {
        float const p = getScalePosition(value);
        // Markers are placed through getScalePosition, so they follow the compressed low section;
        // values above top map beyond 1 and are dropped.
        if (p >= 0.0f && p <= 1.0f)
            markers.push_back({juce::String(value), p});
    };
    // Every 10 dB in the low range, then every 2 dB from -18 up to 20.
    for (int v = -100; v <= -20; v += 10)
        addCandidate(static_cast<float>(v));
    for (int v = -18; v <= 20; v += 2)
        addCandidate(static_cast<float>(v));
    axis->setCustomMarkers(markers);
}

void LevelMeter::paint(juce::Graphics& g)
{
    g.fillAll(backgroundColour);
    int const n = getFormat().getNumChannels();
    // Until reset has sized the vectors to the format's channel count, only the background is
    // drawn.
    if (static_cast<int>(barRectangles.size()) != n || static_cast<int>(heldPeaks.size()) != n ||
        static_cast<int>(peakDisplayLevels.size()) != n || static_cast<int>(rmsDisplayLevels.size()) != n)
        return;
    bool const vertical = getWidth() <= getHeight();
    bool const full = viewMode == fullView;

    for (int i = 0; i < n; ++i)
    {
        auto const bar = barRectangles[static_cast<std::size_t>(i)];
        if (bar.getWidth() < 1 || bar.getHeight() < 1)
            continue;
        // Bar i shows the channel channelMap puts at display position i.
        int const c = channelAt(i);
        if (c < 0 || c >= n)
            continue;
        auto const uc = static_cast<std::size_t>(c);
        g.setColour(barBackgroundColour);
        g.fillRect(bar);

        int const far = vertical ? bar.getHeight() : bar.getWidth();
        // Distance of a scale position from the bar's zero end, in whole pixels.
        auto extent = [&](float p)
        {
            // A vertical bar truncates the distance from the top, so p = 1 reaches it exactly.
            // With height 342, p = 0.85 truncates 51.3 to 51 and gives 291.
            if (vertical)
                return bar.getHeight() - static_cast<int>((1.0f - p) * static_cast<float>(bar.getHeight()));
            return static_cast<int>(p * static_cast<float>(bar.getWidth()));
        };
        auto fillSegment = [&](int from, int to, juce::Colour colour)
        {
            if (to <= from)
                return;
            g.setColour(colour);
            if (vertical)
                g.fillRect(bar.getX(), bar.getBottom() - to, bar.getWidth(), to - from);
            else
                g.fillRect(bar.getX() + from, bar.getY(), to - from, bar.getHeight());
        };
        auto drawLine = [&](int at, juce::Colour colour)
        {
            // The 2-pixel line is kept inside the bar, so a silent channel's line sits at the
            // bottom and an over-scale level's at the far end.
            at = std::clamp(at, 2, far);
            g.setColour(colour);
            if (vertical)
                g.fillRect(bar.getX(), bar.getBottom() - at, bar.getWidth(), 2);
            else
                g.fillRect(bar.getX() + at - 2, bar.getY(), 2, bar.getHeight());
        };

        // With the digital scale and the example zones in getScalePosition, -10 dB maps to 0.75
        // and -14 dB to 0.65 of the bar.
        int const upper = extent(getScalePosition(upperZoneThreshold));
        int const lower = extent(getScalePosition(lowerZoneThreshold));
        int const peak = extent(getLinearScalePosition(peakDisplayLevels[uc]));
        int const hold = extent(getLinearScalePosition(heldPeaks[uc]));
        int const rms = extent(getLinearScalePosition(rmsDisplayLevels[uc]));

        // Each colour covers only the part of its zone the peak reaches, and fillSegment skips
        // empty ranges, so red appears only above upper.
        fillSegment(0, std::min({peak, lower, far}), greenZoneColour);
        if (peak > lower)
            fillSegment(lower, std::min({peak, upper, far}), yellowZoneColour);
        if (upper > lower)
            fillSegment(upper, std::min(peak, far), redZoneColour);

        // The hold line takes the colour of the zone it sits in.
        drawLine(hold, hold <= lower ? greenZoneColour : (hold <= upper ? yellowZoneColour : redZoneColour));
        drawLine(rms, juce::Colours::white);

        if (!full)
            continue;
        // Lit at full scale (amplitude 1.0) on every scale.
        g.setColour(heldPeaks[uc] >= 1.0f ? redZoneColour : barBackgroundColour);
        g.fillRect(overloadRectangles[static_cast<std::size_t>(i)]);

        float const value = MathEx::toDecibel(heldPeaks[uc]) + top;
        // The readout turns red at a reading of 0: the held peak reaches 10^(-top/20), which is
        // 0.1 on K-20 and 1.0 on digital full scale.
        g.setColour(heldPeaks[uc] >= std::pow(10.0f, -top / 20.0f) ? redZoneColour : juce::Colours::white);
        g.drawText(levelText(value), readoutRectangles[static_cast<std::size_t>(i)],
                   vertical ? juce::Justification::centredBottom : juce::Justification::centredRight, false);
    }

    if (!full || summaryRectangle.isEmpty())
        return;
    // The summary shows the overall peak in dBFS, unshifted by top.
    float const d = MathEx::toDecibel(overallPeak);
    juce::String text;
    // The label is added only when the strip is wider than 96 pixels.
    if (summaryRectangle.getWidth() > 96)
        text << (oversamplingFactor >= 4 ? juce::translate("True peak") : juce::translate("Peak")) << ": ";
    text << levelText(d);
    // Red from full scale on every scale, like the overload boxes.
    g.setColour(d >= 0.0f ? redZoneColour : juce::Colours::white);
    g.drawText(text, summaryRectangle, juce::Justification::centredTop, true);
}

} // namespace duvo
