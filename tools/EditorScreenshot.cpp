#include "tools/EditorScreenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace duvo::host
{

namespace
{

// A bare X server (Xvfb without a window manager) has none of the window-manager atoms; the framework asks
// for several of them only if they exist and its window set-up then fails. Creating them on a connection that
// stays open for the life of the program makes them exist.
::Display* windowManagerAtomKeeper()
{
    static ::Display* display = []
    {
        ::Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return d;
        char const* names[] = {"WM_PROTOCOLS",
                               "WM_TAKE_FOCUS",
                               "WM_DELETE_WINDOW",
                               "WM_CHANGE_STATE",
                               "WM_STATE",
                               "_NET_WM_PING",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_COMBO",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_WM_STATE_FULLSCREEN",
                               "_NET_FRAME_EXTENTS",
                               "_NET_WORKAREA",
                               "_NET_WM_ALLOWED_ACTIONS",
                               "_MOTIF_WM_HINTS"};
        for (char const* name : names)
            XInternAtom(d, name, False);
        XSync(d, False);
        return d;
    }();
    return display;
}

void runMessages(int milliseconds)
{
    auto const end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
}

juce::Image grabWindow(::Display* display, ::Window window, int width, int height)
{
    XSync(display, False);
    auto destroy = [](XImage* image) { XDestroyImage(image); };
    std::unique_ptr<XImage, decltype(destroy)> pixels(
        XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                  AllPlanes, ZPixmap),
        destroy);
    if (pixels == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, width, height, false);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            unsigned long const p = XGetPixel(pixels.get(), x, y);
            data.setPixelColour(x, y,
                                juce::Colour(static_cast<juce::uint8>((p & pixels->red_mask) >> 16),
                                             static_cast<juce::uint8>((p & pixels->green_mask) >> 8),
                                             static_cast<juce::uint8>(p & pixels->blue_mask)));
        }
    return image;
}

} // namespace

juce::Image EditorScreenshot::capture(juce::AudioPluginInstance& instance, float scale,
                                      int settleMilliseconds, juce::String& error)
{
    ::Display* display = windowManagerAtomKeeper();
    if (display == nullptr)
    {
        error = "no X display to open the editor on (set DISPLAY, for example to an Xvfb server)";
        return {};
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in gives no editor";
        return {};
    }
    if (scale != 1.0f)
        editor->setScaleFactor(scale);
    // The server reads a window's pixels only while all of it lies on the screen (a window reaching past
    // the edge gives an X BadMatch error and no picture): a screen that cannot hold the window is refused.
    // The host's editor window takes the plug-in's size at the announced scale (in device pixels).
    float const desktopScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    int const windowWidth = juce::roundToInt(static_cast<float>(editor->getWidth()) * desktopScale);
    int const windowHeight = juce::roundToInt(static_cast<float>(editor->getHeight()) * desktopScale);
    int const screen = DefaultScreen(display);
    int const screenWidth = DisplayWidth(display, screen);
    int const screenHeight = DisplayHeight(display, screen);
    if (windowWidth > screenWidth || windowHeight > screenHeight)
    {
        error = "the editor's window at scale " + juce::String(scale) + " is " + juce::String(windowWidth) +
                " x " + juce::String(windowHeight) + " pixels, larger than the X screen (" +
                juce::String(screenWidth) + " x " + juce::String(screenHeight) +
                "): use a larger screen (for example Xvfb :99 -screen 0 2560x1600x24) or a smaller --scale";
        return {};
    }
    editor->setOpaque(true);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setTopLeftPosition(0, 0);
    editor->setVisible(true);
    runMessages(settleMilliseconds);

    juce::Image image;
    if (auto* peer = editor->getPeer())
    {
        // The window's own size in device pixels: what the user sees at this scale.
        auto const window = reinterpret_cast<::Window>(peer->getNativeHandle());
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XSync(display, False);
        if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0)
            image = grabWindow(display, window, static_cast<int>(width), static_cast<int>(height));
    }
    if (!image.isValid())
        error = "the editor's window could not be read";

    // Deleting the editor takes the embedded window down before its own (removing it from the desktop first
    // would destroy the embedding's key window twice).
    editor.reset();
    runMessages(50);
    return image;
}

bool EditorScreenshot::prepareDisplay()
{
    return windowManagerAtomKeeper() != nullptr;
}

bool EditorScreenshot::writePng(juce::Image const& image, juce::File const& file, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

} // namespace duvo::host
