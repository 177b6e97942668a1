// Equaliser curve editor at its size in the 880-wide product editor (500 x 213), 48 kHz (20 Hz to 24 kHz),
// five bands as the product shows them: the work after one band edit and one full paint.
#include "tests/support/EqualizerBands.h"
#include "ui/components/EqualizerCurveEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using duvo::EqualizerCurveEditor;

void setUpEditor(EqualizerCurveEditor& editor)
{
    editor.setSize(500, 213);
    duvo::test::setUpProductEqualizer(editor);
}

// Moves the peak band by 1 Hz up and back on alternate calls, as the steps of a drag do.
struct PeakNudger
{
    EqualizerCurveEditor& editor;
    EqualizerCurveEditor::BandDefinition band = editor.getBand(2);
    float step = 1.0f;

    void operator()()
    {
        band.frequency += step;
        step = -step;
        editor.setBand(2, band, true);
    }
};

// One band edit: the edited band is evaluated again, the others come from the cache, and all five curves
// are rebuilt.
void BM_CurveEditorOneBandChange(benchmark::State& state)
{
    EqualizerCurveEditor editor;
    setUpEditor(editor);
    PeakNudger nudge{editor};
    for (auto _ : state)
        nudge();
}
BENCHMARK(BM_CurveEditorOneBandChange)->Unit(benchmark::kMicrosecond);

// Baseline: every band evaluated again on each update (no response cache), forced by a new frequency range.
void BM_CurveEditorAllBandsRecomputed(benchmark::State& state)
{
    EqualizerCurveEditor editor;
    setUpEditor(editor);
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
    setUpEditor(editor);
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
    setUpEditor(editor);
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    PeakNudger nudge{editor};
    for (auto _ : state)
    {
        nudge();
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_CurveEditorChangeAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace
