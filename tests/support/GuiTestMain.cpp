// Entry point of the editor test programs: the framework's GUI side (message manager, desktop, fonts) is
// started once for the whole program, on the thread that runs the tests, which is the message thread.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <X11/Xlib.h> // last: its macros (None, Bool, Status) would reach the headers above

namespace
{

// A bare virtual display runs no window manager, so nobody has created the window-manager atoms; the
// framework looks them up without creating them and names one of them (WM_PROTOCOLS) in every new
// window's properties, which the display refuses (BadAtom) when it does not exist. Create them once, on a
// connection held open for the whole program, as a window manager would. The X library is loaded at run
// time, as the framework itself does.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using OpenDisplay = void* (*)(char const*);
        using InternAtom = unsigned long (*)(void*, char const*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom>(dlsym(library, "XInternAtom"));
        closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
        if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
            return;
        display = openDisplay(nullptr);
        if (display == nullptr)
            return;
        for (auto const* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                 "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE"})
            internAtom(display, name, 0);

        // A host has its own X error handler installed before it loads the plug-in (and the framework
        // installs one in an application of its own); a bare program has only the X library's, which ends
        // the program at the first refused request, such as a window property the display cannot name.
        // Report the error, as the framework's handler does in a debug build, and go on.
        using ErrorHandler = int (*)(::Display*, XErrorEvent*);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler")))
            setErrorHandler(&reportError);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            closeDisplay(display);
        if (library != nullptr)
            dlclose(library);
    }

    WindowManagerAtoms(WindowManagerAtoms const&) = delete;
    WindowManagerAtoms& operator=(WindowManagerAtoms const&) = delete;

private:
    static int reportError(::Display*, XErrorEvent* event)
    {
        std::fprintf(stderr, "X error %d refused request %d.%d (serial %lu, resource 0x%lx); going on\n",
                     event->error_code, event->request_code, event->minor_code, event->serial,
                     event->resourceid);
        return 0;
    }

    using CloseDisplay = int (*)(void*);
    void* library = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
};

// A broken pipe ends the program without a word; say where it came from before it does.
void reportBrokenPipe(int)
{
    static char const message[] = "SIGPIPE: written to a pipe or socket that is closed, from:\n";
    [[maybe_unused]] auto const written = write(STDERR_FILENO, message, sizeof message - 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
}

void reportBrokenPipes()
{
    void* frame = nullptr;
    backtrace(&frame, 1); // loads the unwinder now, not inside the handler
    std::signal(SIGPIPE, reportBrokenPipe);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    reportBrokenPipes();
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
