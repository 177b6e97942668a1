// The command-line host as a user runs it: what it renders and what it says when something is wrong.

#include "tools/BuiltBundle.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace duvo_host_command_test
{
namespace
{

struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

CommandResult runHost(juce::StringArray arguments)
{
    arguments.insert(0, DUVO_HOST_PROGRAM);
    arguments.add("--plugin");
    arguments.add(DUVO_BUILT_BUNDLE);
    juce::ChildProcess process;
    CommandResult result;
    if (!process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    result.exitCode = static_cast<int>(process.getExitCode());
    return result;
}

juce::File scratchFolder()
{
    // Inside the run's own home folder (see main).
    auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("command-test");
    folder.createDirectory();
    return folder;
}

std::unique_ptr<juce::AudioFormatReader> openWav(juce::File const& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(file.createInputStream().release(), true));
}

TEST(DuvoHostCommand, ClearErrors)
{
    juce::String const out = scratchFolder().getChildFile("error.wav").getFullPathName();
    struct Case
    {
        juce::StringArray arguments;
        char const* message;
    };
    std::vector<Case> const cases{
        {{"--input", "/no/such/file.wav", "--output", out}, "input file not found: /no/such/file.wav"},
        {{"--preset", "No Such Preset", "--output", out}, "Unknown preset \"No Such Preset\""},
        {{"--param", "No Such Parameter=1", "--output", out}, "Unknown parameter \"No Such Parameter\""},
        {{"--param", "Freeze=Maybe", "--output", out}, "\"Maybe\" is no value of \"Freeze\""},
        {{"--layout", "9.1.6", "--output", out}, "The plug-in refuses the layout"},
        {{"--layout", "ambisonic", "--output", out}, "The plug-in refuses the layout"},
        {{"--layout", "quad", "--output", out}, "unknown layout \"quad\""},
        {{"--latency", "300", "--output", out}, "processing latency must be 0, 512, 1024 or 2048"},
        {{"--bogus", "1"}, "unknown option --bogus"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" ").toStdString());
        CommandResult const result = runHost(c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.output.contains(c.message)) << result.output;
        EXPECT_FALSE(juce::File(out).exists());
    }
}

TEST(DuvoHostCommand, RendersTheDemonstrationInFivePointOne)
{
    juce::File const out = scratchFolder().getChildFile("demo-51.wav");
    CommandResult const result = runHost(
        {"--layout", "5.1", "--preset", "Cathedral", "--tail", "0.5", "--output", out.getFullPathName()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("Wrote " + out.getFullPathName())) << result.output;

    auto reader = openWav(out);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 6u);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(48000 * 4.0)); // 3.5 s and the tail
    juce::AudioBuffer<float> audio(6, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    for (int c : {0, 1, 2, 4, 5}) // every full-range speaker carries sound, the LFE (3) none
        EXPECT_GT(audio.getRMSLevel(c, 0, audio.getNumSamples()), 1e-4f) << "channel " << c;
    out.deleteFile();
}

// A WAV file in, with a processing latency: the host compensates it, so the dry impulse stays in place.
TEST(DuvoHostCommand, InputFileWithLatencyStaysAligned)
{
    juce::File const in = scratchFolder().getChildFile("impulse.wav");
    juce::File const out = scratchFolder().getChildFile("impulse-out.wav");
    {
        juce::AudioBuffer<float> impulse(2, 44100);
        impulse.clear();
        impulse.setSample(0, 20000, 0.5f);
        impulse.setSample(1, 20000, 0.5f);
        in.deleteFile();
        auto stream = in.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), 44100.0, 2, 32, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(impulse, 0, impulse.getNumSamples());
    }
    CommandResult const result =
        runHost({"--input", in.getFullPathName(), "--output", out.getFullPathName(), "--latency", "1024",
                 "--block", "300", "--tail", "0.2", "--param", "Dry Mute=Off", "--param", "Reverb Mute=On",
                 "--param", "ER Mute=On"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("latency 1024 samples")) << result.output;

    auto reader = openWav(out);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    ASSERT_EQ(reader->lengthInSamples, 44100 + static_cast<juce::int64>(0.2 * 44100));
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    for (int c = 0; c < 2; ++c)
    {
        int peakAt = 0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs(audio.getSample(c, i)) > std::abs(audio.getSample(c, peakAt)))
                peakAt = i;
        EXPECT_EQ(peakAt, 20000) << "channel " << c;
        EXPECT_NEAR(audio.getSample(c, peakAt), 0.5f, 0.03f);
    }
    in.deleteFile();
    out.deleteFile();
}

// The bundle carries the German translation: a German user's host lists the parameters, their values and
// the step names in German.
TEST(DuvoHostCommand, AGermanUsersHostListsTheParametersInGerman)
{
    juce::TemporaryFile home;
    auto const folder = home.getFile();
    folder.createDirectory();
    juce::StringArray arguments{"env",
                                "HOME=" + folder.getFullPathName(),
                                "XDG_CONFIG_HOME=" + folder.getChildFile("config").getFullPathName(),
                                "LANGUAGE=",
                                "LC_ALL=",
                                "LC_MESSAGES=",
                                "LANG=de_DE.UTF-8",
                                DUVO_HOST_PROGRAM,
                                "--plugin",
                                DUVO_BUILT_BUNDLE,
                                "--list"};
    juce::ChildProcess process;
    ASSERT_TRUE(process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    auto const output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    folder.deleteRecursively();
    EXPECT_EQ(process.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains(juce::String::fromUTF8("Nachhallzeit = "))) << output;
    EXPECT_TRUE(output.contains(juce::String::fromUTF8("Erstreflexionsmodell = Weit (mittel)"))) << output;
    EXPECT_TRUE(output.contains(juce::String::fromUTF8("Einfrieren = Aus"))) << output;
}

} // namespace
} // namespace duvo_host_command_test
