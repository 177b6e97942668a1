#pragma once

#include "ui/components/Curve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace duvo
{

// A generic interactive plot: background grid, any number of curves and any number of draggable handles,
// all in normalised coordinates (x 0..1 left to right, y 0..1 bottom to top; values outside are allowed and
// drawn clamped to [-2, 2]). A small text box follows the handle being dragged.
//
// Every handle and background interaction goes first to the editor's own virtual hook, then to the
// listeners, most recently added first. Derived editors give handles and curves their meaning.
//
// Message thread only. The curve map is guarded by curveLock; the outlines painted from it are prepared
// once per curve change or resize, never per paint, and the curves are blitted from a layer rendered once
// per change.
class CurveEditor : public juce::Component
{
public:
    struct Handle
    {
        float x = 0.0f;
        float y = 0.0f;
        // Drawn width in pixels; also the label's font height.
        float size = 0.0f;
        // 0 nothing drawn, 1 circle, 2 square, 3 triangle, 4 T shape.
        int shape = 1;
        // Clockwise quarter turns.
        int rotation = 2;
        juce::Colour colour{juce::Colours::black};
        // horizontalGuide: line across the whole width; verticalGuide: line across the whole height.
        int flags = 0;
        juce::String label;

        static constexpr int horizontalGuide = 0x01;
        static constexpr int verticalGuide = 0x10;

        // The shape in unit coordinates centred on the origin, rotated by rotation quarter turns.
        juce::Path getPath() const;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void handleDragStarted(CurveEditor*, int id, Handle& h) {}
        virtual void handleDragEnded(CurveEditor*, int id, Handle& h) {}
        virtual void handlePositionChanged(CurveEditor*, int id, Handle& h) {}
        virtual void handleFocusChanged(CurveEditor*, int id) {}
        virtual void handleDoubleClick(CurveEditor*, int id, Handle& h) {}
        virtual void backGroundDoubleClick(CurveEditor*, juce::Point<float> const& p) {}
        virtual void backGroundClick(CurveEditor*, juce::Point<float> const& p, juce::ModifierKeys const& mods)
        {
        }
    };

    enum MouseState
    {
        idle = 0,
        pressed = 1,
        dragging = 2,
    };

    CurveEditor();
    ~CurveEditor() override;

    // Stores a copy (replacing the handle with that id); no repaint.
    void setHandle(int id, Handle const& h);
    // A copy of the handle, or a default handle when the id holds none.
    Handle getHandle(int id) const;
    void removeHandle(int id);

    // Stores a copy under the id, replacing any curve with that id; no repaint.
    void setCurve(int id, Curve const& c);
    // Removes the curve and repaints; an absent id changes nothing.
    void removeCurve(int id);
    bool hasCurve(int id) const;
    // A copy of the curve, or a default curve when the id holds none.
    Curve getCurve(int id) const;

    // Normalised positions of the horizontal (y) and vertical (x) grid lines; no repaint.
    void setGridPositions(std::vector<float> const& yPositions, std::vector<float> const& xPositions);
    std::vector<float> const& getYGridPositions() const { return yGridPositions; }
    std::vector<float> const& getXGridPositions() const { return xGridPositions; }

    // Text of the information box next to the pressed handle; no repaint.
    void setCursorInfo(juce::String const& text);
    juce::String const& getCursorInfo() const { return cursorInfo; }

    // Null and duplicates are ignored. Listeners are not owned and must outlive the editor.
    void addListener(Listener* l);

    // Id of the handle hit by the pixel point (the nearest among those hit), or -1.
    int getHandleFromPoint(juce::Point<int> const& p) const;

    // Ids of every stored handle, in map order.
    std::vector<int> getHandleIds() const;

    int getFocusedHandle() const { return focusedHandle; }
    int getHoveredHandle() const { return hoveredHandle; }
    int getMouseState() const { return mouseState; }
    bool isCursorInfoVisible() const { return cursorInfoVisible; }

    // Pixel mapping of normalised coordinates (clamped to [-2, 2]) and its clamped inverse.
    float toPixelX(float x) const;
    float toPixelY(float y) const;
    juce::Point<float> toNormalised(juce::Point<float> pixel) const;

    // Hooks for derived editors, each called before the listeners hear of the same event.
    virtual void handlePositionChanged(int id, Handle& h) {}
    virtual void handleFocusChanged(int id) {}
    virtual void handleDoubleClick(int id, Handle& h) {}
    virtual void backGroundDoubleClick(juce::Point<float> const& p) {}
    virtual void backGroundClick(juce::Point<float> const& p, juce::ModifierKeys const& mods) {}

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(juce::MouseEvent const& e) override;
    void mouseEnter(juce::MouseEvent const& e) override;
    void mouseExit(juce::MouseEvent const& e) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseDrag(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void mouseDoubleClick(juce::MouseEvent const& e) override;
    void modifierKeysChanged(juce::ModifierKeys const& mods) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

protected:
    // Colour of id from the component or its look-and-feel, or fallback when neither defines it (a
    // look-and-feel that is not one of the product's themes knows none of the product's ids).
    juce::Colour findColourOr(int colourId, juce::Colour fallback) const;

    void paintHandles(juce::Graphics& g, bool lines, bool shapes);
    void paintCurves(juce::Graphics& g);
    void paintCursorInfo(juce::Graphics& g);

    juce::Array<Listener*> listeners;
    int focusedHandle = -1;
    int hoveredHandle = -1;
    int mouseState = idle;

private:
    // The outline and the fill area of a curve at the current size.
    struct CurvePaths
    {
        juce::Path line;
        juce::Path area;
    };

    void resetCursor();
    // Tells the listeners the end of a drag whose start they heard and whose end they did not.
    void closeOpenDrag();
    CurvePaths const& getPaths(int id, Curve const& c);

    juce::HashMap<int, Curve> curves;
    juce::HashMap<int, CurvePaths> curvePaths;
    juce::CriticalSection curveLock;
    // All curves rendered at curveLayerScale pixels per point; rebuilt after any curve change or resize.
    juce::Image curveLayer;
    float curveLayerScale = 0.0f;
    bool curveLayerValid = false;
    juce::HashMap<int, Handle> handles;
    juce::String cursorInfo;
    bool cursorInfoVisible = false;
    float cursorInfoX = 0.0f;
    float cursorInfoY = 0.0f;
    std::vector<float> yGridPositions;
    std::vector<float> xGridPositions;
    // A drag start was reported for this handle and its end is still owed to the listeners.
    int openDragHandle = -1;

    JUCE_DECLARE_NON_COPYABLE(CurveEditor)
};

} // namespace duvo
