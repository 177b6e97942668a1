// The product editor on the real processor (dark theme, 880 x 608, 48 kHz): the message thread's cost of a
// full refresh of every control, of the refresh after a preset's worth of parameter reports, and of one
// paint of the whole window; and the audio thread's cost of a 7.1.4 block with the editor closed and open
// while the host automates a parameter every block.
#include "editor/VidozevozOzuduzozaUI.h"
#include "plugin/VidozevozOzuduzozaProcessor.h"
#include "tests/support/ParameterIds.h"
#include "ui/SharedTheme.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{

using duvo::audio::AudioFormat;
using duvo::audio::SpeakerId;
using duvo::audio::VidozevozOzuduzozaProcessor;
using duvo::audio::VidozevozOzuduzozaUI;

struct ThemeScope
{
    ThemeScope()
    {
        duvo::theme::acquireTheme();
        duvo::theme::makeThemeDefault();
    }
    ~ThemeScope() { duvo::theme::releaseTheme(); }
};

AudioFormat format714()
{
    AudioFormat format;
    format.speakerIds = {SpeakerId::Left,         SpeakerId::Right,
                         SpeakerId::Center,       SpeakerId::LowFrequencyEffects,
                         SpeakerId::LeftSurround, SpeakerId::RightSurround,
                         SpeakerId::SideLeft,     SpeakerId::SideRight,
                         SpeakerId::TopFrontLeft, SpeakerId::TopFrontRight,
                         SpeakerId::TopRearLeft,  SpeakerId::TopRearRight};
    format.sampleRate = 48000.0;
    format.updateSpeakerDescriptions();
    return format;
}

void BM_EditorFullRefresh(benchmark::State& state)
{
    ThemeScope theme;
    VidozevozOzuduzozaProcessor processor;
    VidozevozOzuduzozaUI editor(&processor, &processor.getSettingsManager());
    for (auto _ : state)
        editor.updateParameterControls();
}
BENCHMARK(BM_EditorFullRefresh)->Unit(benchmark::kMicrosecond);

// Every parameter reported changed (as a preset load does), then the one message-loop turn that follows.
void BM_EditorPresetReportsRefresh(benchmark::State& state)
{
    ThemeScope theme;
    VidozevozOzuduzozaProcessor processor;
    VidozevozOzuduzozaUI editor(&processor, &processor.getSettingsManager());
    int turn = 0;
    for (auto _ : state)
    {
        float const fraction = (turn++ % 2) == 0 ? 0.25f : 0.75f;
        for (int id = 0; id < processor.getNumOfParameters(); ++id)
        {
            auto const d = processor.getParameterDescription(id);
            processor.setParameterValue(id, d.minValue + fraction * (d.maxValue - d.minValue), nullptr, true);
        }
        editor.handlePendingUpdates();
    }
}
BENCHMARK(BM_EditorPresetReportsRefresh)->Unit(benchmark::kMicrosecond);

void BM_EditorPaint(benchmark::State& state)
{
    ThemeScope theme;
    VidozevozOzuduzozaProcessor processor;
    VidozevozOzuduzozaUI editor(&processor, &processor.getSettingsManager());
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_EditorPaint)->Unit(benchmark::kMicrosecond);

// One 512-sample 7.1.4 block; argument 1 keeps the editor open (listening to the processor).
void BM_AudioBlock714(benchmark::State& state)
{
    ThemeScope theme;
    VidozevozOzuduzozaProcessor processor;
    auto const format = format714();
    processor.setFormat(format, format);
    std::unique_ptr<VidozevozOzuduzozaUI> editor;
    if (state.range(0) != 0)
        editor = std::make_unique<VidozevozOzuduzozaUI>(&processor, &processor.getSettingsManager());
    duvo::audio::Signal32 input(12, 512);
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < 512; ++i)
            input.getWriteChannelPtr(c)[i] = ((i * 7 + c * 13) % 101) / 101.0f - 0.5f;
    for (int i = 0; i < 50; ++i)
        benchmark::DoNotOptimize(processor.process(input, false));
    float pan = 0.0f;
    for (auto _ : state)
    {
        // Host automation arrives on the audio thread: the open editor hears of it there.
        pan = pan > 50.0f ? -50.0f : pan + 1.0f;
        namespace Id = duvo::test::ParameterId;
        processor.setParameterValue(Id::reverbPanning(Id::Pan::panXOffset), pan, nullptr, true);
        benchmark::DoNotOptimize(processor.process(input, false));
    }
    state.SetLabel(state.range(0) != 0 ? "editor open" : "editor closed");
}
BENCHMARK(BM_AudioBlock714)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
