#include "ui/components/CurveEditor.h"

#include "ui/BaseTheme.h"

#include <algorithm>
#include <cmath>

namespace duvo
{

namespace
{

float clampDrawn(float v)
{
    return std::clamp(v, -2.0f, 2.0f);
}

constexpr float infoFontHeight = 13.0f;
constexpr int shadowDepth = 6;
constexpr int dragThresholdPixels = 3;

} // namespace

juce::Path CurveEditor::Handle::getPath() const
{
    juce::Path p;
    switch (shape)
    {
    case 1:
        p.addEllipse(-0.5f, -0.5f, 1.0f, 1.0f);
        break;
    case 2:
        p.addRectangle(-0.5f, -0.5f, 1.0f, 1.0f);
        break;
    case 3:
        p.addTriangle(-0.5f, -0.25f, 0.0f, 0.25f, 0.5f, -0.25f);
        break;
    case 4:
        p.startNewSubPath(-0.5f, -0.25f);
        p.lineTo(0.5f, -0.25f);
        p.lineTo(0.5f, -0.05f);
        p.lineTo(0.1f, -0.05f);
        p.lineTo(0.1f, 0.25f);
        p.lineTo(-0.1f, 0.25f);
        p.lineTo(-0.1f, -0.05f);
        p.lineTo(-0.5f, -0.05f);
        p.closeSubPath();
        break;
    default:
        return p;
    }
    p.applyTransform(juce::AffineTransform::rotation(static_cast<float>(rotation) *
                                                     juce::MathConstants<float>::halfPi));
    return p;
}

CurveEditor::CurveEditor()
{
    setSize(320, 200);
}

CurveEditor::~CurveEditor() = default;

void CurveEditor::setHandle(int id, Handle const& h)
{
    handles.set(id, h);
}

CurveEditor::Handle CurveEditor::getHandle(int id) const
{
    return handles.contains(id) ? handles[id] : Handle{};
}

void CurveEditor::removeHandle(int id)
{
    handles.remove(id);
}

std::vector<int> CurveEditor::getHandleIds() const
{
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(handles.size()));
    for (juce::HashMap<int, Handle>::Iterator it(handles); it.next();)
        ids.push_back(it.getKey());
    return ids;
}

void CurveEditor::setCurve(int id, Curve const& c)
{
    juce::ScopedLock const lock(curveLock);
    curves.set(id, c);
    curvePaths.remove(id);
    curveLayerValid = false;
}

void CurveEditor::removeCurve(int id)
{
    {
        juce::ScopedLock const lock(curveLock);
        if (!curves.contains(id))
            return;
        curves.remove(id);
        curvePaths.remove(id);
        curveLayerValid = false;
    }
    repaint();
}

bool CurveEditor::hasCurve(int id) const
{
    juce::ScopedLock const lock(curveLock);
    return curves.contains(id);
}

Curve CurveEditor::getCurve(int id) const
{
    juce::ScopedLock const lock(curveLock);
    return curves.contains(id) ? curves[id] : Curve{};
}

void CurveEditor::setGridPositions(std::vector<float> const& yPositions, std::vector<float> const& xPositions)
{
    yGridPositions = yPositions;
    xGridPositions = xPositions;
}

void CurveEditor::setCursorInfo(juce::String const& text)
{
    cursorInfo = text;
}

void CurveEditor::addListener(Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere(l);
}

float CurveEditor::toPixelX(float x) const
{
    return clampDrawn(x) * static_cast<float>(getWidth() - 1) + 1.0f;
}

float CurveEditor::toPixelY(float y) const
{
    return (1.0f - clampDrawn(y)) * static_cast<float>(getHeight() - 1) + 1.0f;
}

juce::Point<float> CurveEditor::toNormalised(juce::Point<float> pixel) const
{
    // A component one pixel wide or high has no span to map onto: everything sits at 0.
    float const w = static_cast<float>(getWidth() - 1);
    float const h = static_cast<float>(getHeight() - 1);
    float const x = w > 0.0f ? (pixel.x - 1.0f) / w : 0.0f;
    float const y = h > 0.0f ? 1.0f - (pixel.y - 1.0f) / h : 0.0f;
    return {std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f)};
}

