#pragma once

// A fresh folder under the system's temporary folder, deleted with everything in it when it goes.
#include <juce_core/juce_core.h>

namespace duvo::test
{

class TemporaryFolder
{
public:
    // The name is unique to this folder (test programs run side by side must not share one).
    explicit TemporaryFolder(char const* prefix = "duvo-test")
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile(juce::String(prefix) + "-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    juce::File const& get() const { return folder; }
    juce::File file(juce::String const& relativePath) const { return folder.getChildFile(relativePath); }

    // Writes text to the relative path, creating its folders.
    juce::File write(juce::String const& relativePath, juce::String const& text) const
    {
        juce::File const f = file(relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
        return f;
    }

    juce::File folder;
};

} // namespace duvo::test
