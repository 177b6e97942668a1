/*
 * Builds the plug-in the way a host does and checks the editor it hands back. makePlugIn deletes
 * the saved editor settings file before creating a processor, and openEditor casts createEditor's
 * result to ProcessorEditorWrapper, which yields null for any other type. The tests check four
 * things: the wrapper carries the product UI and follows its size in both directions; a reopened
 * editor restores the size and tooltip switch the previous one stored; sizes stay unscaled under a
 * host scale factor; and editors can be opened and closed repeatedly while another thread
 * processes audio and sets a parameter.
 */
#include "editor/VidozevozOzuduzozaUI.h"
#include "presets/PersistentSettings.h"
#include "plugin/ProcessorEditorWrapper.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace processor_editor_wrapper_test
{

namespace
{

using duvo::audio::ProcessorUI;
using duvo::testing::runMessageLoop;

// A new instance, with no editor settings saved by an earlier test.
std::unique_ptr<juce::AudioProcessor> makePlugIn()
{
    // Every test starts from the default 880 x 608 with tooltips on. A size such as the 1100 x 720
    // stored by the reopen test would otherwise carry over into the next test.
    duvo::PersistentSettings::getPropertiesFileLocation("Dovidevar Immersive 2", 2).deleteFile();
    return std::unique_ptr<juce::AudioProcessor>(createPluginFilter());
}

std::unique_ptr<duvo::ProcessorEditorWrapper> openEditor(juce::AudioProcessor& plugIn)
{
    // The cast gives null if the editor is not a wrapper, so callers check the pointer with
    // ASSERT_NE before using it.
    auto* editor = dynamic_cast<duvo::ProcessorEditorWrapper*>(plugIn.createEditor());
    return std::unique_ptr<duvo::ProcessorEditorWrapper>(editor);
}

TEST(ProcessorEditorWrapper, HostGetsTheProductEditorWhichFollowsItsOwnSize)
{
    auto plugIn = makePlugIn();
    ASSERT_TRUE(plugIn->hasEditor());
    auto editor = openEditor(*plugIn);
    ASSERT_NE(editor, nullptr);
    auto* ui = editor->getUserInterface();
    ASSERT_NE(dynamic_cast<duvo::audio::VidozevozOzuduzozaUI*>(ui), nullptr);
    EXPECT_TRUE(ui->isPlugIn());
    // With no saved settings, 880 x 608 is the editor's default size.
    EXPECT_EQ(editor->getWidth(), 880);
    EXPECT_EQ(editor->getHeight(), 608);

    // A resize of the inner UI must reach the wrapper. Moving the UI to a new position must leave
    // the wrapper's size alone.
    ui->setSize(1000, 700);
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_EQ(editor->getHeight(), 700);
    ui->setTopLeftPosition(5, 5);
    EXPECT_EQ(editor->getWidth(), 1000);

    // A size the host imposes reaches the editor.
    editor->setSize(950, 650);
    EXPECT_EQ(ui->getWidth(), 950);
    EXPECT_EQ(ui->getHeight(), 650);

    // A component whose name matches no parameter gets -1 as its parameter index.
    juce::Label stranger;
    stranger.setName("no parameter has this name");
    EXPECT_EQ(editor->getControlParameterIndex(stranger), -1);
}

TEST(ProcessorEditorWrapper, ReopenedEditorHasTheSavedSizeAndTooltipSwitch)
{
    // Each inner block destroys its editor before the next opens on the same processor. The second
    // editor therefore sees what the first stored, and the third sees the stored 300 x 200 raised
    // back to 880 x 608.
    auto plugIn = makePlugIn();
    {
        auto editor = openEditor(*plugIn);
        editor->getUserInterface()->setSize(1100, 720);
        editor->getUserInterface()->setProperty(ProcessorUI::enableTooltipsPropertyId, false, true);
    }
    {
        auto editor = openEditor(*plugIn);
        auto* ui = editor->getUserInterface();
        EXPECT_EQ(editor->getWidth(), 1100);
        EXPECT_EQ(editor->getHeight(), 720);
        EXPECT_FALSE(ui->getProperty<bool>(ProcessorUI::enableTooltipsPropertyId, true));
        // Smaller than the editor's own size: raised to it.
        ui->setSize(300, 200);
    }
    {
        auto editor = openEditor(*plugIn);
        EXPECT_EQ(editor->getWidth(), 880);
        EXPECT_EQ(editor->getHeight(), 608);
        editor->getUserInterface()->setProperty(ProcessorUI::enableTooltipsPropertyId, true, true);
    }
}

TEST(ProcessorEditorWrapper, HostScaleDrawsLargerWhileSizesStayUnscaled)
{
    auto plugIn = makePlugIn();
    for (float const scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        auto editor = openEditor(*plugIn);
        // The scale goes into the editor's transform only. Width, UI width and the stored width
        // property all stay 880. The transformed corner and the snapshot grow with it: at 1.5 the
        // corner maps to x 1320 and the image is 1320 px wide.
        editor->setScaleFactor(scale);
        auto* ui = editor->getUserInterface();
        EXPECT_EQ(editor->getWidth(), 880);
        EXPECT_EQ(ui->getWidth(), 880);
        EXPECT_EQ(ui->getProperty<int>(ProcessorUI::widthPropertyId, 0), 880);
        // What the host's window gets: the editor's bounds through its transform.
        auto const onScreen = juce::Point<float>(880.0f, 608.0f).transformedBy(editor->getTransform());
        EXPECT_NEAR(onScreen.x, 880.0f * scale, 0.5f);
        auto const image = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
        EXPECT_EQ(image.getWidth(), juce::roundToInt(880 * scale));
    }
}

TEST(ProcessorEditorWrapper, OpeningAndClosingWhileAudioRunsIsSafe)
{
    auto plugIn = makePlugIn();
    // prepareToPlay runs before the audio thread starts, so processBlock never runs unprepared.
    // Seed 7 makes the noise (samples between -0.1 and 0.1) the same on every run.
    plugIn->prepareToPlay(48000.0, 128);
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            juce::Random random(7);
            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 128; ++i)
                        buffer.setSample(c, i, random.nextFloat() * 0.2f - 0.1f);
                plugIn->processBlock(buffer, midi);
                // Setting a parameter from the audio thread on every block makes parameter
                // notifications overlap with editors being built and torn down.
                auto* parameter = plugIn->getParameters()[8];
                parameter->setValueNotifyingHost(random.nextFloat());
            }
        });
    // Each editor is destroyed at the end of its iteration, after a short message loop run, while
    // processBlock keeps going.
    for (int i = 0; i < 50; ++i)
    {
        auto editor = openEditor(*plugIn);
        ASSERT_NE(editor, nullptr);
        runMessageLoop(5);
    }
    // The thread is stopped and joined before releaseResources, so no block is processed after the
    // processor's resources are released.
    running.store(false);
    audio.join();
    plugIn->releaseResources();
}

} // namespace

} // namespace processor_editor_wrapper_test
