#include "ui/components/SurroundPanComponent.h"

#include "ui/BaseTheme.h"
#include "ui/FontAwesome.h"

#include <algorithm>
#include <cmath>

namespace duvo
{

namespace
{

// Arrows sit this far outside the position at divergence 0, and 1 outside it at divergence 1.
constexpr float kArrowOffset = 0.03f;
constexpr float kArrowSpan = 1.0f - kArrowOffset;
// Dragging the position handle this far beyond the edge of the view starts narrowing the divergence.
constexpr float kNarrowingStart = 1.1f;
// A Shift drag chooses its axis after this many pixels.
constexpr int kAxisLockDistance = 6;

// Theme colours the panner derives its own from, with the dark palette as the fallback for a
// look-and-feel that does not define them.
constexpr juce::uint32 kFallbackControlFace = 0xFFC3C6CC;
constexpr juce::uint32 kFallbackHighlight = 0xFFEEAC18;
constexpr juce::uint32 kFallbackBackground = 0xFF454954;

float narrowing(float v)
{
    return std::min(std::max(std::abs(v) - kNarrowingStart, 0.0f), 1.0f);
}

float clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

juce::Path squareShape(float r)
{
    juce::Path p;
    p.addRectangle(-r, -r, 2.0f * r, 2.0f * r);
    return p;
}

// A triangle with its apex to the left, turned clockwise on screen by angle.
juce::Path arrowShape(float r, float angle)
{
    juce::Path p;
    p.addTriangle(-r, 0.0f, 0.0f, r, 0.0f, -r);
    p.applyTransform(juce::AffineTransform::rotation(angle));
    return p;
}

} // namespace

// ---- construction -----------------------------------------------------------------------------------------

SurroundPanComponent::SurroundPanComponent() : closeButton("Close", {})
{
    setColourDefaults();

    closeButton.setIconFromFontAwesome(FontAwesomeIcons::REMOVE);
    closeButton.setButtonStyle(IconButton::Flat);
    closeButton.addListener(this);
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(closeButton);

    updateLayout();
    updateHandles();
}

SurroundPanComponent::~SurroundPanComponent()
{
    // Nothing is reported from here: the listeners may be half destroyed themselves. An owner that deletes
    // a panner in the middle of a drag closes the gestures it opened.
    closeButton.removeListener(this);
}

void SurroundPanComponent::setColourDefaults()
{
    auto& lf = getLookAndFeel();
    auto themeColour = [&lf](int id, juce::uint32 fallback)
    { return lf.isColourSpecified(id) ? lf.findColour(id) : juce::Colour(fallback); };

    juce::Colour const face = themeColour(BaseTheme::controlFaceColourId, kFallbackControlFace);
    juce::Colour const highlight = themeColour(BaseTheme::highlightColourId, kFallbackHighlight);
    juce::Colour const background = themeColour(BaseTheme::backgroundColourId, kFallbackBackground);

    std::array<std::pair<int, juce::Colour>, 5> const defaults{{
        {backgroundColourId, background},
        {frameColourId, juce::Colours::white.withAlpha(0.1f)},
        {selectedFrameColourId, highlight},
        {iconColourId, face},
        {handleColourId, highlight},
    }};
    // A colour is (re)derived while nobody has set it on the component: at construction, and again when the
    // component moves to another theme.
    for (std::size_t i = 0; i < defaults.size(); ++i)
    {
        auto const& [id, colour] = defaults[i];
        bool const stillDerived = derivedColours[i].has_value() && findColour(id) == *derivedColours[i];
        if (!isColourSpecified(id) || stillDerived)
        {
            setColour(id, colour);
            derivedColours[i] = colour;
        }
    }

    closeButton.setColour(juce::TextButton::buttonColourId, face);
    closeButton.setColour(juce::TextButton::buttonOnColourId, highlight);
}

void SurroundPanComponent::lookAndFeelChanged()
{
    setColourDefaults();
    repaint();
}

// ---- public operations ------------------------------------------------------------------------------------

void SurroundPanComponent::setStaticMode(bool on)
{
    geometry.setStaticMode(on);
    hoveredChannel = hoveredHandle = pressedChannel = -1;
    updateLayout();
    updateHandles();
    repaint();
}

void SurroundPanComponent::setAudioFormat(duvo::audio::AudioFormat const& f)
{
    if (!juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        {
            std::lock_guard<std::mutex> lock(pendingFormatLock);
            pendingFormat = f;
        }
        triggerAsyncUpdate();
        return;
    }
    {
        // A format set here is newer than one still waiting.
        std::lock_guard<std::mutex> lock(pendingFormatLock);
        pendingFormat.reset();
    }
    applyAudioFormat(f);
}

void SurroundPanComponent::handleAsyncUpdate()
{
    std::optional<duvo::audio::AudioFormat> f;
    {
        std::lock_guard<std::mutex> lock(pendingFormatLock);
        f.swap(pendingFormat);
    }
    if (f)
        applyAudioFormat(*f);
}

void SurroundPanComponent::applyAudioFormat(duvo::audio::AudioFormat const& f)
{
    if (!model.setFormat(f))
        return;
    // Channel indices of the old layout mean nothing any more.
    hoveredChannel = pressedChannel = -1;
    updateLayout();
    updateHandles();
    repaint();
}

void SurroundPanComponent::setPanPosition(float x, float y, float z, juce::NotificationType n)
{
    setValues(false, {x, y, z}, n);
}

void SurroundPanComponent::setDivergence(float x, float y, float z, juce::NotificationType n)
{
    setValues(true, {x, y, z}, n);
}

void SurroundPanComponent::setValues(bool isDivergence, std::array<float, 3> const& requested,
                                     juce::NotificationType n)
{
    if (model.setValues(isDivergence, requested))
    {
        auto const value = model.getValues(isDivergence);
        if (auto* linked = getLinkedPanner())
            linked->setValues(isDivergence, value, n);
        if (n != juce::dontSendNotification)
        {
            juce::Component::BailOutChecker checker(this);
            callListeners(
                [this, value, isDivergence](Listener* l)
                {
                    if (isDivergence)
                        l->divergenceChanged(this, value[0], value[1], value[2]);
                    else
                        l->panChanged(this, value[0], value[1], value[2]);
                });
            if (checker.shouldBailOut())
                return;
        }
    }
    refreshHandles();
    repaint();
}

void SurroundPanComponent::setChannelStates(std::vector<bool> const& states)
{
    model.setChannelStates(states);
    repaint();
}

void SurroundPanComponent::linkTo(SurroundPanComponent* other, juce::String const& title)
{
    linkedPanner = other == this ? nullptr : other;
    if (takeLinkedPanner(juce::sendNotification))
        titleLabel.setText(title, juce::dontSendNotification);
}

void SurroundPanComponent::updateFromLinkedPanner()
{
    takeLinkedPanner(juce::dontSendNotification);
}

bool SurroundPanComponent::takeLinkedPanner(juce::NotificationType n)
{
    auto* linked = getLinkedPanner();
    if (linked == nullptr)
        return false;
    setAudioFormat(linked->getAudioFormat());
    // Copies first: a listener may delete the linked panner while hearing of the new values.
    auto const position = linked->getPanPosition();
    auto const spread = linked->getDivergence();
    auto const states = linked->getChannelStates();
    juce::Component::BailOutChecker checker(this);
    setValues(false, position, n);
    if (checker.shouldBailOut())
        return false;
    setValues(true, spread, n);
    if (checker.shouldBailOut())
        return false;
    setChannelStates(states);
    return true;
}

void SurroundPanComponent::setSelected(bool isSelected)
{
    selected = isSelected;
    repaint();
}

void SurroundPanComponent::addListener(Listener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void SurroundPanComponent::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Call> void SurroundPanComponent::callListeners(Call&& call)
{
    // Newest first; a listener may remove itself or others, or delete this panner, while being called.
    juce::Component::BailOutChecker checker(this);
    for (auto i = listeners.size(); i > 0; --i)
    {
        if (checker.shouldBailOut())
            return;
        if (i <= listeners.size())
            call(listeners[i - 1]);
    }
}

juce::Rectangle<int> SurroundPanComponent::getChannelRect(int channel) const
{
    return geometry.getChannelRect(channel, model);
}

// ---- layout and handles -----------------------------------------------------------------------------------

void SurroundPanComponent::resized()
{
    updateLayout();
}

void SurroundPanComponent::updateLayout()
{
    geometry.layOut(getLocalBounds(), model.hasElevation());
    bool const headerVisible = geometry.isHeaderVisible();
    closeButton.setVisible(headerVisible);
    titleLabel.setVisible(headerVisible);
    if (headerVisible)
    {
        closeButton.setBounds(geometry.getCloseButtonBounds());
        titleLabel.setBounds(geometry.getTitleBounds());
    }
    geometry.assignHandleAreas(handles);
    refreshHandles();
    painter.updateSpeakerTransforms(model, geometry);
}

void SurroundPanComponent::refreshHandles()
{
    for (auto& h : handles)
        h.update(model, true);
}

void SurroundPanComponent::updateHandles()
{
    // The handle being dragged is about to be replaced: its drag ends here.
    endHandleDrag();
    pressedHandle = hoveredHandle = -1;

    float const r = geometry.getHandleRadius();
    auto const send = juce::sendNotification;
    auto const square = squareShape(r);
    auto noPlacement = [](Handle&, SurroundPanModel const&) {};
    auto place = [](float dx, float dy)
    {
        // Arrow placement relative to the position, by direction (-1, 0, 1) on each axis.
        return [dx, dy](Handle& h, SurroundPanModel const& values)
        {
            auto const& pan = values.getPanPosition();
            auto const& div = values.getDivergence();
            h.x = dx == 0.0f ? pan[0] : pan[0] + dx * (kArrowOffset + kArrowSpan * div[0]);
            h.y = dy == 0.0f ? pan[1] : pan[1] + dy * (kArrowOffset + kArrowSpan * div[1]);
        };
    };
    // Divergence on one axis from a drag coordinate, by direction: how far the point lies beyond the
    // position, less the arrow offset.
    auto spread = [](float position, float point, float direction)
    { return std::max(0.0f, direction * (point - position) - kArrowOffset) / kArrowSpan; };
    auto spreadBoth = [](float position, float point, float direction)
    { return clamp01(direction * (point - position) - kArrowOffset) / kArrowSpan; };

    handles.clear();
    handles.reserve(12);

    handles.emplace_back(
        square,
        [this, send](float nx, float ny)
        {
            auto const s = dragStartDivergence;
            setPanPosition(nx, ny, getPanPosition()[2], send);
            setDivergence(s[0] - narrowing(nx), s[1] - narrowing(ny), s[2], send);
        },
        noPlacement, false, false);

    if (!geometry.isStatic())
    {
        struct Arrow
        {
            float angle;
            float dx;
            float dy;
        };
        float const pi = juce::MathConstants<float>::pi;
        std::array<Arrow, 8> const arrows{{
            {0.0f, -1.0f, 0.0f},              // left
            {pi, 1.0f, 0.0f},                 // right
            {pi / 2.0f, 0.0f, 1.0f},          // front
            {3.0f * pi / 2.0f, 0.0f, -1.0f},  // back
            {pi / 4.0f, -1.0f, 1.0f},         // front-left
            {3.0f * pi / 4.0f, 1.0f, 1.0f},   // front-right
            {5.0f * pi / 4.0f, 1.0f, -1.0f},  // back-right
            {7.0f * pi / 4.0f, -1.0f, -1.0f}, // back-left
        }};
        for (auto const& a : arrows)
        {
            bool const diagonal = a.dx != 0.0f && a.dy != 0.0f;
            handles.emplace_back(
                arrowShape(r, a.angle),
                [this, send, a, diagonal, spread, spreadBoth](float nx, float ny)
                {
                    auto d = getDivergence();
                    if (a.dx != 0.0f)
                        d[0] = diagonal ? spreadBoth(getPanPosition()[0], nx, a.dx)
                                        : spread(getPanPosition()[0], nx, a.dx);
                    if (a.dy != 0.0f)
                        d[1] = diagonal ? spreadBoth(getPanPosition()[1], ny, a.dy)
                                        : spread(getPanPosition()[1], ny, a.dy);
                    setDivergence(d[0], d[1], d[2], send);
                },
                place(a.dx, a.dy), false, true);
        }
    }

    if (model.hasElevation())
    {
        handles.emplace_back(
            square,
            [this, send](float, float ny)
            {
                auto const s = dragStartDivergence;
                setPanPosition(getPanPosition()[0], getPanPosition()[1], ny, send);
                setDivergence(s[0], s[1], s[2] - narrowing(ny), send);
            },
            noPlacement, true, false);
        if (!geometry.isStatic())
        {
            float const pi = juce::MathConstants<float>::pi;
            for (float const direction : {1.0f, -1.0f})
            {
                handles.emplace_back(
                    arrowShape(r, direction > 0.0f ? pi / 2.0f : 3.0f * pi / 2.0f),
                    [this, send, direction, spread](float, float ny) {
                        setDivergence(getDivergence()[0], getDivergence()[1],
                                      spread(getPanPosition()[2], ny, direction), send);
                    },
                    [direction](Handle& h, SurroundPanModel const& values)
                    {
                        h.x = 0.0f;
                        h.y = values.getPanPosition()[2] +
                              direction * (kArrowOffset + kArrowSpan * values.getDivergence()[2]);
                    },
                    true, true);
            }
        }
    }

    geometry.assignHandleAreas(handles);
    refreshHandles();
}

// ---- painting ---------------------------------------------------------------------------------------------

void SurroundPanComponent::paint(juce::Graphics& g)
{
    painter.paint(g, *this, model, geometry, handles, {isEnabled(), selected, hoveredHandle});
}

// ---- mouse -----------------------------------------------------------------------------------------------

void SurroundPanComponent::mouseMove(juce::MouseEvent const& e)
{
    if (geometry.isStatic() || !isEnabled())
        return;
    int const channel = geometry.hitTestChannel(e.getPosition(), model);
    int const handle = geometry.hitTestHandle(e.getPosition(), handles);
    if (channel != hoveredChannel || handle != hoveredHandle)
    {
        hoveredChannel = channel;
        hoveredHandle = handle;
        repaint();
    }
}

void SurroundPanComponent::mouseDown(juce::MouseEvent const& e)
{
    if (!isEnabled() || geometry.isStatic())
        return;
    // A gesture still open from an earlier press (its release never arrived) ends before a new one starts.
    endHandleDrag();
    dragStartDivergence = model.getDivergence();
    if (e.mods.isAltDown())
    {
        juce::Component::BailOutChecker checker(this);
        resetEvent(e.getPosition());
        if (checker.shouldBailOut())
            return;
        hoveredChannel = hoveredHandle = pressedChannel = pressedHandle = -1;
        return;
    }
    // A handle drawn over a speaker wins: the press moves the handle and leaves the channel alone.
    pressedHandle = geometry.hitTestHandle(e.getPosition(), handles);
    pressedChannel = pressedHandle >= 0 ? -1 : geometry.hitTestChannel(e.getPosition(), model);
    dragOffset = {};
    if (pressedHandle >= 0)
    {
        auto const& h = handles[static_cast<std::size_t>(pressedHandle)];
        dragOffset = {h.exactX - h.x, h.exactY - h.y};
    }
    axisLock = e.mods.isShiftDown() ? axisLockUndecided : noAxisLock;
    if (pressedHandle >= 0)
    {
        handleGestureOpen = true;
        handleGestureIsDivergence = handles[static_cast<std::size_t>(pressedHandle)].isDivergence;
        if (handleGestureIsDivergence)
            callListeners([this](Listener* l) { l->divergenceChangeStarted(this); });
        else
            callListeners([this](Listener* l) { l->panChangeStarted(this); });
    }
}

void SurroundPanComponent::mouseDrag(juce::MouseEvent const& e)
{
    if (geometry.isStatic() || !handleGestureOpen || pressedHandle < 0 ||
        pressedHandle >= static_cast<int>(handles.size()))
        return;
    if (axisLock == axisLockUndecided)
    {
        if (e.getDistanceFromDragStart() < kAxisLockDistance)
            return;
        axisLock = std::abs(e.getDistanceFromDragStartX()) > std::abs(e.getDistanceFromDragStartY())
                       ? horizontalOnly
                       : verticalOnly;
        return;
    }

    auto const& h = handles[static_cast<std::size_t>(pressedHandle)];
    auto const p = e.getPosition();
    float nx = 0.0f;
    float ny = 0.0f;
    if (axisLock == verticalOnly)
        nx = h.exactX;
    else if (!h.verticalOnly)
    {
        if (h.area.getWidth() <= 0)
            return;
        nx = 2.0f * static_cast<float>(p.x - h.area.getX()) / static_cast<float>(h.area.getWidth()) - 1.0f +
             dragOffset.x;
    }
    if (axisLock == horizontalOnly)
        ny = h.exactY;
    else
    {
        if (h.area.getHeight() <= 0)
            return;
        ny = 1.0f - 2.0f * static_cast<float>(p.y - h.area.getY()) / static_cast<float>(h.area.getHeight()) +
             dragOffset.y;
    }
    // A listener may rebuild the handles while the drag function runs: call a copy.
    auto const drag = h.dragFunction;
    juce::Component::BailOutChecker checker(this);
    drag(nx, ny);
    if (!checker.shouldBailOut())
        repaint();
}

void SurroundPanComponent::mouseUp(juce::MouseEvent const& e)
{
    juce::Component::BailOutChecker checker(this);
    if (geometry.isStatic())
    {
        callListeners([this](Listener* l) { l->panComponentClicked(this); });
        return;
    }
    auto const click = e.mods.isCtrlDown()  ? SurroundPanModel::ChannelClick::solo
                       : e.mods.isAltDown() ? SurroundPanModel::ChannelClick::all
                                            : SurroundPanModel::ChannelClick::toggle;
    if (model.clickChannel(pressedChannel, click))
    {
        callListeners([this](Listener* l) { l->panChannelStatesChanged(this, model.getChannelStates()); });
        if (checker.shouldBailOut())
            return;
        repaint();
    }
    endHandleDrag();
    if (checker.shouldBailOut())
        return;
    hoveredHandle = pressedChannel = pressedHandle = -1;
}

void SurroundPanComponent::mouseDoubleClick(juce::MouseEvent const& e)
{
    if (isEnabled())
        resetEvent(e.getPosition());
}

void SurroundPanComponent::resetEvent(juce::Point<int> point)
{
    if (geometry.isStatic())
        return;
    juce::Component::BailOutChecker checker(this);
    callListeners([this](Listener* l) { l->panChangeStarted(this); });
    callListeners([this](Listener* l) { l->divergenceChangeStarted(this); });
    if (checker.shouldBailOut())
        return;
    auto const position = model.getPanPosition();
    auto const spread = model.getDivergence();
    if (geometry.getPanArea().contains(point))
    {
        setPanPosition(0.0f, 0.0f, position[2], juce::sendNotification);
        setDivergence(1.0f, 1.0f, spread[2], juce::sendNotification);
    }
    else if (geometry.getElevationStrip().contains(point))
    {
        setPanPosition(position[0], position[1], 0.0f, juce::sendNotification);
        setDivergence(spread[0], spread[1], 1.0f, juce::sendNotification);
    }
    if (checker.shouldBailOut())
        return;
    callListeners([this](Listener* l) { l->panChangeEnded(this); });
    callListeners([this](Listener* l) { l->divergenceChangeEnded(this); });
}

void SurroundPanComponent::endHandleDrag()
{
    if (!handleGestureOpen)
        return;
    handleGestureOpen = false;
    if (handleGestureIsDivergence)
        callListeners([this](Listener* l) { l->divergenceChangeEnded(this); });
    else
        callListeners([this](Listener* l) { l->panChangeEnded(this); });
}

void SurroundPanComponent::buttonClicked(juce::Button* b)
{
    if (b != &closeButton)
        return;
    juce::Component::BailOutChecker checker(this);
    callListeners([this](Listener* l) { l->panComponentClosed(this); });
    if (!checker.shouldBailOut())
        setVisible(false);
}

void SurroundPanComponent::visibilityChanged()
{
    if (!isVisible())
        endHandleDrag();
}

void SurroundPanComponent::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr && !isOnDesktop())
        endHandleDrag();
}

void SurroundPanComponent::enablementChanged()
{
    if (!isEnabled())
        endHandleDrag();
    repaint();
}

} // namespace duvo
