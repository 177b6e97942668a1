// The built bundle's editor as a real VST3 host shows it: opened in a window on the X display, painted,
// pictured and closed by the command-line host.

#include "tools/BuiltBundle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace editor_screenshot_test
{
namespace
{

// The command run on an X server of its own with a screen of the size given, started by xvfb-run on a free
// display number (the search starts at a number of this process's, so that tests started side by side do
// not race for the same one). The host takes its picture from the server: on a display shared with other
// tests' windows, one of those could lie over the editor's window as it is pictured.
constexpr char const* xvfbRun = "/usr/bin/xvfb-run";

juce::StringArray onPrivateScreen(juce::StringArray const& command, char const* screen)
{
    juce::StringArray wrapped{xvfbRun, "-a",
                              "-n",    juce::String(200 + getpid() % 600),
                              "-s",    juce::String("-screen 0 ") + screen + " -nolisten tcp"};
    wrapped.addArray(command);
    return wrapped;
}

bool hasPrivateScreens()
{
    return juce::File(xvfbRun).existsAsFile();
}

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
    if (!process.start(onPrivateScreen(arguments, "2560x1600x24"),
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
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

// Distinct colours inside one area of the picture (in picture pixels of a 1x shot, scaled).
std::size_t countColoursIn(juce::Image const& image, juce::Rectangle<int> area, float scale)
{
    auto const scaled = (area.toFloat() * scale).toNearestInt().getIntersection(image.getBounds());
    std::set<juce::uint32> colours;
    for (int y = scaled.getY(); y < scaled.getBottom(); y += 3)
        for (int x = scaled.getX(); x < scaled.getRight(); x += 3)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

// On a screen that holds the largest picture, the 2x one (1760 x 1216 pixels): the host refuses a smaller
// screen, saying so (the next test).
TEST(EditorScreenshot, TheBundlesEditorOpensPaintsAndClosesInARealHost)
{
    if (!hasPrivateScreens())
        GTEST_SKIP() << "xvfb-run (package xvfb) is not installed";
    auto const folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("screenshots");
    struct Case
    {
        juce::StringArray arguments;
        char const* name;
        float scale;
    };
    Case const cases[] = {{{}, "default.png", 1.0f},
                          {{"--layout", "5.1"}, "default-51.png", 1.0f},
                          {{"--layout", "7.1.4"}, "default-714.png", 1.0f},
                          {{"--layout", "7.1.4", "--preset", "Concert Hall"}, "concert-hall-714.png", 1.0f},
                          {{"--layout", "5.1", "--preset", "Vocal Plate"}, "vocal-plate-51.png", 1.0f},
                          {{"--scale", "2"}, "default-2x.png", 2.0f}};
    // The editor's main areas, each of which draws something of its own.
    struct Area
    {
        char const* name;
        juce::Rectangle<int> bounds;
    };
    Area const areas[] = {{"header", {0, 0, 880, 40}},
                          {"faders and panners", {0, 48, 240, 232}},
                          {"choices and knobs", {0, 288, 320, 320}},
                          {"decay editor", {364, 72, 500, 210}},
                          {"equaliser", {364, 349, 500, 213}}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const shot = takeScreenshot(c.arguments, folder.getChildFile(c.name));
        ASSERT_EQ(shot.exitCode, 0) << shot.output;
        ASSERT_TRUE(shot.image.isValid()) << shot.output;
        EXPECT_EQ(shot.image.getWidth(), juce::roundToInt(880 * c.scale));
        EXPECT_EQ(shot.image.getHeight(), juce::roundToInt(608 * c.scale));
        EXPECT_GT(countColours(shot.image), 20u) << "the editor's window looks blank";
        for (auto const& area : areas)
            EXPECT_GT(countColoursIn(shot.image, area.bounds, c.scale), 8u) << area.name << " looks blank";
    }
}

TEST(EditorScreenshot, AScreenTooSmallForTheScaledWindowIsAClearError)
{
    // xvfb-run's usual small screen.
    if (!hasPrivateScreens())
        GTEST_SKIP() << "xvfb-run (package xvfb) is not installed";
    auto const file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("duvo-small-screen", ".png", false);
    juce::StringArray const arguments{
        DUVO_HOST_PROGRAM, "--plugin", DUVO_BUILT_BUNDLE, "--screenshot", file.getFullPathName(),
        "--scale",         "2"};
    juce::ChildProcess process;
    ASSERT_TRUE(process.start(onPrivateScreen(arguments, "640x480x24"),
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    auto const output = process.readAllProcessOutput();
    ASSERT_TRUE(process.waitForProcessToFinish(120000));
    EXPECT_EQ(process.getExitCode(), 1u) << output;
    EXPECT_TRUE(output.contains("1760 x 1216")) << output;
    EXPECT_TRUE(output.contains("larger than the X screen (640 x 480)")) << output;
    EXPECT_FALSE(output.contains("BadMatch")) << output;
    EXPECT_FALSE(file.exists());
    file.deleteFile();
}

TEST(EditorScreenshot, NoDisplayIsAClearError)
{
    juce::StringArray arguments{DUVO_HOST_PROGRAM, "--plugin", DUVO_BUILT_BUNDLE, "--screenshot",
                                "/tmp/none.png"};
    juce::ChildProcess process;
    // Without DISPLAY the host must say so and fail, not crash.
    juce::StringArray withoutDisplay{"env", "-u", "DISPLAY"};
    withoutDisplay.addArray(arguments);
    ASSERT_TRUE(
        process.start(withoutDisplay, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    auto const output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    EXPECT_EQ(process.getExitCode(), 1u) << output;
    EXPECT_TRUE(output.contains("display")) << output;
}

} // namespace
} // namespace editor_screenshot_test