int CurveEditor::getHandleFromPoint(juce::Point<int> const& p) const
{
    int best = -1;
    int bestDistance = 0;
    for (juce::HashMap<int, Handle>::Iterator it(handles); it.next();)
    {
        Handle const& h = it.getValue();
        int const cx = static_cast<int>(toPixelX(h.x));
        int const cy = static_cast<int>(toPixelY(h.y));
        int const s = static_cast<int>(h.size);
        if (p.x < cx - s || p.x >= cx + s || p.y < cy - s || p.y >= cy + s)
            continue;
        int const distance = static_cast<int>(std::hypot(static_cast<double>(p.x - cx), static_cast<double>(p.y - cy)));
        if (best < 0 || distance < bestDistance)
        {
            best = it.getKey();
            bestDistance = distance;
        }
    }
    return best;
}

juce::Colour CurveEditor::findColourOr(int colourId, juce::Colour fallback) const
{
    if (isColourSpecified(colourId) || getLookAndFeel().isColourSpecified(colourId))
        return findColour(colourId);
    return fallback;
}

void CurveEditor::resetCursor()
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
    cursorInfoVisible = false;
    repaint();
}

void CurveEditor::closeOpenDrag()
{
    if (openDragHandle < 0)
        return;
    int const id = openDragHandle;
    openDragHandle = -1;
    Handle copy = getHandle(id);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handleDragEnded(this, id, copy);
}

void CurveEditor::mouseMove(juce::MouseEvent const& e)
{
    if (mouseState == idle)
    {
        int const hit = getHandleFromPoint(e.getPosition());
        if (hit != hoveredHandle)
        {
            hoveredHandle = hit;
            repaint();
        }
        resetCursor();
    }
    else if (cursorInfoVisible)
    {
        repaint();
    }
}

void CurveEditor::mouseEnter(juce::MouseEvent const&) {}

void CurveEditor::mouseExit(juce::MouseEvent const&)
{
    mouseState = idle;
    cursorInfoVisible = false;
    repaint();
}

void CurveEditor::mouseDown(juce::MouseEvent const& e)
{
    // A press without the release of the one before (the release went elsewhere) closes that drag first,
    // so every start the listeners hear has exactly one end.
    closeOpenDrag();
    int const hit = getHandleFromPoint(e.getPosition());
    if (hit != focusedHandle)
    {
        focusedHandle = hit;
        handleFocusChanged(hit);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->handleFocusChanged(this, hit);
    }
    if (focusedHandle < 0)
        return;

    int const id = focusedHandle;
    mouseState = pressed;
    Handle copy = getHandle(id);
    openDragHandle = id;
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handleDragStarted(this, id, copy);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handlePositionChanged(this, id, copy);
    setHandle(id, copy);
    resetCursor();
}

void CurveEditor::mouseDrag(juce::MouseEvent const& e)
{
    if (focusedHandle < 0)
        return;
    if (mouseState == pressed)
    {
        if (e.getDistanceFromDragStart() > dragThresholdPixels)
            mouseState = dragging;
        return;
    }
    if (mouseState != dragging)
        return;

    int const id = focusedHandle;
    Handle copy = getHandle(id);
    juce::Point<float> const p = toNormalised(e.position);
    bool const alt = e.mods.isAltDown();
    bool const shift = e.mods.isShiftDown();
    if (alt && !shift)
    {
        copy.y = p.y;
    }
    else if (alt && shift)
    {
        copy.x = p.x;
    }
    else
    {
        copy.x = p.x;
        copy.y = p.y;
    }
    handlePositionChanged(id, copy);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handlePositionChanged(this, id, copy);
    setHandle(id, copy);
    repaint();
}

void CurveEditor::mouseUp(juce::MouseEvent const& e)
{
    cursorInfoVisible = false;
    if (focusedHandle < 0)
    {
        juce::Point<float> const p = toNormalised(e.position);
        backGroundClick(p, e.mods);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->backGroundClick(this, p, e.mods);
    }
    else if (openDragHandle >= 0)
    {
        closeOpenDrag();
        repaint();
    }
    if (mouseState != idle)
    {
        mouseState = idle;
        repaint();
    }
}

void CurveEditor::mouseDoubleClick(juce::MouseEvent const& e)
{
    if (e.getNumberOfClicks() > 2)
        return;
    if (focusedHandle < 0)
    {
        juce::Point<float> const p = toNormalised(e.position);
        backGroundDoubleClick(p);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->backGroundDoubleClick(this, p);
        return;
    }
    int const id = focusedHandle;
    Handle copy = getHandle(id);
    handleDoubleClick(id, copy);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handleDoubleClick(this, id, copy);
}

void CurveEditor::modifierKeysChanged(juce::ModifierKeys const&)
{
    resetCursor();
}

void CurveEditor::focusGained(FocusChangeType) {}

void CurveEditor::focusLost(FocusChangeType) {}

void CurveEditor::resized()
{
    // Outlines are in pixels: they are rebuilt at the new size when next painted.
    juce::ScopedLock const lock(curveLock);
    curvePaths.clear();
    curveLayerValid = false;
}

CurveEditor::CurvePaths const& CurveEditor::getPaths(int id, Curve const& c)
{
    if (!curvePaths.contains(id))
    {
        CurvePaths paths;
        int const n = c.points.size();
        float const w = static_cast<float>(getWidth());
        paths.line.preallocateSpace(3 * n + 3);
        paths.line.startNewSubPath(0.0f, toPixelY(c.points.getReference(0).y));
        for (int i = 1; i < n - 1; ++i)
        {
            auto const& p = c.points.getReference(i);
            paths.line.lineTo(toPixelX(p.x), toPixelY(p.y));
        }
        paths.line.lineTo(w, toPixelY(c.points.getReference(n - 1).y));

        if (!c.fillColour.isTransparent())
        {
            float const base = toPixelY(c.fillBase);
            paths.area.preallocateSpace(3 * n + 9);
            paths.area.startNewSubPath(0.0f, base);
            paths.area.lineTo(0.0f, toPixelY(c.points.getReference(0).y));
            for (int i = 1; i < n - 1; ++i)
            {
                auto const& p = c.points.getReference(i);
                paths.area.lineTo(toPixelX(p.x), toPixelY(p.y));
            }
            paths.area.lineTo(w, toPixelY(c.points.getReference(n - 1).y));
            paths.area.lineTo(w, base);
            paths.area.closeSubPath();
        }
        curvePaths.set(id, paths);
    }
    return curvePaths.getReference(id);
}

void CurveEditor::paintCurves(juce::Graphics& g)
{
    juce::ScopedLock const lock(curveLock);
    // The curves change far less often than the editor repaints (hover, the information box): they are
    // rendered into a layer at the context's pixel scale once per change and blitted from there.
    float const scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    int const layerWidth = juce::roundToInt(static_cast<float>(getWidth()) * scale);
    int const layerHeight = juce::roundToInt(static_cast<float>(getHeight()) * scale);
    if (layerWidth < 1 || layerHeight < 1)
        return;
    if (!curveLayerValid || curveLayerScale != scale || curveLayer.getWidth() != layerWidth ||
        curveLayer.getHeight() != layerHeight)
    {
        if (curveLayer.getWidth() != layerWidth || curveLayer.getHeight() != layerHeight)
            curveLayer = juce::Image(juce::Image::ARGB, layerWidth, layerHeight, true);
        else
            curveLayer.clear(curveLayer.getBounds());
        juce::Graphics layer(curveLayer);
        layer.addTransform(juce::AffineTransform::scale(scale));
        for (juce::HashMap<int, Curve>::Iterator it(curves); it.next();)
        {
            Curve const& c = it.getValue();
            if (c.points.size() < 2)
                continue;
            CurvePaths const& paths = getPaths(it.getKey(), c);
            if (!c.lineColour.isTransparent())
            {
                layer.setColour(c.lineColour);
                layer.strokePath(paths.line, juce::PathStrokeType(c.thickness));
            }
            if (!c.fillColour.isTransparent())
            {
                layer.setColour(c.fillColour);
                layer.fillPath(paths.area);
            }
        }
        curveLayerScale = scale;
        curveLayerValid = true;
    }
    g.drawImageTransformed(curveLayer, juce::AffineTransform::scale(1.0f / scale));
}

void CurveEditor::paintHandles(juce::Graphics& g, bool lines, bool shapes)
{
    float const w = static_cast<float>(getWidth());
    float const h = static_cast<float>(getHeight());
    for (juce::HashMap<int, Handle>::Iterator it(handles); it.next();)
    {
        Handle const& handle = it.getValue();
        float const cx = toPixelX(handle.x);
        float const cy = toPixelY(handle.y);
        if (lines)
        {
            g.setColour(handle.colour);
            if ((handle.flags & Handle::horizontalGuide) != 0)
                g.drawLine(0.0f, cy, w, cy, 1.0f);
            if ((handle.flags & Handle::verticalGuide) != 0)
                g.drawLine(cx, 0.0f, cx, h, 1.0f);
        }
        if (!shapes)
            continue;

        g.setColour(it.getKey() == hoveredHandle ? handle.colour.brighter(0.5f) : handle.colour);
        g.fillPath(handle.getPath(),
                   juce::AffineTransform::scale(handle.size).translated(cx, cy));
        if (handle.label.isNotEmpty())
        {
            g.setColour(findColourOr(BaseTheme::curveHandleTextColourId, juce::Colours::white));
            g.setFont(juce::Font(handle.size));
            g.drawText(handle.label,
                       juce::Rectangle<float>(cx - handle.size * 0.5f, cy - handle.size * 0.5f, handle.size,
                                              handle.size),
                       juce::Justification::centred, false);
        }
        if (mouseState != idle && it.getKey() == focusedHandle)
        {
            cursorInfoVisible = true;
            cursorInfoX = cx;
            cursorInfoY = handle.y <= 0.5f ? cy - 2.0f * handle.size : cy + 2.0f * handle.size + 8.0f;
        }
    }
}

void CurveEditor::paintCursorInfo(juce::Graphics& g)
{
    juce::Font const font(infoFontHeight);
    int const boxWidth = font.getStringWidth(cursorInfo) + 2;
    int const boxHeight = static_cast<int>(infoFontHeight);
    int left = static_cast<int>(cursorInfoX) - boxWidth / 2;
    if (left + boxWidth > getWidth())
        left = getWidth() - boxWidth;
    left = std::max(left, 0);
    int const top = static_cast<int>(cursorInfoY - 6.5f);
    juce::Rectangle<int> const box(left, top, boxWidth, boxHeight);
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.fillRect(box);
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText(cursorInfo, box, juce::Justification::topLeft, false);
}

void CurveEditor::paint(juce::Graphics& g)
{
    int const width = getWidth();
    int const height = getHeight();
    float const w = static_cast<float>(width);
    float const h = static_cast<float>(height);

    g.fillAll(findColourOr(BaseTheme::curveBackgroundColourId, juce::Colour(0xff202020)));

    g.setColour(findColourOr(BaseTheme::curveGridColourId, juce::Colour(0x30ffffff)));
    for (float const x : xGridPositions)
    {
        float const px = toPixelX(x);
        g.drawLine(px, 0.0f, px, h, 0.5f);
    }
    for (float const y : yGridPositions)
    {
        float const py = toPixelY(y);
        g.drawLine(0.0f, py, w, py, 0.5f);
    }

    paintHandles(g, true, false);
    paintCurves(g);
    paintHandles(g, false, true);
    if (cursorInfoVisible && cursorInfo.isNotEmpty())
        paintCursorInfo(g);

    g.setColour(findColourOr(BaseTheme::curveFrameColourId, juce::Colour(0xff505050)));
    g.drawRect(getLocalBounds(), 1);

    if (auto* theme = dynamic_cast<BaseTheme*>(&getLookAndFeel()))
    {
        juce::Colour const shadow = theme->getShadowColour();
        if (!shadow.isTransparent())
        {
            g.setGradientFill(juce::ColourGradient(shadow, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f,
                                                   static_cast<float>(shadowDepth), false));
            g.fillRect(0, 0, width, shadowDepth);
            g.setGradientFill(juce::ColourGradient(shadow, 0.0f, 0.0f, juce::Colours::transparentBlack,
                                                   static_cast<float>(shadowDepth), 0.0f, false));
            g.fillRect(0, 0, shadowDepth, height);
        }
    }
}

} // namespace duvo
