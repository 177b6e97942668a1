#include "ui/components/SurroundPanComponent.h"

#include "ui/BaseTheme.h"
#include "ui/EmbeddedResources.h"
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
// Height speakers are drawn at this share of their distance from the centre of the top view.
constexpr float kRaisedSpeakerReach = 0.7f;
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

// Each requested component clamped to [low, high]; a non-finite one keeps the current value.
std::array<float, 3> sanitise(std::array<float, 3> const& requested, std::array<float, 3> const& current,
                              float low, float high)
{
    std::array<float, 3> result{};
    for (std::size_t i = 0; i < 3; ++i)
        result[i] = std::isfinite(requested[i]) ? std::min(std::max(requested[i], low), high) : current[i];
    return result;
}

std::unique_ptr<juce::Drawable> loadIcon(char const* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::Drawable::createFromImageData(data, static_cast<std::size_t>(size));
}

std::unique_ptr<juce::Drawable> recoloured(juce::Drawable const* drawing, juce::Colour colour)
{
    if (drawing == nullptr)
        return {};
    auto copy = drawing->createCopy();
    copy->replaceColour(juce::Colours::black, colour);
    return copy;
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

// ---- handles --------------------------------------------------------------------------------------------

SurroundPanComponent::Handle::Handle(juce::Path shape, std::function<void(float, float)> drag,
                                     std::function<void(Handle*, SurroundPanComponent*)> place,
                                     bool isVerticalOnly, bool isDivergenceHandle)
    : verticalOnly(isVerticalOnly), isDivergence(isDivergenceHandle), dragFunction(std::move(drag)),
      updateFunction(std::move(place)), path(std::move(shape))
{
}

void SurroundPanComponent::Handle::update(SurroundPanComponent* panner, bool callUpdateFunction)
{
    auto const& values = isDivergence ? panner->getDivergence() : panner->getPanPosition();
    if (verticalOnly)
    {
        x = 0.0f;
        y = values[2];
    }
    else
    {
        x = values[0];
        y = values[1];
    }
    if (callUpdateFunction && updateFunction)
        updateFunction(this, panner);
    exactX = x;
    exactY = y;
    // An arrow that would leave the view stays at its edge, where it can still be grabbed.
    x = visibleX.clipValue(x);
    y = visibleY.clipValue(y);
    transform = juce::AffineTransform::translation(
        (x + 1.0f) / 2.0f * static_cast<float>(area.getWidth()) + static_cast<float>(area.getX()),
        (1.0f - y) / 2.0f * static_cast<float>(area.getHeight()) + static_cast<float>(area.getY()));
}

// ---- construction -----------------------------------------------------------------------------------------

SurroundPanComponent::SurroundPanComponent() : closeButton("Close", {})
{
    speakerIcon = loadIcon(IconSet::Speaker_svg, IconSet::Speaker_svgSize);
    topIcon = loadIcon(IconSet::Top_svg, IconSet::Top_svgSize);
    bottomIcon = loadIcon(IconSet::Bottom_svg, IconSet::Bottom_svgSize);

    setColourDefaults();

    closeButton.setIconFromFontAwesome(FontAwesomeIcons::REMOVE);
    closeButton.setButtonStyle(IconButton::Flat);
    closeButton.addListener(this);
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(closeButton);

    handleRadius = 6.0f;
    inset = 18.0f;
    headerHeight = 24;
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
    handleRadius = on ? 4.0f : 6.0f;
    staticMode = on;
    inset = on ? 0.0f : 18.0f;
    headerHeight = on ? 0 : 24;
    if (on)
        headerVisible = false;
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
    if (f == format)
        return;
    format = f;
    if (format.speakerDescriptions.size() != format.speakerIds.size())
        format.updateSpeakerDescriptions();

    int const n = format.getNumChannels();
    channelStates.resize(static_cast<std::size_t>(n), true);
    for (int i = 0; i < n; ++i)
        if (isLowFrequencyChannel(i))
            channelStates[static_cast<std::size_t>(i)] = false;

    hasElevation = false;
    for (auto const& d : format.speakerDescriptions)
        if (d->z != format.speakerDescriptions.front()->z)
            hasElevation = true;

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
    auto& stored = isDivergence ? divergence : panPosition;
    auto const value = sanitise(requested, stored, isDivergence ? 0.0f : -1.0f, 1.0f);
    if (value != stored)
    {
        stored = value;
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
    channelStates = states;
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

bool SurroundPanComponent::isLowFrequencyChannel(int channel) const
{
    auto const index = static_cast<std::size_t>(channel);
    return channel >= 0 && index < format.speakerDescriptions.size() &&
           format.speakerDescriptions[index]->maxFrequency > 0.0f;
}

juce::Rectangle<int> SurroundPanComponent::getChannelRect(int channel) const
{
    if (channel < 0 || channel >= format.getNumChannels() ||
        format.speakerDescriptions.size() != format.speakerIds.size())
        return {};
    auto const& speaker = *format.speakerDescriptions[static_cast<std::size_t>(channel)];
    int const floorSize = staticMode ? 4 : 8;
    auto const a = panArea;
    int const w = std::max(0, a.getWidth() + 2 * floorSize);
    int const h = std::max(0, a.getHeight() + 2 * floorSize);
    // A speaker above the lowest ones (a height speaker) often stands right over a floor speaker: it is drawn
    // smaller and nearer the centre of the view, where it can be told apart and clicked on its own.
    bool raised = false;
    if (hasElevation)
        for (auto const& other : format.speakerDescriptions)
            raised = raised || (other != nullptr && other->z < speaker.z);
    float const reach = raised ? kRaisedSpeakerReach : 1.0f;
    int const s = raised ? floorSize * 3 / 4 : floorSize;
    int const cx = static_cast<int>((reach * speaker.x + 1.0f) / 2.0f * static_cast<float>(w));
    int const cy = a.getY() - floorSize + h -
                   static_cast<int>((reach * speaker.y + 1.0f) / 2.0f * static_cast<float>(h));
    if (!raised)
        return {a.getX() + cx - 2 * s, cy - s, 2 * s, 2 * s};
    // Centred on its place (a floor square hangs left of it, into the margin).
    return {a.getX() + cx - floorSize - s, cy - s, 2 * s, 2 * s};
}

// ---- layout and handles -----------------------------------------------------------------------------------

void SurroundPanComponent::resized()
{
    updateLayout();
}

void SurroundPanComponent::updateLayout()
{
    int const width = getWidth();
    int const height = getHeight();
    panArea = getLocalBounds().reduced(juce::roundToInt(inset));

    closeButton.setVisible(headerVisible);
    titleLabel.setVisible(headerVisible);
    if (headerVisible)
    {
        int const b = std::min(headerHeight, width);
        int const t = std::min(headerHeight, height);
        closeButton.setBounds(width - b, 0, b, t);
        titleLabel.setBounds(0, 0, width - b, t);
        panArea = panArea.withTrimmedTop(headerHeight);
    }

    elevationStrip = {};
    if (hasElevation)
    {
        int const sw = std::min(juce::roundToInt(2.0f * handleRadius), panArea.getWidth());
        elevationStrip = panArea.withLeft(panArea.getRight() - sw);
        // A static panner's view reaches its 1-pixel frame: the strip stays inside it, so the frame never
        // covers the elevation handle's edge.
        if (staticMode && elevationStrip.getWidth() > 0)
            elevationStrip = elevationStrip.translated(-1, 0).reduced(0, 1);
        // A static panner's strip sits one pixel in from the frame (below); its gap to the view stays 1.
        int const gap = staticMode ? 2 : 32;
        panArea.setWidth(std::max(0, panArea.getWidth() - sw - gap));
    }

    assignHandleAreas();
    refreshHandles();
    updateSpeakerTransforms();
}

void SurroundPanComponent::assignHandleAreas()
{
    int const r = juce::roundToInt(handleRadius);
    auto const topView = panArea.reduced(r);
    auto const strip = elevationStrip.reduced(0, r);
    // Divergence arrows may reach into the margin around the view, up to the frame (and below the header).
    auto const visible =
        getLocalBounds().reduced(1).withTrimmedTop(headerVisible ? headerHeight : 0).reduced(r);
    auto normalised = [](int from, int to, int start, int size)
    {
        if (size <= 0)
            return juce::Range<float>(0.0f, 0.0f);
        auto const toUnit = [&](int pixel)
        { return 2.0f * static_cast<float>(pixel - start) / static_cast<float>(size) - 1.0f; };
        return juce::Range<float>(toUnit(from), std::max(toUnit(from), toUnit(to)));
    };
    // The top view's arrows stop short of the elevation strip.
    auto topVisible = visible;
    if (hasElevation && !elevationStrip.isEmpty())
        topVisible.setRight(
            std::max(topVisible.getX(), std::min(topVisible.getRight(), elevationStrip.getX() - 1 - r)));
    for (auto& h : handles)
    {
        h.area = h.verticalOnly ? strip : topView;
        if (!h.isDivergence)
            continue;
        h.visibleX = h.verticalOnly ? juce::Range<float>(0.0f, 0.0f)
                                    : normalised(topVisible.getX(), topVisible.getRight(), h.area.getX(),
                                                 h.area.getWidth());
        // y runs upwards: the top pixel row is the largest value.
        auto const rows = normalised(visible.getY(), visible.getBottom(), h.area.getY(), h.area.getHeight());
        h.visibleY = {-rows.getEnd(), -rows.getStart()};
    }
}

void SurroundPanComponent::refreshHandles()
{
    for (auto& h : handles)
        h.update(this, true);
}

void SurroundPanComponent::updateHandles()
{
    // The handle being dragged is about to be replaced: its drag ends here.
    endHandleDrag();
    pressedHandle = hoveredHandle = -1;

    float const r = handleRadius;
    auto const send = juce::sendNotification;
    auto const square = squareShape(r);
    auto noPlacement = [](Handle*, SurroundPanComponent*) {};
    auto place = [](float dx, float dy)
    {
        // Arrow placement relative to the position, by direction (-1, 0, 1) on each axis.
        return [dx, dy](Handle* h, SurroundPanComponent* p)
        {
            auto const& pan = p->getPanPosition();
            auto const& div = p->getDivergence();
            h->x = dx == 0.0f ? pan[0] : pan[0] + dx * (kArrowOffset + kArrowSpan * div[0]);
            h->y = dy == 0.0f ? pan[1] : pan[1] + dy * (kArrowOffset + kArrowSpan * div[1]);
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
            setPanPosition(nx, ny, panPosition[2], send);
            setDivergence(s[0] - narrowing(nx), s[1] - narrowing(ny), s[2], send);
        },
        noPlacement, false, false);

    if (!staticMode)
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
                    auto d = divergence;
                    if (a.dx != 0.0f)
                        d[0] = diagonal ? spreadBoth(panPosition[0], nx, a.dx)
                                        : spread(panPosition[0], nx, a.dx);
                    if (a.dy != 0.0f)
                        d[1] = diagonal ? spreadBoth(panPosition[1], ny, a.dy)
                                        : spread(panPosition[1], ny, a.dy);
                    setDivergence(d[0], d[1], d[2], send);
                },
                place(a.dx, a.dy), false, true);
        }
    }

    if (hasElevation)
    {
        handles.emplace_back(
            square,
            [this, send](float, float ny)
            {
                auto const s = dragStartDivergence;
                setPanPosition(panPosition[0], panPosition[1], ny, send);
                setDivergence(s[0], s[1], s[2] - narrowing(ny), send);
            },
            noPlacement, true, false);
        if (!staticMode)
        {
            float const pi = juce::MathConstants<float>::pi;
            for (float const direction : {1.0f, -1.0f})
            {
                handles.emplace_back(
                    arrowShape(r, direction > 0.0f ? pi / 2.0f : 3.0f * pi / 2.0f),
                    [this, send, direction, spread](float, float ny) {
                        setDivergence(divergence[0], divergence[1], spread(panPosition[2], ny, direction),
                                      send);
                    },
                    [direction](Handle* h, SurroundPanComponent* p)
                    {
                        h->x = 0.0f;
                        h->y = p->getPanPosition()[2] +
                               direction * (kArrowOffset + kArrowSpan * p->getDivergence()[2]);
                    },
                    true, true);
            }
        }
    }

    assignHandleAreas();
    refreshHandles();
}

