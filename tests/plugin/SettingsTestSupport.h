#pragma once

// Temporary folders and environment for the tests of the per-user settings and the localisation start-up.

#include "core/EditingCore.h"
#include "core/Localization.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace duvo::settingstest
{

using duvo::test::ScopedEnvironment;

// Scratch settings folders.
class TemporaryFolder : public duvo::test::TemporaryFolder
{
public:
    TemporaryFolder() : duvo::test::TemporaryFolder("duvo-settings-test") {}
};

// A temporary home folder with its own settings folder: HOME and XDG_CONFIG_HOME point into it, the
// variables that choose the language are unset.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        environment.set("HOME", home.get().getFullPathName().toStdString());
        environment.set("XDG_CONFIG_HOME", getConfigFolder().getFullPathName().toStdString());
        environment.set("XDG_DATA_HOME", std::nullopt);
        for (char const* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            environment.set(name, std::nullopt);
    }

    juce::File getHome() const { return home.get(); }
    juce::File getConfigFolder() const { return home.get().getChildFile("config"); }

    ScopedEnvironment environment;

private:
    TemporaryFolder home;
};

// Puts the process-wide language state back when it goes: English editing language, no framework
// mappings, no core translator (plug-in instances install them at construction).
class ScopedLanguageState
{
public:
    ScopedLanguageState() = default;
    ScopedLanguageState(ScopedLanguageState const&) = delete;
    ScopedLanguageState& operator=(ScopedLanguageState const&) = delete;
    ~ScopedLanguageState()
    {
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        duvo::localization::initTranslation({});
        duvo::editing::properties::setLanguageFromCode("en");
    }
};

} // namespace duvo::settingstest
