#pragma once

// The gallery of the editor tests: pictures written for people to look at and for comparing two builds
// picture by picture, into $DUVO_GALLERY_DIR or a "gallery" folder in the working directory (the build's
// tests folder under ctest).
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace duvo::test
{

inline juce::File galleryFolder()
{
    auto const fromEnvironment = juce::SystemStats::getEnvironmentVariable("DUVO_GALLERY_DIR", {});
    auto folder = fromEnvironment.isNotEmpty()
                      ? juce::File(fromEnvironment)
                      : juce::File::getCurrentWorkingDirectory().getChildFile("gallery");
    folder.createDirectory();
    return folder;
}

// Writes the image as <name>.png into the gallery, replacing an older one.
inline ::testing::AssertionResult saveToGallery(juce::Image const& image, juce::String const& name)
{
    auto const file = galleryFolder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, stream))
        return ::testing::AssertionFailure() << "cannot encode " << file.getFullPathName();
    return ::testing::AssertionSuccess();
}

} // namespace duvo::test
