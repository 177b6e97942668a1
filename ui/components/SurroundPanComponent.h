#pragma once

#include "core/AudioFormat.h"
#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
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
    struct Handle
    {
        Handle(juce::Path shape, std::function<void(float, float)> drag,
               std::function<void(Handle*, SurroundPanComponent*)> place, bool isVerticalOnly,
               bool isDivergenceHandle);

        // Takes (x, y) from the panner's values, lets the placement function refine it when asked, then
        // moves the transform to the pixel centre inside area.
        void update(SurroundPanComponent* panner, bool callUpdateFunction);

        bool verticalOnly;
        bool isDivergence;
        // Normalised position in area where the handle is drawn and grabbed: -1 .. 1 spans it, y = 1 at the
        // top. A divergence arrow may lie outside the area, but never outside visibleX and visibleY.
        float x = 0.0f;
        float y = 0.0f;
        // Where the placement function put it; differs from (x, y) only for an arrow held back at the edge of
        // the view.
        float exactX = 0.0f;
        float exactY = 0.0f;
        // The range of x and y in which the whole handle lies inside the panner (divergence arrows only; a
        // position handle keeps to its area).
        juce::Range<float> visibleX{-1.0e9f, 1.0e9f};
        juce::Range<float> visibleY{-1.0e9f, 1.0e9f};
        juce::AffineTransform transform;
        juce::Rectangle<int> area;
        // Turns a normalised drag point into pan or divergence values.
        std::function<void(float, float)> dragFunction;
        // Places the handle from the panner's values.
        std::function<void(Handle*, SurroundPanComponent*)> updateFunction;
        // The shape, centred on (0, 0).
        juce::Path path;
    };

    SurroundPanComponent();
    ~SurroundPanComponent() override;
    SurroundPanComponent(SurroundPanComponent const&) = delete;
    SurroundPanComponent& operator=(SurroundPanComponent const&) = delete;

    // A static panner is a small click-only view. Turning it on also hides the header.
    void setStaticMode(bool on);
    bool isStaticMode() const noexcept { return staticMode; }

    // Shows the speakers of f. Equal formats (rate and speakers) change nothing. Low-frequency channels start
    // switched off, new channels on, existing channel states are kept. Any thread: off the message thread
    // the format is applied on the message thread shortly after.
    void setAudioFormat(duvo::audio::AudioFormat const& f);
    duvo::audio::AudioFormat const& getAudioFormat() const noexcept { return format; }

    // Position components are clamped to -1 .. 1, divergences to 0 .. 1; non-finite components keep their
    // current value. With sendNotification the listeners hear the stored values; a linked panner follows
    // with the same notification type.
    void setPanPosition(float x, float y, float z, juce::NotificationType n);
    void setDivergence(float x, float y, float z, juce::NotificationType n);
    std::array<float, 3> const& getPanPosition() const noexcept { return panPosition; }
    std::array<float, 3> const& getDivergence() const noexcept { return divergence; }

    // One state per channel of the format; no notification.
    void setChannelStates(std::vector<bool> const& states);
    std::vector<bool> const& getChannelStates() const noexcept { return channelStates; }

    // Links this panner to other (null ends the link): takes its format, values and channel states, reports
    // the new values to the listeners and shows title in the header. Later changes are forwarded to other.
    void linkTo(SurroundPanComponent* other, juce::String const& title);
    SurroundPanComponent* getLinkedPanner() const { return linkedPanner.getComponent(); }
    // Copies format, values and channel states of the linked panner, without notification.
    void updateFromLinkedPanner();

    void setSelected(bool isSelected);
    bool isSelected() const noexcept { return selected; }
    bool hasElevationStrip() const noexcept { return hasElevation; }

    // Null and duplicates are ignored.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // The square of channel's speaker in component pixels; empty for a channel the format does not have.
    juce::Rectangle<int> getChannelRect(int channel) const;

    juce::Rectangle<int> getPanArea() const noexcept { return panArea; }
    juce::Rectangle<int> getElevationStripArea() const noexcept { return elevationStrip; }
    std::vector<Handle> const& getHandles() const noexcept { return handles; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    // How often the icon drawings were recoloured: once per new colour, never per paint.
    int getIconRecolourCount() const noexcept { return iconRecolourCount; }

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
    void assignHandleAreas();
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
    int hitTestChannel(juce::Point<int> point) const;
    int hitTestHandle(juce::Point<int> point) const;
    // Closes the gesture of the pressed handle, if one is open.
    void endHandleDrag();

    bool isLowFrequencyChannel(int channel) const;
    void setColourDefaults();
    void updateIconCache(juce::Colour speakerColour, juce::Colour elevationColour);
    void updateSpeakerTransforms();
    template <typename Call> void callListeners(Call&& call);

    std::vector<Listener*> listeners;
    juce::Component::SafePointer<SurroundPanComponent> linkedPanner;
    int axisLock = noAxisLock;
    std::vector<Handle> handles;
    bool staticMode = false;
    bool headerVisible = true;
    bool selected = false;
    bool hasElevation = false;
    float inset = 18.0f;
    int headerHeight = 24;
    std::array<float, 3> panPosition{0.0f, 0.0f, 0.0f};
    std::array<float, 3> divergence{1.0f, 1.0f, 1.0f};
    std::array<float, 3> dragStartDivergence{1.0f, 1.0f, 1.0f};
    // How far the pressed arrow's exact place lies beyond where it is shown (normalised): added to the drag
    // point, so that grabbing an arrow held at the edge does not make its divergence jump.
    juce::Point<float> dragOffset;
    std::vector<bool> channelStates;
    int hoveredChannel = -1;
    int hoveredHandle = -1;
    int pressedChannel = -1;
    int pressedHandle = -1;
    // True between the ...Started and the ...Ended report of the pressed handle.
    bool handleGestureOpen = false;
    bool handleGestureIsDivergence = false;
    juce::Rectangle<int> panArea;
    juce::Rectangle<int> elevationStrip;
    IconButton closeButton;
    juce::Label titleLabel;
    std::unique_ptr<juce::Drawable> speakerIcon;
    std::unique_ptr<juce::Drawable> topIcon;
    std::unique_ptr<juce::Drawable> bottomIcon;
    float handleRadius = 6.0f;
    duvo::audio::AudioFormat format;

    // Drawings recoloured for the colours they were last drawn in, and where each full-range speaker goes.
    std::unique_ptr<juce::Drawable> colouredSpeakerIcon;
    std::unique_ptr<juce::Drawable> colouredTopIcon;
    std::unique_ptr<juce::Drawable> colouredBottomIcon;
    std::optional<juce::Colour> speakerIconColour;
    // The value each of the five colours was derived to, while it is still the derived one.
    std::array<std::optional<juce::Colour>, 5> derivedColours;
    std::optional<juce::Colour> elevationIconColour;
    std::vector<juce::AffineTransform> speakerTransforms;
    int iconRecolourCount = 0;

    // A format set from another thread, waiting for the message thread.
    std::mutex pendingFormatLock;
    std::optional<duvo::audio::AudioFormat> pendingFormat;
};

} // namespace duvo
