#pragma once

#include "core/AudioFormat.h"
#include "ui/IconButton.h"
#include "ui/components/SurroundPanGeometry.h"
#include "ui/components/SurroundPanHandle.h"
#include "ui/components/SurroundPanModel.h"
#include "ui/components/SurroundPanPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace duvo
{

// Shows and edits one three-dimensional pan setting over the speakers of an audio format: a position
// (x -1 left .. 1 right, y -1 back .. 1 front, z -1 bottom .. 1 top) and a divergence per axis (0 .. 1).
// These are the engine's pan and divergence parameters divided by 100.
//
// The main view is the room seen from above with the speakers around it, a square position handle and
// eight arrow handles for the x/y divergence. A layout with speakers at different heights adds a narrow
// elevation strip on the right with a position handle and two divergence arrows for z.
//
// A static panner (setStaticMode) is a click-only thumbnail: no speakers, no divergence handles, no header;
// a click reports panComponentClicked. A panner linked to another (linkTo) forwards every change of its
// values to it.
//
// The component never writes parameters: it reports to its listeners, whose owner writes the parameters
// and sends corrected values back through the setters. Values are always reported in range.
//
// The values live in a SurroundPanModel, the layout in a SurroundPanGeometry, the drawing in a
// SurroundPanPainter; the component links them with the mouse, the listeners and a linked panner.
//
// Threads: message thread only, except setAudioFormat, which may be called from any thread (a format
// arriving from another thread is handed to the message thread and applied there).
class SurroundPanComponent : public juce::Component, public juce::Button::Listener, private juce::AsyncUpdater
{
public:
    // Colours of the panner. The constructor sets each on the component itself (unless already set there),
    // derived from the theme's colours; derived colours follow a change of theme, colours set by the owner
    // stay.
    enum ColourIds
    {
        backgroundColourId = 0x2001300,
        frameColourId = 0x2001301,
        selectedFrameColourId = 0x2001302,
        iconColourId = 0x2001304,
        handleColourId = 0x2001305,
    };

    // Receives the panner's reports. Listeners are called from the most recently added to the first added.
    // A drag of a handle is bracketed by one ...Started and one ...Ended of the handle's kind, also when the
    // drag ends early (the panner is hidden, disabled, made static or loses the handle to a new layout). A
    // drag of the position handle past the edge of the view also narrows the divergence: those
    // divergenceChanged reports come inside the pan gesture.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void panChanged(SurroundPanComponent* panner, float x, float y, float z) = 0;
        virtual void panChangeStarted(SurroundPanComponent* panner) = 0;
        virtual void panChangeEnded(SurroundPanComponent* panner) = 0;
        virtual void divergenceChanged(SurroundPanComponent* panner, float x, float y, float z) = 0;
        virtual void divergenceChangeStarted(SurroundPanComponent* panner) = 0;
        virtual void divergenceChangeEnded(SurroundPanComponent* panner) = 0;
        virtual void panChannelStatesChanged(SurroundPanComponent* /*panner*/,
                                             std::vector<bool> const& /*states*/)
        {
        }
        // A static panner was clicked.
        virtual void panComponentClicked(SurroundPanComponent* panner) = 0;
        // The close button of the header was pressed.
        virtual void panComponentClosed(SurroundPanComponent* panner) = 0;
    };

    // One draggable handle.
    using Handle = SurroundPanHandle;

    SurroundPanComponent();
    ~SurroundPanComponent() override;
    SurroundPanComponent(SurroundPanComponent const&) = delete;
    SurroundPanComponent& operator=(SurroundPanComponent const&) = delete;

    // A static panner is a small click-only view. Turning it on also hides the header.
    void setStaticMode(bool on);
    bool isStaticMode() const noexcept { return geometry.isStatic(); }

    // Shows the speakers of f. Equal formats (rate and speakers) change nothing. Low-frequency channels start
    // switched off, new channels on, existing channel states are kept. Any thread: off the message thread
    // the format is applied on the message thread shortly after.
    void setAudioFormat(duvo::audio::AudioFormat const& f);
    duvo::audio::AudioFormat const& getAudioFormat() const noexcept { return model.getFormat(); }

    // Position components are clamped to -1 .. 1, divergences to 0 .. 1; non-finite components keep their
    // current value. With sendNotification the listeners hear the stored values; a linked panner follows
    // with the same notification type.
    void setPanPosition(float x, float y, float z, juce::NotificationType n);
    void setDivergence(float x, float y, float z, juce::NotificationType n);
    std::array<float, 3> const& getPanPosition() const noexcept { return model.getPanPosition(); }
    std::array<float, 3> const& getDivergence() const noexcept { return model.getDivergence(); }

    // One state per channel of the format; no notification.
    void setChannelStates(std::vector<bool> const& states);
    std::vector<bool> const& getChannelStates() const noexcept { return model.getChannelStates(); }

    // Links this panner to other (null ends the link): takes its format, values and channel states, reports
    // the new values to the listeners and shows title in the header. Later changes are forwarded to other.
    void linkTo(SurroundPanComponent* other, juce::String const& title);
    SurroundPanComponent* getLinkedPanner() const { return linkedPanner.getComponent(); }
    // Copies format, values and channel states of the linked panner, without notification.
    void updateFromLinkedPanner();

    void setSelected(bool isSelected);
    bool isSelected() const noexcept { return selected; }
    bool hasElevationStrip() const noexcept { return model.hasElevation(); }

    // Null and duplicates are ignored.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // The square of channel's speaker in component pixels; empty for a channel the format does not have.
    juce::Rectangle<int> getChannelRect(int channel) const;

    juce::Rectangle<int> getPanArea() const noexcept { return geometry.getPanArea(); }
    juce::Rectangle<int> getElevationStripArea() const noexcept { return geometry.getElevationStrip(); }
    std::vector<Handle> const& getHandles() const noexcept { return handles; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    // How often the icon drawings were recoloured: once per new colour, never per paint.
    int getIconRecolourCount() const noexcept { return painter.getIconRecolourCount(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(juce::MouseEvent const& e) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void mouseDoubleClick(juce::MouseEvent const& e) override;
    void buttonClicked(juce::Button* b) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;

private:
    // Axis lock of a drag started with Shift held.
    enum AxisLock
    {
        noAxisLock = 0,
        axisLockUndecided = 1,
        horizontalOnly = 2,
        verticalOnly = 3,
    };

    void updateLayout();
    void updateHandles();
    void refreshHandles();
    void applyAudioFormat(duvo::audio::AudioFormat const& f);
    // Stores the pan position or the divergence, clamped to its range, forwards it to a linked panner and
    // reports it.
    void setValues(bool isDivergence, std::array<float, 3> const& requested, juce::NotificationType n);
    // Takes format, values and channel states of the linked panner; false without one, or when this panner
    // was deleted by a listener meanwhile.
    bool takeLinkedPanner(juce::NotificationType n);
    void handleAsyncUpdate() override;

    void resetEvent(juce::Point<int> point);
    // Closes the gesture of the pressed handle, if one is open.
    void endHandleDrag();

    void setColourDefaults();
    template <typename Call> void callListeners(Call&& call);

    SurroundPanModel model;
    SurroundPanGeometry geometry;
    SurroundPanPainter painter;
    std::vector<Listener*> listeners;
    juce::Component::SafePointer<SurroundPanComponent> linkedPanner;
    int axisLock = noAxisLock;
    std::vector<Handle> handles;
    bool selected = false;
    std::array<float, 3> dragStartDivergence{1.0f, 1.0f, 1.0f};
    // How far the pressed arrow's exact place lies beyond where it is shown (normalised): added to the drag
    // point, so that grabbing an arrow held at the edge does not make its divergence jump.
    juce::Point<float> dragOffset;
    int hoveredChannel = -1;
    int hoveredHandle = -1;
    int pressedChannel = -1;
    int pressedHandle = -1;
    // True between the ...Started and the ...Ended report of the pressed handle.
    bool handleGestureOpen = false;
    bool handleGestureIsDivergence = false;
    IconButton closeButton;
    juce::Label titleLabel;
    // The value each of the five colours was derived to, while it is still the derived one.
    std::array<std::optional<juce::Colour>, 5> derivedColours;

    // A format set from another thread, waiting for the message thread.
    std::mutex pendingFormatLock;
    std::optional<duvo::audio::AudioFormat> pendingFormat;
};

} // namespace duvo
