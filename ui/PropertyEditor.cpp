/*
 * Builds a settings page with one row per property representation, and turns OK, Cancel, Apply,
 * Return, Escape and window-close requests into applying values, hiding the page or ending its
 * modal state. createRow turns each representation into a row element, and the row's label and
 * control become children of the editor. Every change to the row list runs updateLayout, which
 * stacks the rows from the top and, with auto-resize on, sets the page height. apply() lets each
 * row write its value and then notifies the listeners. The container listener registered in the
 * constructor lets propertyChanged refresh the rows bound to a changed id.
 */
#include "ui/PropertyEditor.h"

#include "core/HeaderRepresentation.h"
#include "ui/BaseTheme.h"
#include "ui/ButtonUiElement.h"
#include "ui/GuardedCall.h"
#include "ui/HeaderUiElement.h"
#include "ui/MultipleChoiceUiElement.h"
#include "ui/TextEditorUiElement.h"

#include <algorithm>

namespace duvo
{

namespace
{

// Sizes in pixels. The control column starts where the label column ends (16 + 224 = 240), and the
// button stride is the button width plus an 8-pixel gap (96 + 8 = 104). Buttons 28 high placed 44
// above the bottom end 16 above it, inside the 48-pixel button area.
constexpr int pageWidth = 600;
constexpr int margin = 16;
constexpr int labelWidth = 224;
constexpr int controlX = 240;
constexpr int minRowHeight = 24;
constexpr int rowGap = 8;
constexpr int headerHeight = 32;
constexpr int headerAdvance = 40;
constexpr int joinedControlWidth = 32;
constexpr int buttonAreaHeight = 48;
constexpr int buttonWidth = 96;
constexpr int buttonHeight = 28;
constexpr int buttonStride = 104;
constexpr int buttonBottomOffset = 44;

// Any type not listed yields nullptr, which addRepresentation takes as "add nothing".
std::shared_ptr<BasePropertyUiElement> createRow(PropertyEditor* editor, PropertyContainer* container,
                                                 std::shared_ptr<BasePropertyRepresentation> const& rep)
{
    switch (rep->getType())
    {
    case BasePropertyRepresentation::kTextEditor:
    case BasePropertyRepresentation::kTextEditor + 1: // another text representation
        return std::make_shared<TextEditorUiElement>(editor, container, rep);
    case BasePropertyRepresentation::kMultipleChoice:
        return std::make_shared<MultipleChoiceUiElement>(editor, container, rep);
    case BasePropertyRepresentation::kButton:
        return std::make_shared<ButtonUiElement>(editor, container, rep);
    case BasePropertyRepresentation::kHeader:
        return std::make_shared<HeaderUiElement>(editor, container, rep);
    default:
        return nullptr;
    }
}

} // namespace

// The container listener is registered before the Embedded early return, so embedded pages also
// refresh on property changes.
PropertyEditor::PropertyEditor(juce::String const& name, PropertyContainer* properties, UsageMode mode)
    : PropertyPageComponent(name), container(properties), usageMode(mode), autoResize(mode != Embedded)
{
    if (container != nullptr)
        container->addListener(this);
    if (usageMode == Embedded)
        return;

    // setSize runs resized, and resized runs updateLayout before any button exists. With no rows
    // the page becomes 600 by 64 (16 margin plus the 48-pixel button area), and the button loop
    // skips the still-null buttons.
    setSize(pageWidth, 100);

    // The Apply button starts hidden, and showModalDialog shows it only when a listener is given.
    // All three buttons report to buttonClicked.
    auto makeButton = [this](char const* text, char const* tooltip, bool visible)
    {
        auto button = std::make_unique<juce::TextButton>(juce::translate(text), juce::translate(tooltip));
        if (visible)
            addAndMakeVisible(*button);
        else
            addChildComponent(*button);
        button->addListener(this);
        return button;
    };
    okButton = makeButton("OK", "Applies changes and closes window", true);
    cancelButton = makeButton("Cancel", "Closes window without applying any changes", true);
    applyButton = makeButton("Apply", "Applies changes", false);

    setOpaque(true);
    addKeyListener(this);
}

PropertyEditor::~PropertyEditor()
{
    if (usageMode != Embedded)
        removeKeyListener(this);
    if (container != nullptr)
        container->removeListener(this);
    // Each button is detached before it is deleted, so no click reaches this editor while it is
    // being destroyed.
    for (auto* button : {okButton.get(), cancelButton.get(), applyButton.get()})
        if (button != nullptr)
            button->removeListener(this);
    okButton.reset();
    cancelButton.reset();
    applyButton.reset();
    rows.clear();
    listeners.clear();
}

void PropertyEditor::addRepresentation(std::shared_ptr<BasePropertyRepresentation> representation)
{
    // A null representation, or one whose type has no row kind, leaves the page unchanged and
    // skips the layout pass.
    if (representation == nullptr)
        return;
    auto row = createRow(this, container, representation);
    if (row == nullptr)
        return;
    if (auto* control = row->getControlComponent())
        addAndMakeVisible(control);
    if (auto* label = row->getLabelComponent())
        addAndMakeVisible(label);
    rows.push_back(std::move(row));
    updateLayout();
}

void PropertyEditor::addRepresentations(
    std::list<std::shared_ptr<BasePropertyRepresentation>> const& representations)
{
    for (auto const& representation : representations)
        addRepresentation(representation);
    updateLayout();
}

void PropertyEditor::clearRepresentations()
{
    rows.clear();
    updateLayout();
}

void PropertyEditor::setAutoResize(bool shouldAutoResize)
{
    autoResize = shouldAutoResize;
    updateLayout();
}

// Walks the rows top to bottom, with y as the next free line. A label-only row is a header, 32
// high, that advances y by 40. A row with both parts puts the label at x 16, 224 wide, and the
// control from x 240 to 16 short of the right edge. A control-only row joins the last labeled row,
// or sits at the right edge without advancing y. Rows with neither part are skipped.
void PropertyEditor::updateLayout()
{
    int const width = getWidth();
    int y = margin;
    juce::Component* previous = nullptr;
    for (auto const& row : rows)
    {
        auto* label = row->getLabelComponent();
        auto* control = row->getControlComponent();
        if (label != nullptr && control == nullptr)
        {
            label->setBounds(margin, y, width, headerHeight);
            // Clearing previous stops a label-less control from joining a header.
            previous = nullptr;
            y += headerAdvance;
            continue;
        }
        if (control == nullptr)
            continue;
        // A taller control gets a taller row, and since the control is then given that height,
        // repeated passes give the same layout. Example: width 600 and a control 20 high give h
        // 24, control bounds (240, y, 344, 24), and y grows by 32.
        int const h = std::max(control->getHeight(), minRowHeight);
        if (label != nullptr)
        {
            control->setBounds(controlX, y, width - controlX - margin, h);
            label->setBounds(margin, y, labelWidth, h);
            y += h + rowGap;
            previous = control;
        }
        else if (previous != nullptr)
        {
            // A control without label joins the row above, at the right end of its control.
            auto const p = previous->getBounds();
            // Takes up to 32 pixels from the right end of the previous control and leaves an
            // 8-pixel gap. Example: previous (240, 16, 344, 24) gives a joined control at (552,
            // 16, 32, 24) and narrows previous to 304. Each pass first resets the labeled row to
            // full width, so repeated layouts don't keep narrowing it.
            int const s = std::min(p.getWidth(), joinedControlWidth);
            control->setBounds(p.getX() + p.getWidth() - s, p.getY(), s, p.getHeight());
            previous->setBounds(p.getX(), p.getY(), std::max(0, p.getWidth() - s - rowGap), p.getHeight());
        }
        else
        {
            // width − 48 is the margin plus the joined width, so on a 600-wide page the control
            // spans x 552 to 584.
            control->setBounds(width - 48, y, joinedControlWidth, h);
        }
    }
    // y is already past the last row's gap. setSize calls resized, which lays out again, but that
    // second pass asks for the same size, so no further resize follows.
    if (autoResize)
        setSize(pageWidth, usageMode == Embedded ? y : y + buttonAreaHeight);
}

void PropertyEditor::apply()
{
    // guardedCall logs whatever a row throws, so one failing row doesn't stop the other rows or
    // the listeners.
    for (auto const& row : rows)
        guardedCall("Applying a setting", [&] { row->apply(); });
    // Iterates a copy, so a listener may add or remove listeners from inside onApply.
    for (auto* listener : std::vector<Listener*>(listeners))
        guardedCall("Applying settings", [&] { listener->onApply(this, container); });
}

void PropertyEditor::close(bool applyFirst, int result)
{
    if (applyFirst)
        apply();
    if (usageMode == Modal)
        exitModalState(result);
    else
        setVisible(false);
}

void PropertyEditor::buttonClicked(juce::Button* button)
{
    guardedCall("Settings button",
                [&]
                {
                    if (button == okButton.get())
                        close(true, resultOk);
                    else if (button == cancelButton.get())
                        close(false, resultCancel);
                    else if (button == applyButton.get())
                        apply();
                });
}

bool PropertyEditor::keyPressed(juce::KeyPress const& key, juce::Component*)
{
    // Return is consumed in every mode; an Embedded page applies without closing.
    if (key == juce::KeyPress::returnKey)
    {
        guardedCall("Settings key",
                    [&]
                    {
                        if (usageMode == Embedded)
                            apply();
                        else
                            close(true, resultOk);
                    });
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        if (usageMode != Embedded)
            guardedCall("Settings key", [&] { close(false, resultCancel); });
        return true;
    }
    return false;
}

void PropertyEditor::propertyChanged(int propertyId, Variant const&)
{
    // Walks a copy of the shared pointers, so the rows stay alive even if an update changes the
    // row list. Every row bound to the id is updated, not only the first.
    for (auto const& row : std::vector<std::shared_ptr<BasePropertyUiElement>>(rows))
        if (row->getPropertyId() == propertyId)
            guardedCall("Showing a setting", [&] { row->update(); });
}

void PropertyEditor::displayValueChanged(int propertyId, Variant const& value)
{
    for (auto* listener : std::vector<Listener*>(listeners))
        guardedCall("Previewing a setting",
                    [&] { listener->onDisplayedValueChanged(this, propertyId, value); });
}

void PropertyEditor::userTriedToCloseWindow()
{
    guardedCall("Closing settings", [&] { close(false, resultCancel); });
}

void PropertyEditor::paint(juce::Graphics& g)
{
    if (usageMode == Embedded)
        return;
    if (auto* theme = dynamic_cast<BaseTheme*>(&getLookAndFeel()))
        theme->paintBackground(g, getWidth(), getHeight());
    else
        // The page is opaque, so it must cover its area whatever the look-and-feel is.
        g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
}

void PropertyEditor::resized()
{
    updateLayout();
    // Places OK, Cancel and Apply left to right at x 16, 120 and 224, 44 above the bottom; a page
    // 64 high puts them at y 20. The hidden Apply button is placed too.
    int x = margin;
    int const y = getHeight() - buttonBottomOffset;
    for (auto* button : {okButton.get(), cancelButton.get(), applyButton.get()})
    {
        if (button == nullptr)
            continue;
        button->setBounds(x, y, buttonWidth, buttonHeight);
        x += buttonStride;
    }
}

PropertyEditor*
PropertyEditor::showModalDialog(juce::String const& title, PropertyContainer* container, juce::Component*,
                                std::list<std::shared_ptr<BasePropertyRepresentation>> const& representations,
                                Listener* listener, std::function<void(int)> onFinished)
{
    auto editor = std::make_unique<PropertyEditor>(title, container, Modal);
    if (listener != nullptr)
    {
        editor->applyButton->setVisible(true);
        editor->addListener(listener);
    }
    if (!representations.empty())
        editor->addRepresentations(representations);
    else
        editor->addRepresentation(std::make_shared<HeaderRepresentation>(
            juce::translate("No properties to edit... :(").toStdString()));

    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
    editor->centreWithSize(editor->getWidth(), editor->getHeight());
    editor->setVisible(true);
    editor->toFront(true);

    // The final true of enterModalState hands the window to the framework, which deletes it once
    // the modal state ends.
    auto* window = editor.release();
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [finished = std::move(onFinished)](int result)
                                {
                                    if (finished)
                                        guardedCall("Closing settings", [&] { finished(result); });
                                }),
                            true);
    return window;
}

void PropertyEditor::addListener(Listener* listener)
{
    // Duplicates are not checked. A listener added twice is notified twice, and removeListener
    // drops every copy at once.
    listeners.push_back(listener);
}

void PropertyEditor::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

} // namespace duvo