// ---- speakers and icons -----------------------------------------------------------------------------------

void SurroundPanComponent::updateSpeakerTransforms()
{
    speakerTransforms.clear();
    if (speakerIcon == nullptr)
        return;
    auto const bounds = speakerIcon->getDrawableBounds();
    if (bounds.isEmpty())
        return;
    for (int i = 0; i < format.getNumChannels(); ++i)
    {
        if (isLowFrequencyChannel(i))
            continue;
        auto const rect = getChannelRect(i).toFloat();
        auto const& speaker = *format.speakerDescriptions[static_cast<std::size_t>(i)];
        float const scale =
            std::min(rect.getWidth() / bounds.getWidth(), rect.getHeight() / bounds.getHeight());
        speakerTransforms.push_back(juce::AffineTransform::translation(-bounds.getCentre())
                                        .scaled(scale)
                                        .rotated(std::atan2(speaker.x, speaker.y))
                                        .translated(rect.getCentre()));
    }
}

void SurroundPanComponent::updateIconCache(juce::Colour speakerColour, juce::Colour elevationColour)
{
    if (speakerIconColour != speakerColour)
    {
        colouredSpeakerIcon = recoloured(speakerIcon.get(), speakerColour);
        speakerIconColour = speakerColour;
        ++iconRecolourCount;
    }
    if (elevationIconColour != elevationColour)
    {
        colouredTopIcon = recoloured(topIcon.get(), elevationColour);
        colouredBottomIcon = recoloured(bottomIcon.get(), elevationColour);
        elevationIconColour = elevationColour;
        ++iconRecolourCount;
    }
}

