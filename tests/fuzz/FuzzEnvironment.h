#pragma once

// Set-up shared by the harnesses that run the plug-in frame: a home folder of their own (so no properties
// file, user preset or cache of the real user is read or written), the framework's message manager, and the
// product processor with the repository's factory presets.

#include "plugin/VidozevozOzuduzozaProcessor.h"
#include "tests/fuzz/FuzzChecks.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace duvo::fuzz
{

// A fresh folder in memory (or under the system's temporary folder) that stands in for the user's home while
// the program runs; removed when the program ends.
inline juce::File const& scratchHome()
{
    // Kept to the very end (never destroyed), so the clean-up at exit still has it.
    static juce::File const* home = []
    {
        // In memory where the system offers it: every input goes through a file or two.
        juce::File const shared("/dev/shm");
        juce::File const parent = shared.isDirectory() && shared.hasWriteAccess()
                                      ? shared
                                      : juce::File::getSpecialLocation(juce::File::tempDirectory);
        juce::File const folder =
            parent.getNonexistentChildFile("duvo-fuzz-" + juce::String(::getpid()), "", false);
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        for (auto const& [variable, child] :
             {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_CACHE_HOME", ".cache"},
              std::pair{"XDG_DATA_HOME", ".local/share"}})
        {
            folder.getChildFile(child).createDirectory();
            ::setenv(variable, folder.getChildFile(child).getFullPathName().toRawUTF8(), 1);
        }
        std::atexit([] { scratchHome().deleteRecursively(); });
        return new juce::File(folder);
    }();
    return *home;
}

// The home folder and the framework's message manager, once per program (kept to the end).
inline void initializeFrame()
{
    // Held by a static pointer until the end (a message manager shut down at exit would outlive nothing).
    static juce::ScopedJuceInitialiser_GUI const* initialiser = []
    {
        scratchHome();
        return new juce::ScopedJuceInitialiser_GUI();
    }();
    (void)initialiser;
}

// A product processor that finds the repository's factory presets and an empty user preset folder.
inline std::shared_ptr<duvo::audio::VidozevozOzuduzozaProcessor> makeProductProcessor()
{
    initializeFrame();
    auto processor = std::make_shared<duvo::audio::VidozevozOzuduzozaProcessor>();
    juce::File const user = scratchHome().getChildFile("user-presets");
    user.createDirectory();
    processor->getSettingsManager().setPresetFolders(
        juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Presets"), user);
    return processor;
}

// Product processors kept for the whole run: which 0 is the one under test, 1 the mirror that loads what it
// saves.
inline duvo::audio::VidozevozOzuduzozaProcessor& productProcessor(int which = 0)
{
    static auto* processors = new std::shared_ptr<duvo::audio::VidozevozOzuduzozaProcessor>[2]
    { makeProductProcessor(), makeProductProcessor() };
    return *processors[which];
}

// Runs one input through fn(processor under test, data, size); -1 for an input beyond maxInputSize.
template <typename Fn> int onProductProcessor(std::uint8_t const* data, std::size_t size, Fn&& fn)
{
    if (size > maxInputSize)
        return -1;
    return fn(productProcessor(), data, size);
}

// Puts the bytes into the file in place (truncated, then written; the reader sees the same file as after the
// framework's replace, without its temporary file, rename and directory work on every input).
inline void overwriteFile(juce::File const& file, void const* data, std::size_t size)
{
    std::FILE* const f = std::fopen(file.getFullPathName().toRawUTF8(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
    {
        std::fprintf(stderr, "Cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::abort();
    }
}

// Writes the bytes to a file of the scratch home folder with the given name and returns it.
inline juce::File writeScratchFile(juce::String const& relativePath, void const* data, std::size_t size)
{
    juce::File const file = scratchHome().getChildFile(relativePath);
    static auto* madeFolder = new juce::File(); // kept to the end
    if (file.getParentDirectory() != *madeFolder)
    {
        file.getParentDirectory().createDirectory();
        *madeFolder = file.getParentDirectory();
    }
    overwriteFile(file, data, size);
    return file;
}

} // namespace duvo::fuzz
