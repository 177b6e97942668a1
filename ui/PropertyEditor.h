#pragma once

#include "core/BasePropertyRepresentation.h"
#include "core/PropertyContainer.h"
#include "ui/BasePropertyUiElement.h"
#include "ui/PropertyPageComponent.h"

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace duvo
{

// A settings page: one row per property representation (a header, a text field, a choice list or an
// icon button), bound to one PropertyContainer. The rows show the stored values; apply() writes what
// they show back, with notification, and then tells the listeners.
//
// Usage modes:
// - Inline: a page inside another component, with OK, Cancel and a hidden Apply button; OK and Return
//   apply and hide, Cancel, Escape and a close request hide.
// - Modal: the page as its own window (showModalDialog): OK and Return apply and end with result 1;
//   Cancel, Escape and the window's close button end with result 2.
// - Embedded: rows only, no buttons, no background, sized by its owner until setAutoResize(true).
//
// The editor neither owns the container nor the listeners; it stays registered with the container for
// its whole life, so any notified change of a shown property refreshes its rows.
// Message thread only. Nothing a row or listener throws reaches the framework: it is logged.
class PropertyEditor : public PropertyPageComponent,
                       public juce::Button::Listener,
                       public juce::KeyListener,
                       public PropertyContainer::Listener
{
public:
    enum UsageMode
    {
        Inline = 0,
        Modal = 1,
        Embedded = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // After every apply, once all rows have written their values.
        virtual void onApply(PropertyEditor* editor, PropertyContainer* container) = 0;
        // A row shows a value that is not applied yet (a picked choice).
        virtual void onDisplayedValueChanged(PropertyEditor* /*editor*/, int /*propertyId*/,
                                             Variant const& /*value*/)
        {
        }
    };

    // Modal result codes.
    static constexpr int resultOk = 1;
    static constexpr int resultCancel = 2;

    PropertyEditor(juce::String const& name, PropertyContainer* container, UsageMode mode);
    ~PropertyEditor() override;

    // Creates the row for the representation's type and lays the page out again. A type without a row
    // kind is ignored.
    void addRepresentation(std::shared_ptr<BasePropertyRepresentation> representation);
    void addRepresentations(std::list<std::shared_ptr<BasePropertyRepresentation>> const& representations);
    void clearRepresentations();
    // While set, every layout pass sizes the editor to its rows (600 wide).
    void setAutoResize(bool shouldAutoResize);
    void updateLayout();

    // Every row writes its value, in row order; then every listener's onApply.
    virtual void apply();
    void buttonClicked(juce::Button* button) override;
    // Return applies (and closes an Inline or Modal page); Escape closes. Both count as consumed.
    bool keyPressed(juce::KeyPress const& key, juce::Component* originatingComponent) override;
    using PropertyPageComponent::keyPressed; // the component's own key handling stays as it is
    // Refreshes the rows bound to the id.
    void propertyChanged(int propertyId, Variant const& value) override;
    // Forwards a row's preview value to the listeners.
    virtual void displayValueChanged(int propertyId, Variant const& value);

    void userTriedToCloseWindow() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Opens the page as a modal window titled title, centred on the main display, and returns at once
    // (the framework runs no modal loop in a plug-in). With a listener the Apply button is shown. When the
    // window closes, onFinished gets resultOk or resultCancel and the window is deleted. An empty list
    // shows a single header saying there is nothing to edit. parent is not used: the window is centred on
    // the main display. The returned window is owned by the framework; hold it in a SafePointer.
    static PropertyEditor*
    showModalDialog(juce::String const& title, PropertyContainer* container, juce::Component* parent,
                    std::list<std::shared_ptr<BasePropertyRepresentation>> const& representations,
                    Listener* listener, std::function<void(int)> onFinished = {});

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    UsageMode getUsageMode() const { return usageMode; }
    PropertyContainer* getContainer() const { return container; }
    std::vector<std::shared_ptr<BasePropertyUiElement>> const& getRows() const { return rows; }
    juce::TextButton* getOkButton() const { return okButton.get(); }
    juce::TextButton* getCancelButton() const { return cancelButton.get(); }
    juce::TextButton* getApplyButton() const { return applyButton.get(); }

private:
    // Applies (when asked), then hides the page or ends the modal window with the result.
    void close(bool applyFirst, int result);

    PropertyContainer* container;
    std::vector<std::shared_ptr<BasePropertyUiElement>> rows;
    std::vector<Listener*> listeners;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> applyButton;
    UsageMode usageMode;
    bool autoResize;
};

} // namespace duvo