// ---- painting ---------------------------------------------------------------------------------------------

void SurroundPanComponent::paint(juce::Graphics& g)
{
    int const width = getWidth();
    int const height = getHeight();
    int const r = juce::roundToInt(handleRadius);
    juce::Colour const halo = juce::Colours::white.withAlpha(0.1f);
    juce::Colour const range = juce::Colours::white.withAlpha(0.2f);

    g.fillAll(findColour(backgroundColourId));
    if (headerVisible)
    {
        g.setColour(juce::Colours::steelblue.withAlpha(0.2f));
        g.fillRect(0, 0, width, std::min(headerHeight, height));
    }

    juce::Colour const iconColour = findColour(iconColourId);
    if (!staticMode || hasElevation)
        updateIconCache(isEnabled() ? iconColour : iconColour.withAlpha(0.2f), iconColour);

    if (!staticMode && colouredSpeakerIcon != nullptr)
        for (auto const& t : speakerTransforms)
            colouredSpeakerIcon->draw(g, 1.0f, t);

    auto const inner = panArea.reduced(r);
    g.setColour(halo);
    g.fillRect(panArea);
    g.fillRect(inner.getX() + inner.getWidth() / 2, inner.getY(), 1, inner.getHeight());
    g.fillRect(inner.getX(), inner.getY() + inner.getHeight() / 2, inner.getWidth(), 1);

    if (hasElevation)
    {
        int const centre = elevationStrip.getCentreX();
        if (!staticMode)
        {
            juce::Rectangle<float> const above(static_cast<float>(centre - 12),
                                               static_cast<float>(elevationStrip.getY() - 16), 24.0f, 16.0f);
            juce::Rectangle<float> const below(static_cast<float>(centre - 12),
                                               static_cast<float>(elevationStrip.getBottom()), 24.0f, 16.0f);
            if (colouredTopIcon != nullptr)
                colouredTopIcon->drawWithin(g, above, juce::RectanglePlacement::centred, 1.0f);
            if (colouredBottomIcon != nullptr)
                colouredBottomIcon->drawWithin(g, below, juce::RectanglePlacement::centred, 1.0f);
        }
        g.setColour(halo);
        g.fillRect(elevationStrip);

        auto const strip = elevationStrip.reduced(0, r);
        float const sy = static_cast<float>(strip.getY());
        float const sh = static_cast<float>(strip.getHeight());
        int const top = std::max(
            strip.getY(), juce::roundToInt(sy + sh * ((1.0f - panPosition[2]) - divergence[2]) / 2.0f));
        int const bottom = std::min(
            strip.getBottom(), juce::roundToInt(sy + sh * ((1.0f - panPosition[2]) + divergence[2]) / 2.0f));
        g.setColour(range);
        g.fillRect(elevationStrip.getX(), top - r, elevationStrip.getWidth(), bottom - top + 2 * r);
    }

    {
        float const ix = static_cast<float>(inner.getX());
        float const iy = static_cast<float>(inner.getY());
        float const iw = static_cast<float>(inner.getWidth());
        float const ih = static_cast<float>(inner.getHeight());
        int const left = std::max(
            inner.getX(), juce::roundToInt(ix + iw * ((panPosition[0] + 1.0f) - divergence[0]) / 2.0f));
        int const right = std::min(
            inner.getRight(), juce::roundToInt(ix + iw * ((panPosition[0] + 1.0f) + divergence[0]) / 2.0f));
        int const top = std::max(
            inner.getY(), juce::roundToInt(iy + ih * ((1.0f - panPosition[1]) - divergence[1]) / 2.0f));
        int const bottom = std::min(
            inner.getBottom(), juce::roundToInt(iy + ih * ((1.0f - panPosition[1]) + divergence[1]) / 2.0f));
        g.setColour(range);
        g.fillRect(left - r, top - r, right - left + 2 * r, bottom - top + 2 * r);
    }

    juce::Colour const handleColour = findColour(handleColourId);
    for (std::size_t i = 0; i < handles.size(); ++i)
    {
        auto const& h = handles[i];
        juce::Graphics::ScopedSaveState state(g);
        // Position handles keep to their view; divergence arrows may stand in the margin beyond it.
        if (!h.isDivergence)
            g.reduceClipRegion(h.verticalOnly ? elevationStrip : panArea);
        g.setColour(static_cast<int>(i) == hoveredHandle ? handleColour.brighter(2.0f) : handleColour);
        g.fillPath(h.path, h.transform);
    }

    g.setColour(findColour(selected ? selectedFrameColourId : frameColourId));
    g.drawRect(getLocalBounds(), 1);
}

