#pragma once

#include "ui/components/SurroundPanGeometry.h"
#include "ui/components/SurroundPanHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace duvo
{

class SurroundPanModel;

// Paints a surround panner: background and header band, the speakers (each turned towards the centre),
// the top view and the elevation strip with the ranges the divergence covers, the handles and the frame.
// Keeps the speaker and elevation drawings recoloured for the colours they were last drawn in (recoloured
// once per new colour, never per paint) and where each full-range speaker goes.
class SurroundPanPainter
{
public:
    // What a paint needs besides the values and the layout.
    struct State
    {
        bool enabled = true;
        bool selected = false;
        int hoveredHandle = -1;
    };

    SurroundPanPainter();

    // Where the full-range speakers are drawn, for the model's format in the geometry's layout.
    void updateSpeakerTransforms(SurroundPanModel const& model, SurroundPanGeometry const& geometry);
    // Paints the panner (its colours are the component's, SurroundPanComponent::ColourIds).
    void paint(juce::Graphics& g, juce::Component const& panner, SurroundPanModel const& model,
               SurroundPanGeometry const& geometry, std::vector<SurroundPanHandle> const& handles,
               State const& state);

    // How often the icon drawings were recoloured.
    int getIconRecolourCount() const noexcept { return iconRecolourCount; }

private:
    void updateIconCache(juce::Colour speakerColour, juce::Colour elevationColour);
    void paintElevation(juce::Graphics& g, SurroundPanModel const& model,
                        SurroundPanGeometry const& geometry);
    void paintTopViewRange(juce::Graphics& g, SurroundPanModel const& model,
                           SurroundPanGeometry const& geometry);

    std::unique_ptr<juce::Drawable> speakerIcon;
    std::unique_ptr<juce::Drawable> topIcon;
    std::unique_ptr<juce::Drawable> bottomIcon;
    std::unique_ptr<juce::Drawable> colouredSpeakerIcon;
    std::unique_ptr<juce::Drawable> colouredTopIcon;
    std::unique_ptr<juce::Drawable> colouredBottomIcon;
    std::optional<juce::Colour> speakerIconColour;
    std::optional<juce::Colour> elevationIconColour;
    std::vector<juce::AffineTransform> speakerTransforms;
    int iconRecolourCount = 0;
};

} // namespace duvo
