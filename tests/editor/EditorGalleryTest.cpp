// The product editor's gallery: the whole editor painted in the states that show different controls (each
// algorithm, each equaliser, the popup panner open) into PNG files for people to look at and for comparing
// two builds picture by picture. The files go to $DUVO_GALLERY_DIR, or to a "gallery" folder in the working
// directory (the build's tests folder under ctest).
#include "support/EditorRig.h"
#include "support/ParameterIds.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using duvo::audio::VidozevozOzuduzozaUI;
using duvo::testing::EditorRig;
namespace Id = duvo::test::ParameterId;

juce::File galleryFolder()
{
    auto const fromEnvironment = juce::SystemStats::getEnvironmentVariable("DUVO_GALLERY_DIR", {});
    auto folder = fromEnvironment.isNotEmpty()
                      ? juce::File(fromEnvironment)
                      : juce::File::getCurrentWorkingDirectory().getChildFile("gallery");
    folder.createDirectory();
    return folder;
}

TEST(EditorGallery, TheEditorInEachOfItsViews)
{
    struct View
    {
        char const* name;
        std::function<void(EditorRig&)> setUp;
    };
    View const views[] = {
        {"editor-default", [](EditorRig&) {}},
        {"editor-second-algorithm", [](EditorRig& rig) { rig.setFromHost(Id::algorithm, 1.0f); }},
        {"editor-input-equalizer", [](EditorRig& rig) { rig.ui->buttonClicked(&rig.ui->getInputEqButton()); }},
        {"editor-popup-panner",
         [](EditorRig& rig)
         {
             rig.setFromHost(Id::reverbPanning(Id::Pan::panXOffset), 40.0f);
             rig.ui->panComponentClicked(&rig.ui->getReverbPanner());
         }},
    };
    for (auto const& view : views)
    {
        SCOPED_TRACE(view.name);
        EditorRig rig;
        view.setUp(rig);
        rig.ui->handlePendingUpdates();
        auto const image = duvo::test::paintComponent(*rig.ui);
        EXPECT_EQ(image.getWidth(), VidozevozOzuduzozaUI::editorWidth);

        auto const file = galleryFolder().getChildFile(juce::String(view.name) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(image, stream));
    }
}

} // namespace
