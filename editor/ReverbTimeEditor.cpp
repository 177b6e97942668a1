#include "editor/ReverbTimeEditor.h"

#include "editor/ReverbBandMap.h"

namespace duvo::audio
{

void ReverbTimeEditor::updateCursorText()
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
                          juce::String::formatted(
                              ", %.1f%%", double(ReverbBandMap::decibelToTimePercent(definition.gain))));
    }
    else if (focused == leftBandwidthHandle || focused == rightBandwidthHandle)
    {
        setCursorInfo(juce::String::formatted(juce::translate("%.2f oct."), double(definition.bandwidth)));
    }
    else if (focused == leftSlopeHandle || focused == rightSlopeHandle)
    {
        setCursorInfo(juce::String::formatted(
            juce::translate("%.1f %%/oct."), double(ReverbBandMap::decibelToSlopePercent(definition.slope))));
    }
}

} // namespace duvo::audio
