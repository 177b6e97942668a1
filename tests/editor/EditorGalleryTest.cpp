// The product editor's gallery: the whole editor painted in the states that show different controls (each
// algorithm, each equaliser, the popup panner open), written to the gallery (see support/Gallery.h).
#include "support/EditorRig.h"
#include "support/Gallery.h"
#include "support/ParameterIds.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace editor_gallery_test
{

namespace
{

using duvo::audio::VidozevozOzuduzozaUI;
using duvo::testing::EditorRig;
namespace Id = duvo::test::ParameterId;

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
        {"editor-input-equalizer",
         [](EditorRig& rig) { rig.ui->buttonClicked(&rig.ui->getInputEqButton()); }},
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

        EXPECT_TRUE(duvo::test::saveToGallery(image, view.name));
    }
}

} // namespace

} // namespace editor_gallery_test
