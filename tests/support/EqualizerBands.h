#pragma once

// The equaliser editor as the product shows it at 48 kHz: gain range -12 to 12 dB, 20 Hz to 24 kHz, and five
// bands (low cut, low shelf on the left channel, peak, high shelf on the side signal, high cut) in the
// product's band colours. Shared by the editor tests' pictures and the editor benchmark.
#include "ui/components/EqualizerCurveEditor.h"

namespace duvo::test
{

inline void setUpProductEqualizer(EqualizerCurveEditor& editor)
{
    editor.largeGainlessHandles = false;
    editor.setGainRange({-12.0f, 12.0f});
    editor.setFrequencyRange({20.0f, 24000.0f});
    struct Setting
    {
        int type;
        float frequency, gain, bandwidth, slope;
        int channelMode;
    };
    Setting const settings[] = {{3, 40.0f, 0.0f, 1.0f, 24.0f, 0},
                                {0, 200.0f, 4.0f, 1.0f, 12.0f, 3},
                                {1, 2000.0f, -6.0f, 1.5f, 12.0f, 0},
                                {2, 6000.0f, 3.0f, 1.0f, 12.0f, 2},
                                {6, 15000.0f, 0.0f, 1.0f, 18.0f, 0}};
    for (int id = 0; id < 5; ++id)
    {
        auto const& s = settings[id];
        EqualizerCurveEditor::BandDefinition b;
        b.type = s.type;
        b.frequency = s.frequency;
        b.gain = s.gain;
        b.bandwidth = s.bandwidth;
        b.slope = s.slope;
        b.channelMode = s.channelMode;
        b.colour = juce::Colour::fromHSV(0.2f * static_cast<float>(id), 1.0f, 1.0f, 1.0f);
        editor.setBand(id, b, true);
    }
}

} // namespace duvo::test
