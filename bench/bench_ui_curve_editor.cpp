// Equaliser curve editor at its size in the 880-wide product editor (500 x 213), 48 kHz (20 Hz to 24 kHz),
// five bands as the product shows them: the work after one band edit and one full paint.
#include "ui/components/EqualizerCurveEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using duvo::EqualizerCurveEditor;

void setUpProductBands(EqualizerCurveEditor& editor)
{
    editor.largeGainlessHandles = false;
    editor.setSize(500, 213);
    editor.setGainRange({-12.0f, 12.0f});
    editor.setFrequencyRange({20.0f, 24000.0f});
    struct Setting
    {
        int type;
        float frequency, gain, bandwidth, slope;
        float hue;
    };
    Setting const settings[] = {{3, 40.0f, 0.0f, 1.0f, 24.0f, 0.0f},
                                {0, 200.0f, 3.0f, 1.0f, 12.0f, 0.2f},
                                {1, 2000.0f, -4.0f, 1.5f, 12.0f, 0.4f},
                                {2, 6000.0f, 2.0f, 1.0f, 12.0f, 0.6f},
                                {6, 15000.0f, 0.0f, 1.0f, 18.0f, 0.8f}};
    for (int id = 0; id < 5; ++id)
    {
        auto const& s = settings[id];
        EqualizerCurveEditor::BandDefinition b;
        b.type = s.type;
        b.frequency = s.frequency;
        b.gain = s.gain;
        b.bandwidth = s.bandwidth;
        b.slope = s.slope;
        b.colour = juce::Colour::fromHSV(s.hue, 1.0f, 1.0f, 1.0f);
        editor.setBand(id, b, true);
    }
}

// One band edit (as a drag step delivers it): the edited band is evaluated again, the others come from
// the cache, and all five curves are rebuilt.
void BM_CurveEditorOneBandChange(benchmark::State& state)
{
    EqualizerCurveEditor editor;
    setUpProductBands(editor);
    auto band = editor.getBand(2);
    float step = 1.0f;
    for (auto _ : state)
    {
        band.frequency += step;
        step = -step;
        editor.setBand(2, band, true);
    }
}
BENCHMARK(BM_CurveEditorOneBandChange)->Unit(benchmark::kMicrosecond);

// Baseline: every band evaluated again on each update (no response cache), forced by a new frequency range.
void BM_CurveEditorAllBandsRecomputed(benchmark::State& state)
{
    EqualizerCurveEditor editor;
    setUpProductBands(editor);
    float top = 24000.0f;
    for (auto _ : state)
    {
        top = top == 24000.0f ? 24001.0f : 24000.0f;
        editor.setFrequencyRange({20.0f, top});
    }
}
BENCHMARK(BM_CurveEditorAllBandsRecomputed)->Unit(benchmark::kMicrosecond);

// A full paint of the editor as it stands (outlines already prepared).
void BM_CurveEditorPaint(benchmark::State& state)
{
    EqualizerCurveEditor editor;
    setUpProductBands(editor);
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_CurveEditorPaint)->Unit(benchmark::kMicrosecond);

// A band edit followed by the paint it causes (outlines of the changed curves prepared again).
void BM_CurveEditorChangeAndPaint(benchmark::State& state)
{
    EqualizerCurveEditor editor;
    setUpProductBands(editor);
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    auto band = editor.getBand(2);
    float step = 1.0f;
    for (auto _ : state)
    {
        band.frequency += step;
        step = -step;
        editor.setBand(2, band, true);
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_CurveEditorChangeAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