// ---- mouse -----------------------------------------------------------------------------------------------

int SurroundPanComponent::hitTestChannel(juce::Point<int> point) const
{
    // Low-frequency speakers are not drawn, so they cannot be clicked either.
    for (int i = 0; i < format.getNumChannels(); ++i)
        if (!isLowFrequencyChannel(i) && getChannelRect(i).contains(point))
            return i;
    return -1;
}

int SurroundPanComponent::hitTestHandle(juce::Point<int> point) const
{
    for (std::size_t i = 0; i < handles.size(); ++i)
    {
        auto const& h = handles[i];
        float const r = handleRadius;
        int const size = static_cast<int>(2.0f * r);
        int const left =
            h.area.getX() + static_cast<int>((h.x + 1.0f) / 2.0f * static_cast<float>(h.area.getWidth()) - r);
        int const top = h.area.getY() +
                        static_cast<int>((1.0f - h.y) / 2.0f * static_cast<float>(h.area.getHeight()) - r);
        if (point.x >= left && point.x < left + size && point.y >= top && point.y < top + size)
            return static_cast<int>(i);
    }
    return -1;
}

void SurroundPanComponent::mouseMove(juce::MouseEvent const& e)
{
    if (staticMode || !isEnabled())
        return;
    int const channel = hitTestChannel(e.getPosition());
    int const handle = hitTestHandle(e.getPosition());
    if (channel != hoveredChannel || handle != hoveredHandle)
    {
        hoveredChannel = channel;
        hoveredHandle = handle;
        repaint();
    }
}

