#pragma once

#include "core/BasePropertyRepresentation.h"
#include "core/PropertyContainer.h"
#include "core/Variant.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace duvo
{

class PropertyEditor;

// One row of a PropertyEditor: an optional label and a control bound to one property id of the editor's
// container. update() shows the stored value, apply() writes the shown value back with notification.
//
// The label's component name is the representation's label; its text is the label followed by ":"
// (headers show the label alone). A row with an empty label has no label.
// Rows are created, laid out and destroyed by their editor, on the message thread.
class BasePropertyUiElement
{
public:
    BasePropertyUiElement(PropertyEditor* editor, PropertyContainer* container,
                          std::shared_ptr<BasePropertyRepresentation> representation);
    virtual ~BasePropertyUiElement();

    BasePropertyUiElement(BasePropertyUiElement const&) = delete;
    BasePropertyUiElement& operator=(BasePropertyUiElement const&) = delete;

    // The control the editor lays out, or null (a header).
    virtual juce::Component* getControlComponent();
    // The label, or null when the row has none.
    virtual juce::Component* getLabelComponent();
    // Writes the control's value into the container.
    virtual void apply();
    // Shows the container's value in the control.
    virtual void update();

    // Tells the editor about a value the control shows but that is not applied yet, unless the container
    // already holds a value with the same binary form under the row's id.
    void notifyDisplayValueChange(Variant const& value);

    int getPropertyId() const { return propertyId; }
    juce::String const& getLabelText() const { return labelText; }

protected:
    // Stores the value under the row's id with notification. When the container (or one of its
    // listeners) throws, the error is logged, the previous value is put back and the row shows the
    // stored value again; returns false then.
    bool storeValue(Variant const& value);

    PropertyEditor* editor;
    PropertyContainer* container;
    std::shared_ptr<BasePropertyRepresentation> representation;
    juce::String labelText;
    std::unique_ptr<juce::Label> label;
    int propertyId;
};

} // namespace duvo
