#pragma once

#include "core/AudioFormat.h"
#include "ui/IconButton.h"
#include "ui/components/SurroundPanComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace duvo::audio
{

class BaseAudioProcessor;
class UndoableParameterWriter;

// The three small panners under the faders (dry, reverb, early reflections) with the two pan locks between
// them, and the large popup panner over the right side, which edits the small panner last clicked. While a
// lock is on, moving one panner in the popup moves its neighbour by the same amount (the distances are taken
// when the lock turns on); with Ctrl held every panner goes to the same place.
//
// Not a component: its panners are children of the editor window (owner), placed in its coordinates.
// Message thread only.
class PannerSection
{
public:
    PannerSection(juce::Component& owner, BaseAudioProcessor& processor, UndoableParameterWriter& writer,
                  juce::Button::Listener& buttonListener);

    PannerSection(PannerSection const&) = delete;
    PannerSection& operator=(PannerSection const&) = delete;

    void addPopup(juce::Component& parent);
    void addSmallPanners(juce::Component& parent);
    // Set-up once the panners sit in the editor: the listener hears every panner; covered are the controls
    // the popup hides while it is shown.
    void setUp(SurroundPanComponent::Listener& listener, std::vector<juce::Component*> covered);
    // Places the section for an editor w wide and h high.
    void layOut(int w, int h);
    // Every panner shows the speakers of the output format.
    void setFormat(AudioFormat const& output);

    // Every panner from the processor's pan and divergence parameters.
    void refresh();
    // The panner of a pan or divergence parameter from its parameters; false for any other parameter.
    bool refreshParameter(int parameterIndex);
    void setPopupVisible(bool visible);

    // ---- the panners' reports --------------------------------------------------------------------------
    void panChanged(SurroundPanComponent* panner, float x, float y, float z);
    void divergenceChanged(SurroundPanComponent* panner, float x, float y, float z);
    void panChangeStarted(SurroundPanComponent* panner);
    void panChangeEnded(SurroundPanComponent* panner);
    void divergenceChangeStarted(SurroundPanComponent* panner);
    void divergenceChangeEnded(SurroundPanComponent* panner);
    void panComponentClicked(SurroundPanComponent* panner);
    void panComponentClosed(SurroundPanComponent* panner);

    // ---- the locks -------------------------------------------------------------------------------------
    // The lock's state, shown on its button; the distances are taken anew.
    void setDryReverbLocked(bool locked);
    void setReverbEarlyLocked(bool locked);
    juce::Button& getDryReverbLockButton() { return lockDryRevPanButton; }
    juce::Button& getReverbEarlyLockButton() { return lockRevErPanButton; }
    // D, Dd, R, Rd: x, y, z each.
    std::array<float, 12> getPanOffsets() const;

    SurroundPanComponent& getPopupPanner() { return popupPanner; }
    SurroundPanComponent& getDryPanner() { return dryPan; }
    SurroundPanComponent& getReverbPanner() { return reverbPan; }
    SurroundPanComponent& getEarlyReflectionsPanner() { return erPan; }
    // The small panner of a pan or divergence parameter, else null.
    juce::Component* findControlFor(int parameterIndex);

private:
    // The first pan parameter of a small panner, or -1.
    int panBaseOf(SurroundPanComponent const* panner) const;
    void refreshPanner(int parameterIndex);
    // The values a panner in the popup was moved to, written to its parameters (first: its first pan or
    // divergence parameter).
    void writeMoved(SurroundPanComponent* panner, bool divergence, float x, float y, float z);
    // Moves the linked panner's neighbours as the locks (or Ctrl) ask.
    void chainPanners(bool divergence, float x, float y, float z);
    // The distances from the source at fromBase to the source at toBase, in panner units.
    void takeOffsets(int fromBase, int toBase, std::array<float, 3>& pan,
                     std::array<float, 3>& divergence) const;

    juce::Component& owner;
    BaseAudioProcessor& processor;
    UndoableParameterWriter& writer;
    std::vector<juce::Component*> coveredByPopup;
    // Pan offsets in panner units: dry to reverb (D, Dd), reverb to early reflections (R, Rd).
    std::array<float, 3> dryRevPan{};
    std::array<float, 3> dryRevDivergence{};
    std::array<float, 3> revErPan{};
    std::array<float, 3> revErDivergence{};
    bool popupPanGestureOpen = false;
    bool popupDivergenceGestureOpen = false;

    SurroundPanComponent popupPanner;
    SurroundPanComponent dryPan;
    SurroundPanComponent reverbPan;
    SurroundPanComponent erPan;
    IconButton lockRevErPanButton{"lockRevErPanButton", {}};
    IconButton lockDryRevPanButton{"lockDryRevPanButton", {}};
};

} // namespace duvo::audio
