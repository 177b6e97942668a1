// The built bundle's editor as a real VST3 host shows it: opened in a window on the X display, painted,
// pictured and closed by the command-line host.

#include "tools/BuiltBundle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{

struct Shot
{
    int exitCode = -1;
    juce::String output;
    juce::Image image;
};

Shot takeScreenshot(juce::StringArray arguments, juce::File const& file)
{
    arguments.insert(0, DUVO_HOST_PROGRAM);
    arguments.addArray({"--plugin", DUVO_BUILT_BUNDLE, "--screenshot", file.getFullPathName()});
    file.deleteFile();
    juce::ChildProcess process;
    Shot shot;
    if (!process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return shot;
    shot.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    shot.exitCode = static_cast<int>(process.getExitCode());
    shot.image = juce::ImageFileFormat::loadFrom(file);
    return shot;
}

// Distinct colours on a coarse grid: a blank or single-colour window has one or two.
std::size_t countColours(juce::Image const& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

TEST(EditorScreenshot, TheBundlesEditorOpensPaintsAndClosesInARealHost)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display";
    auto const folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("screenshots");
    struct Case
    {
        juce::StringArray arguments;
        char const* name;
        float scale;
    };
    Case const cases[] = {{{}, "default.png", 1.0f},
                          {{"--layout", "7.1.4", "--preset", "Concert Hall"}, "concert-hall-714.png", 1.0f},
                          {{"--scale", "2"}, "default-2x.png", 2.0f}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const shot = takeScreenshot(c.arguments, folder.getChildFile(c.name));
        ASSERT_EQ(shot.exitCode, 0) << shot.output;
        ASSERT_TRUE(shot.image.isValid()) << shot.output;
        EXPECT_EQ(shot.image.getWidth(), juce::roundToInt(880 * c.scale));
        EXPECT_EQ(shot.image.getHeight(), juce::roundToInt(608 * c.scale));
        EXPECT_GT(countColours(shot.image), 20u) << "the editor's window looks blank";
    }
}

TEST(EditorScreenshot, NoDisplayIsAClearError)
{
    juce::StringArray arguments{DUVO_HOST_PROGRAM, "--plugin", DUVO_BUILT_BUNDLE, "--screenshot", "/tmp/none.png"};
    juce::ChildProcess process;
    // Without DISPLAY the host must say so and fail, not crash.
    juce::StringArray withoutDisplay{"env", "-u", "DISPLAY"};
    withoutDisplay.addArray(arguments);
    ASSERT_TRUE(process.start(withoutDisplay, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    auto const output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    EXPECT_EQ(process.getExitCode(), 1u) << output;
    EXPECT_TRUE(output.contains("display")) << output;
}

} // namespace
