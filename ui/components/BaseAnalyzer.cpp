#include "ui/components/BaseAnalyzer.h"

#include "ui/FontAwesome.h"

#include <cmath>
#include <iostream>
#include <thread>

namespace duvo
{

namespace
{
constexpr int analysisPeriodMs = 40;
constexpr float silenceRms = 1.0e-10f;
// Frames the queue holds beyond one second, so that the block that crosses the second still fits.
constexpr int queueHeadroomFrames = 16384;

// RMS over every sample of every channel.
float overallRms(audio::Signal32 const& block)
{
    int const channels = block.getNumOfChannels();
    if (channels <= 0)
        return 0.0f;
    double sumOfSquares = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double const r = block.getRms(c);
        sumOfSquares += r * r;
    }
    return static_cast<float>(std::sqrt(sumOfSquares / channels));
}
} // namespace

BaseAnalyzer::BaseAnalyzer()
{
    startTimer(analysisPeriodMs);
    setWantsKeyboardFocus(false);

    settingsButton =
        std::make_unique<IconButton>(juce::translate("Settings"), juce::translate("Show Analyzer Settings"));
    addChildComponent(settingsButton.get());
    settingsButton->setIconFromFontAwesome(juce::String::fromUTF8(FontAwesomeIcons::WRENCH.utf8));
    settingsButton->setButtonStyle(IconButton::Flat);
    settingsButton->addListener(this);
    settingsButton->setColour(juce::TextButton::textColourOffId, juce::Colours::white.withBrightness(0.7f));

    settings.addListener(this);
}

BaseAnalyzer::~BaseAnalyzer()
{
    stopTimer();
    if (auto* dialog = settingsDialog.getComponent())
    {
        // The dialog edits this analyser's container: it must not outlive it.
        dialog->removeListener(this);
        delete dialog;
    }
    settingsButton.reset();
    settings.removeListener(this);
    closeQueue();
}

void BaseAnalyzer::closeQueue()
{
    queueOpen.store(false, std::memory_order_seq_cst);
    while (writersInside.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void BaseAnalyzer::openQueue()
{
    queueOpen.store(true, std::memory_order_seq_cst);
}

void BaseAnalyzer::write(audio::Signal32 const& block)
{
    writersInside.fetch_add(1, std::memory_order_seq_cst);
    if (queueOpen.load(std::memory_order_seq_cst))
    {
        bool const silent = block.isEmpty() || overallRms(block) <= silenceRms;
        if (!silent)
            suspended.store(false, std::memory_order_release);
        if (!suspended.load(std::memory_order_acquire))
        {
            if (block.getNumOfChannels() != queue.getNumChannels())
                mismatchedBlocks.fetch_add(1, std::memory_order_relaxed);
            else if (!queue.push(block))
                overflowBlocks.fetch_add(1, std::memory_order_relaxed);
        }
    }
    else
    {
        mismatchedBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    writersInside.fetch_sub(1, std::memory_order_seq_cst);
}

void BaseAnalyzer::setFormat(audio::AudioFormat const& newFormat)
{
    std::lock_guard lock(queueLock);
    if (&newFormat != &format)
        format = newFormat;
    double const rate = format.sampleRate > 0.0 ? format.sampleRate : 0.0;
    windowLength = hopLength = static_cast<int>(std::nearbyint(rate / 50.0));

    int const channels = format.getNumChannels();
    closeQueue();
    discardedFrames += static_cast<std::uint64_t>(queue.getNumQueued());
    queue.allocate(channels, rate > 0.0 ? static_cast<int>(rate) + queueHeadroomFrames : 0);
    window = audio::Signal32(std::max(channels, 1), std::max(windowLength, 1), 0.0f);
    overflowBlocksSeen = overflowBlocks.load(std::memory_order_relaxed);
    suspended.store(false, std::memory_order_release);
    openQueue();
}

void BaseAnalyzer::reset()
{
    std::lock_guard lock(queueLock);
    discardedFrames += static_cast<std::uint64_t>(queue.clear());
    suspended.store(false, std::memory_order_release);
}

void BaseAnalyzer::setTimeFormat(TimeFormatSettings const& newSettings)
{
    timeFormat = newSettings;
    repaint();
}

void BaseAnalyzer::timerCallback()
{
    std::lock_guard lock(queueLock);

    auto const overflows = overflowBlocks.load(std::memory_order_relaxed);
    if (overflows != overflowBlocksSeen)
    {
        // The message thread fell more than a second behind: restart from the newest audio.
        overflowBlocksSeen = overflows;
        ++reportedOverflows;
        discardedFrames += static_cast<std::uint64_t>(queue.clear());
        std::cerr << "Analyzer queue overflow occurred" << std::endl;
        return;
    }

    if (windowLength <= 0 || queue.getNumQueued() <= windowLength)
        return;

    while (queue.getNumQueued() > windowLength)
    {
        queue.peek(window, windowLength);
        bool const active = analyze(window, analysisPosition);
        suspended.store(!active, std::memory_order_release);
        queue.skip(hopLength);
    }
    repaint();
}

void BaseAnalyzer::onApply(PropertyEditor*, PropertyContainer*)
{
    std::lock_guard lock(queueLock);
    settingsChanged();
}

void BaseAnalyzer::propertyChanged(int, Variant const&)
{
    settingsChanged();
}

void BaseAnalyzer::buttonClicked(juce::Button* button)
{
    if (button != settingsButton.get() || settingsDialog != nullptr)
        return;
    juce::Component::SafePointer<BaseAnalyzer> self(this);
    settingsDialog = PropertyEditor::showModalDialog(juce::translate("Analyzer Settings"), &settings, this,
                                                     getSettingsRepresentations(), this,
                                                     [self](int result)
                                                     {
                                                         if (self == nullptr || result != 1)
                                                             return;
                                                         std::lock_guard lock(self->queueLock);
                                                         self->settingsChanged();
                                                     });
}

void BaseAnalyzer::mouseDoubleClick(juce::MouseEvent const&)
{
    reset();
}

void BaseAnalyzer::resized()
{
    settingsButton->setVisible(hasSettings());
    settingsButton->setBounds(4, getHeight() - 28, 28, 28);
}

} // namespace duvo
