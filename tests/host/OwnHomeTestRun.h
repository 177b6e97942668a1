#pragma once

#include "tools/PluginHost.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace duvo::host
{

// Runs the program's tests with a home folder of its own (named after prefix and the process id), so the
// plug-in's per-user files never touch the real ones and programs run side by side do not meet; the
// folder is removed afterwards.
inline int runTestsInOwnHome(int argc, char** argv, char const* prefix)
{
    juce::File const home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile(prefix + juce::String(::getpid()), "", false);
    home.createDirectory();
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    PluginHost::ignoreBrokenPipes();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}

} // namespace duvo::host
