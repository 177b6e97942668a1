#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace duvo::host
{

// Opens a hosted plug-in's editor in a window on the X display, as a host shows it, lets it paint, grabs the
// window's pixels (the plug-in's own child window included) and closes the editor again.
//
// Threads: the message thread (the one that runs the host). Needs an X display (DISPLAY, e.g. Xvfb).
class EditorScreenshot
{
public:
    // scale: the display scale the host announces to the editor (1, 1.5, 2 ...). settleMilliseconds: how long
    // messages run before the picture is taken. An invalid image, with a message, when there is no display,
    // the plug-in gives no editor or the X screen is too small to hold the editor's window at that scale.
    static juce::Image capture(juce::AudioPluginInstance& instance, float scale, int settleMilliseconds,
                               juce::String& error);

    // Makes sure the window-manager atoms the framework looks for exist on the display (a bare Xvfb has
    // none). Call before the framework opens the display, i.e. before the GUI is initialised; false when
    // there is no display.
    static bool prepareDisplay();

    // Writes the image as PNG; false with a message when the file cannot be written.
    static bool writePng(juce::Image const& image, juce::File const& file, juce::String& error);
};

} // namespace duvo::host
