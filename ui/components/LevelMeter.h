#pragma once

#include "core/SampleRateConversion.h"
#include "ui/components/Axis.h"
#include "ui/components/BaseAnalyzer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace duvo
{

// The editor's multichannel output level meter: per channel, every 20 ms window, the sample peak (or the
// true peak on a four-times oversampled copy) and the RMS level (scaled so a full-scale sine reads like
// its peak), with instant rise and a fall at the drop rate in dB per second, a peak hold over the hold
// time, and the overall peak since the last reset. Scales: digital full scale or K-20, K-14, K-12, the
// region below the low-level threshold drawn compressed.
//
// A full view (own axis, readouts, overload boxes, summary line, settings button) or a compact view
// (bars only); bars stand vertically when the meter is at most as wide as it is high.
//
// Threads: write (from the base) on the audio thread; everything else on the message thread.
class LevelMeter : public BaseAnalyzer
{
public:
    enum LevelMeterMode : std::int32_t
    {
        digitalFullScale = 0,
        k20 = 1,
        k14 = 2,
        k12 = 3,
    };
    enum MeasurementMode : std::int32_t
    {
        samplePeak = 0,
        truePeak = 1,
    };
    enum ViewMode : std::int32_t
    {
        fullView = 0,
        compactView = 1,
    };
    enum ChannelSorting : std::int32_t
    {
        deliveredOrder = 0,
        bySpeaker = 1,
    };
    // Settings container ids.
    enum SettingId : int
    {
        scaleSetting = 0,
        measurementModeSetting = 1,
        peakHoldTimeSetting = 2,
        dropRateSetting = 3,
        lowLevelThresholdSetting = 4,
        lowLevelScaleSetting = 5,
    };

    LevelMeter();
    ~LevelMeter() override;

    void setLevelMeterMode(LevelMeterMode scale, float lowLevelThreshold, float minimumLevel);
    void setViewMode(ViewMode mode);
    // Seconds, unchecked.
    void setPeakHoldTime(float seconds);
    // 4 measures the true peak, below 2 the sample peak. Allocates (formats the oversampler).
    void setOversamplingFactor(int factor);
    void setChannelSorting(ChannelSorting sorting);

    void setFormat(audio::AudioFormat const& format) override;
    void reset() override;
    void playbackStateChanged(PlaybackState oldState, PlaybackState newState) override;
    bool analyze(audio::Signal32 const& window, long long position) override;
    bool hasSettings() const override { return viewMode == fullView; }
    std::list<std::shared_ptr<BasePropertyRepresentation>> getSettingsRepresentations() override;
    void settingsChanged() override;
    void resized() override;
    void colourChanged() override;
    void paint(juce::Graphics& g) override;

    // Place of a scale value (dB on the meter's scale) between the bottom (0) and the top (1).
    float getScalePosition(float scaleValue) const;
    // Place of a linear measured level.
    float getLinearScalePosition(float amplitude) const;

    // Measured state, linear, one value per channel.
    std::vector<float> const& getPeakDisplayLevels() const { return peakDisplayLevels; }
    std::vector<float> const& getRmsDisplayLevels() const { return rmsDisplayLevels; }
    std::vector<float> const& getHeldPeaks() const { return heldPeaks; }
    float getOverallPeak() const { return overallPeak; }
    float getDropRate() const { return dropRate; }
    float getHoldTime() const { return holdTime; }
    float getTop() const { return top; }
    float getMinimumLevel() const { return minimumLevel; }
    float getLowLevelThreshold() const { return lowLevelThreshold; }
    float getLowLevelScaleFactor() const { return lowLevelScaleFactor; }
    // 2, automatic: the bars run vertically when the meter is at most as wide as it is high.
    std::int32_t getOrientationMode() const { return orientationMode; }
    float getLowerZoneThreshold() const { return lowerZoneThreshold; }
    float getUpperZoneThreshold() const { return upperZoneThreshold; }
    LevelMeterMode getLevelMeterMode() const { return scale; }
    int getOversamplingFactor() const { return oversamplingFactor; }
    ViewMode getViewMode() const { return viewMode; }
    std::vector<int> const& getChannelMap() const { return channelMap; }
    std::vector<juce::Rectangle<int>> const& getBarRectangles() const { return barRectangles; }
    std::vector<juce::Rectangle<int>> const& getOverloadRectangles() const { return overloadRectangles; }
    std::vector<juce::Rectangle<int>> const& getReadoutRectangles() const { return readoutRectangles; }
    juce::Rectangle<int> getSummaryRectangle() const { return summaryRectangle; }
    Axis* getAxis() const { return axis.get(); }
    juce::Colour getBarBackgroundColour() const { return barBackgroundColour; }

private:
    void updateLayout();
    void updateChannelMap();
    void updateAxis();
    void prepareAnalysis(audio::Signal32 const& signal);
    void formatUpsampler();
    int channelAt(int displayPosition) const;

    float dropRate = 48.0f;
    float lowLevelScaleFactor = 0.25f;
    float top = 0.0f;
    float lowLevelThreshold = -100.0f;
    float minimumLevel = -100.0f;
    float lowerZoneThreshold = -14.0f;
    float upperZoneThreshold = -10.0f;
    std::int32_t axisThickness = 30;
    std::int32_t margin = 12;
    std::mutex meterLock;
    LevelMeterMode scale = digitalFullScale;
    ViewMode viewMode = fullView;
    std::int32_t orientationMode = 2;
    std::vector<float> rmsDisplayLevels;
    std::vector<float> peakDisplayLevels;
    std::vector<float> heldPeaks;
    std::list<std::vector<float>> peakHistory;
    float overallPeak = 0.0f;
    float holdTime = 3.0f;
    int oversamplingFactor = 4;
    audio::SampleRateConversion upsampler;
    bool upsamplerReady = false;
    std::vector<juce::Rectangle<int>> barRectangles;
    std::vector<juce::Rectangle<int>> overloadRectangles;
    std::vector<juce::Rectangle<int>> readoutRectangles;
    juce::Rectangle<int> summaryRectangle;
    std::unique_ptr<Axis> axis;
    juce::Colour backgroundColour;
    juce::Colour barBackgroundColour;
    juce::Colour yellowZoneColour;
    juce::Colour redZoneColour;
    juce::Colour greenZoneColour;
    ChannelSorting channelSorting = deliveredOrder;
    std::vector<int> channelMap;
};

} // namespace duvo