void SurroundPanComponent::mouseDown(juce::MouseEvent const& e)
{
    if (!isEnabled() || staticMode)
        return;
    // A gesture still open from an earlier press (its release never arrived) ends before a new one starts.
    endHandleDrag();
    dragStartDivergence = divergence;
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
    pressedHandle = hitTestHandle(e.getPosition());
    pressedChannel = pressedHandle >= 0 ? -1 : hitTestChannel(e.getPosition());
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
    if (staticMode || !handleGestureOpen || pressedHandle < 0 ||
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
    if (staticMode)
    {
        callListeners([this](Listener* l) { l->panComponentClicked(this); });
        return;
    }
    if (pressedChannel >= 0 && pressedChannel < static_cast<int>(channelStates.size()))
    {
        auto const pressed = static_cast<std::size_t>(pressedChannel);
        if (e.mods.isCtrlDown())
        {
            std::fill(channelStates.begin(), channelStates.end(), false);
            channelStates[pressed] = true;
        }
        else if (e.mods.isAltDown())
        {
            for (std::size_t i = 0; i < channelStates.size(); ++i)
                channelStates[i] = !isLowFrequencyChannel(static_cast<int>(i));
        }
        else
            channelStates[pressed] = !channelStates[pressed];
        callListeners([this](Listener* l) { l->panChannelStatesChanged(this, channelStates); });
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
    if (staticMode)
        return;
    juce::Component::BailOutChecker checker(this);
    callListeners([this](Listener* l) { l->panChangeStarted(this); });
    callListeners([this](Listener* l) { l->divergenceChangeStarted(this); });
    if (checker.shouldBailOut())
        return;
    if (panArea.contains(point))
    {
        setPanPosition(0.0f, 0.0f, panPosition[2], juce::sendNotification);
        setDivergence(1.0f, 1.0f, divergence[2], juce::sendNotification);
    }
    else if (elevationStrip.contains(point))
    {
        setPanPosition(panPosition[0], panPosition[1], 0.0f, juce::sendNotification);
        setDivergence(divergence[0], divergence[1], 1.0f, juce::sendNotification);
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
