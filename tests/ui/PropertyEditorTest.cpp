/*
 * Tests the property page, which builds one row per representation added to a PropertyEditor over
 * a PropertyContainer. Edits stay in the row controls until apply writes them to the container.
 * Listeners hear previews of choices before apply and are told of each apply after the rows have
 * written. The tests cover layout in the inline, modal and embedded modes; how text, choice and
 * button rows show, convert and store values; how refused values and throwing callbacks are
 * contained; the Return and Escape keys and the page buttons; and the modal dialog and its
 * results. Small helpers build representations and fetch a row cast to the class a test expects.
 */
#include "core/ButtonRepresentation.h"
#include "core/HeaderRepresentation.h"
#include "core/MultipleChoiceRepresentation.h"
#include "core/PropertyContainer.h"
#include "core/TextEditorRepresentation.h"
#include "support/MessageLoop.h"
#include "support/TestTheme.h"
#include "ui/ButtonUiElement.h"
#include "ui/FontAwesome.h"
#include "ui/HeaderUiElement.h"
#include "ui/MultipleChoiceUiElement.h"
#include "ui/PropertyEditor.h"
#include "ui/TextEditorUiElement.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace property_editor_test
{

namespace
{

using duvo::PropertyContainer;
using duvo::PropertyEditor;
using Representations = std::list<std::shared_ptr<duvo::BasePropertyRepresentation>>;

// A container that refuses (throws for) the int value 13 under any id, after storing it, as a container
// whose own change handler rejects a value does.
class PickyContainer : public PropertyContainer
{
protected:
    // Stands for a container whose change handler rejects one value. The tests check that apply
    // contains the exception and that the row goes back to showing the stored value.
    void onPropertyChanged(int, Variant const& value) override
    {
        if (auto const* i = value.tryGet<int>(); i != nullptr && *i == 13)
            throw std::runtime_error("13 is not allowed");
    }
};

class RecordingEditorListener : public PropertyEditor::Listener
{
public:
    // Reads id 1 at the moment of apply, so a test can check that the rows had already written
    // their values; -1 means the id was absent.
    void onApply(PropertyEditor*, PropertyContainer* container) override
    {
        ++applies;
        valueAtApply = container->getProperty<int>(1, -1);
    }
    // Stores previews as strings, so they can be compared without knowing the stored type.
    void onDisplayedValueChanged(PropertyEditor*, int id, Variant const& value) override
    {
        previews.emplace_back(id, value.toString());
    }
    int applies = 0;
    int valueAtApply = -1;
    std::vector<std::pair<int, std::string>> previews;
};

// Without suggestions the row uses a plain text editor; with suggestions it uses a combo box, as
// the read-only and suggestion tests show.
std::shared_ptr<duvo::TextEditorRepresentation> text(int id, std::string const& label,
                                                     std::list<std::string> suggestions = {})
{
    return std::make_shared<duvo::TextEditorRepresentation>(id, label, std::move(suggestions));
}

// Offers the values 0, 512 and 1024. The zero choice is not shown with item id 0, because a JUCE
// combo box cannot use 0 as an item id; it gets noneChoiceItemId instead.
std::shared_ptr<duvo::MultipleChoiceRepresentation<int>> intChoice(int id, std::string const& label)
{
    return std::make_shared<duvo::MultipleChoiceRepresentation<int>>(
        id, label,
        std::vector<std::tuple<int, std::string>>{{0, "No latency"}, {512, "512"}, {1024, "1024"}});
}

template <typename Row> Row& rowAt(PropertyEditor& editor, std::size_t index)
{
    // A row of the wrong class throws, so the test fails with an error instead of dereferencing
    // null.
    auto* row = dynamic_cast<Row*>(editor.getRows().at(index).get());
    if (row == nullptr)
        throw std::runtime_error("row of another kind");
    return *row;
}

TEST(PropertyEditorLayout, EmptyPagesTakeTheirMinimumSize)
{
    PropertyEditor inlinePage("Page", nullptr, PropertyEditor::Inline);
    // An empty inline page is 600 wide and 64 high: the top margin plus the button strip.
    EXPECT_EQ(inlinePage.getBounds(), juce::Rectangle<int>(0, 0, 600, 64));
    PropertyEditor modalPage("Page", nullptr, PropertyEditor::Modal);
    EXPECT_EQ(modalPage.getHeight(), 64);

    PropertyEditor embedded("Rows", nullptr, PropertyEditor::Embedded);
    embedded.setSize(300, 200);
    embedded.updateLayout();
    // An embedded page keeps whatever size it is given and has no OK button. Auto-resize makes it
    // shrink to 600 by 16, only the top margin.
    EXPECT_EQ(embedded.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_EQ(embedded.getOkButton(), nullptr);
    embedded.setAutoResize(true);
    EXPECT_EQ(embedded.getBounds(), juce::Rectangle<int>(0, 0, 600, 16));
}

TEST(PropertyEditorLayout, HeaderAndRowsAreStackedAndButtonsSitAtTheBottom)
{
    PropertyContainer container;
    container.setProperty(1, 512, false);
    container.setProperty(2, 3, false);
    PropertyEditor page("Page", &container, PropertyEditor::Inline);
    page.addRepresentations({std::make_shared<duvo::HeaderRepresentation>("Processing Settings"),
                             intChoice(1, "Latency"), text(2, "Count")});

    auto* header = page.getRows()[0]->getLabelComponent();
    // The header starts at the 16-pixel margin and is 32 high. The first row then starts at 16 +
    // 32 + 8 = 56.
    EXPECT_EQ(header->getBounds(), juce::Rectangle<int>(16, 16, 600, 32));
    // Labels take 224 pixels from x 16, and controls run from 240 to 584, which leaves a 16-pixel
    // right margin in the 600-wide page.
    EXPECT_EQ(page.getRows()[1]->getControlComponent()->getBounds(), juce::Rectangle<int>(240, 56, 344, 24));
    EXPECT_EQ(page.getRows()[1]->getLabelComponent()->getBounds(), juce::Rectangle<int>(16, 56, 224, 24));
    EXPECT_EQ(page.getRows()[2]->getControlComponent()->getY(), 88);
    // The last row ends at 88 + 24 = 112. After an 8-pixel gap, 48 pixels are left for the
    // buttons, giving 168.
    EXPECT_EQ(page.getHeight(), 88 + 24 + 8 + 48);

    int const h = page.getHeight();
    // The buttons are 96 wide with 8-pixel gaps (16, 120, 224) and sit 44 above the bottom edge.
    EXPECT_EQ(page.getOkButton()->getBounds(), juce::Rectangle<int>(16, h - 44, 96, 28));
    EXPECT_EQ(page.getCancelButton()->getBounds(), juce::Rectangle<int>(120, h - 44, 96, 28));
    EXPECT_EQ(page.getApplyButton()->getBounds(), juce::Rectangle<int>(224, h - 44, 96, 28));
    // Apply stays hidden because no listener is attached; the dialog test shows it appearing when
    // there is one.
    EXPECT_FALSE(page.getApplyButton()->isVisible());

    // A taller control keeps its height; a flatter one is laid out 24 high.
    auto* control = page.getRows()[2]->getControlComponent();
    // 24 is a minimum row height: a taller control keeps its height after layout, and a shorter
    // one is raised to 24.
    control->setSize(control->getWidth(), 30);
    page.updateLayout();
    EXPECT_EQ(control->getHeight(), 30);
    control->setSize(control->getWidth(), 10);
    page.updateLayout();
    EXPECT_EQ(control->getHeight(), 24);
}

TEST(PropertyEditorLayout, BackgroundComesFromTheThemeAndEmbeddedPagesPaintNone)
{
    duvo::testing::TestTheme theme(juce::Colours::red);
    PropertyEditor page("Page", nullptr, PropertyEditor::Inline);
    page.setLookAndFeel(&theme);
    // Pixel (300, 8) lies in the top margin, where no row covers the background, so it shows the
    // theme's colour.
    EXPECT_EQ(page.createComponentSnapshot(page.getLocalBounds()).getPixelAt(300, 8), juce::Colours::red);
    page.setLookAndFeel(nullptr);
    // Without the theme the page is still opaque, so it fills its background with the window
    // background colour.
    EXPECT_TRUE(page.isOpaque());
    EXPECT_EQ(page.createComponentSnapshot(page.getLocalBounds()).getPixelAt(300, 8),
              page.findColour(juce::ResizableWindow::backgroundColourId))
        << "another look-and-feel still gets the opaque page covered";

    PropertyEditor rows("Rows", nullptr, PropertyEditor::Embedded);
    rows.setSize(100, 40);
    rows.setLookAndFeel(&theme);
    // An embedded page paints nothing, so the pixel stays fully transparent even under the red
    // theme.
    EXPECT_EQ(rows.createComponentSnapshot(rows.getLocalBounds()).getPixelAt(50, 8).getAlpha(), 0);
    rows.setLookAndFeel(nullptr);
}

TEST(PropertyRows, LabelsFollowTheLabelRule)
{
    PropertyContainer container;
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentations({std::make_shared<duvo::HeaderRepresentation>("Processing Settings"),
                             intChoice(1, "UI language"), text(2, "")});

    auto* header = dynamic_cast<juce::Label*>(page.getRows()[0]->getLabelComponent());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getText(), "Processing Settings");
    // A header is shown bold and 16 high, and has no control component.
    EXPECT_TRUE(header->getFont().isBold());
    EXPECT_FLOAT_EQ(header->getFont().getHeight(), 16.0f);
    EXPECT_EQ(page.getRows()[0]->getControlComponent(), nullptr);

    auto* choiceLabel = dynamic_cast<juce::Label*>(page.getRows()[1]->getLabelComponent());
    ASSERT_NE(choiceLabel, nullptr);
    // A label's text gets a trailing colon while its component name keeps the plain label. An
    // empty label creates no label component.
    EXPECT_EQ(choiceLabel->getText(), "UI language:");
    EXPECT_EQ(choiceLabel->getName(), "UI language");
    EXPECT_EQ(page.getRows()[2]->getLabelComponent(), nullptr);
}

// What a plain text row shows for a stored value, and what typing a text and applying stores.
struct TextCase
{
    char const* name;
    Variant stored;
    juce::String shown;
    juce::String typed;
    // Compared by string, so floats and doubles show six decimals, for example "0.250000".
    std::string storedAfter; // Variant::toString of the stored value after apply
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(TextCase const& c, std::ostream* os)
{
    *os << c.name;
}

class TextRowRoundTrip : public testing::TestWithParam<TextCase>
{
};

TEST_P(TextRowRoundTrip, ShowsAndStoresTheStoredType)
{
    auto const& c = GetParam();
    PropertyContainer container;
    container.setProperty(1, c.stored, false);
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentation(text(1, "Value"));
    auto& row = rowAt<duvo::TextEditorUiElement>(page, 0);
    ASSERT_NE(row.getTextEditor(), nullptr);
    EXPECT_EQ(row.getTextEditor()->getText(), c.shown);

    row.getTextEditor()->setText(c.typed);
    page.apply();
    Variant const after = container.getVariant(1);
    EXPECT_EQ(after.toString(), c.storedAfter);
    // Compares the dynamic types of the value objects, so an int typed into an int row must stay
    // an int after apply.
    EXPECT_EQ(after.getImpl() != nullptr && typeid(*after.getImpl()) == typeid(*c.stored.getImpl()), true)
        << "the stored type is kept";
    // After apply the field is refreshed from the container. A refused entry therefore reappears
    // as the old stored value.
    EXPECT_EQ(row.getTextEditor()->getText(), row.getPropertyText()) << "the field shows the stored value";
}

INSTANTIATE_TEST_SUITE_P(
    Types, TextRowRoundTrip,
    testing::Values(TextCase{"BoolOn", Variant(true), "On", "on", "1"},
                    TextCase{"BoolOtherWord", Variant(true), "On", "yes", "0"},
                    TextCase{"Int", Variant(3), "3", "42", "42"},
                    TextCase{"IntWithBlanks", Variant(3), "3", " +7 ", "7"},
                    TextCase{"IntNotANumberIsRefused", Variant(3), "3", "abc", "3"},
                    TextCase{"IntTrailingJunkIsRefused", Variant(3), "3", "4x", "3"},
                    TextCase{"IntOverflowIsRefused", Variant(3), "3", "99999999999", "3"},
                    TextCase{"Float", Variant(0.5f), "0.5", "0,25", "0.250000"},
                    TextCase{"Double", Variant(2.5), "2.5", "1e3", "1000.000000"},
                    TextCase{"DoubleEmptyIsRefused", Variant(2.5), "2.5", "", "2.500000"},
                    TextCase{"String", Variant(std::string("Hall")), "Hall", "Room", "Room"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(PropertyRows, AbsentPropertyShowsAnEmptyField)
{
    PropertyContainer container;
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentation(text(5, "Missing"));
    // An id the container does not hold shows as an empty field instead of failing.
    EXPECT_EQ(rowAt<duvo::TextEditorUiElement>(page, 0).getTextEditor()->getText(), "");
}

TEST(PropertyRows, ReadOnlyAppliesToPlainFieldsOnly)
{
    PropertyContainer container;
    container.setProperty(1, 4, false);
    auto plain = text(1, "Plain");
    plain->readOnly = true;
    auto suggested = text(1, "Suggested", {"4", "8"});
    suggested->readOnly = true;
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentations({plain, suggested});
    // Read-only makes the plain field uneditable, but a field with suggestions stays
    // text-editable.
    EXPECT_TRUE(rowAt<duvo::TextEditorUiElement>(page, 0).getTextEditor()->isReadOnly());
    auto* box = rowAt<duvo::TextEditorUiElement>(page, 1).getComboBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTextEditable());
}

TEST(PropertyRows, SuggestionsSelectTheMatchingItemOrShowTheText)
{
    PropertyContainer container;
    container.setProperty(1, 20, false);
    container.setProperty(2, 15, false);
    container.setProperty(3, 0.5f, false);
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentations(
        {text(1, "A", {"10", "20"}), text(2, "B", {"10", "20"}), text(3, "C", {"0.50", "1"})});

    auto* matching = rowAt<duvo::TextEditorUiElement>(page, 0).getComboBox();
    // 20 matches the second suggestion, so index 1 is selected.
    EXPECT_EQ(matching->getSelectedItemIndex(), 1);
    auto* other = rowAt<duvo::TextEditorUiElement>(page, 1).getComboBox();
    // 15 matches no suggestion, so nothing is selected and the box shows the value as text.
    EXPECT_EQ(other->getSelectedItemIndex(), -1);
    EXPECT_EQ(other->getText(), "15");
    EXPECT_EQ(rowAt<duvo::TextEditorUiElement>(page, 2).getComboBox()->getSelectedItemIndex(), 0)
        << "values compare by their binary form: 0.50 matches 0.5";

    // Typing a listed value and applying stores it, and the row refresh then selects the matching
    // item.
    other->setText("10", juce::dontSendNotification);
    page.apply();
    EXPECT_EQ(container.getProperty<int>(2, -1), 10);
    EXPECT_EQ(other->getSelectedItemIndex(), 0);
}

TEST(PropertyRows, ChoiceItemsMapChoiceZeroAndRoundTrip)
{
    PropertyContainer container;
    container.setProperty(1, 512, false);
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentation(intChoice(1, "Latency"));
    auto& row = rowAt<duvo::MultipleChoiceUiElement>(page, 0);
    auto& box = row.getComboBox();
    // The first item, value 0, gets noneChoiceItemId. Choosing it stores 0 and shows that item
    // again after apply.
    EXPECT_EQ(box.getItemId(0), duvo::MultipleChoiceUiElement::noneChoiceItemId);
    EXPECT_EQ(box.getItemId(1), 512);
    EXPECT_EQ(box.getSelectedId(), 512);

    box.setSelectedId(duvo::MultipleChoiceUiElement::noneChoiceItemId, juce::dontSendNotification);
    page.apply();
    EXPECT_EQ(container.getProperty<int>(1, -1), 0);
    EXPECT_EQ(box.getSelectedId(), duvo::MultipleChoiceUiElement::noneChoiceItemId);

    // A change made elsewhere with notification shows at once.
    container.setProperty(1, 1024, true);
    EXPECT_EQ(box.getSelectedId(), 1024);
}

TEST(PropertyRows, ChoiceMatchingNothingShowsNoSelectionAndAppliesNothing)
{
    PropertyContainer container;
    container.setProperty(1, 256, false);
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentation(intChoice(1, "Latency"));
    // 256 is not among the choices, so nothing is selected (id 0), and apply leaves 256 in place.
    EXPECT_EQ(rowAt<duvo::MultipleChoiceUiElement>(page, 0).getComboBox().getSelectedId(), 0);
    page.apply();
    EXPECT_EQ(container.getProperty<int>(1, -1), 256);
}

TEST(PropertyRows, PickingAChoicePreviewsItUntilApplied)
{
    PropertyContainer container;
    container.setProperty(1, 512, false);
    RecordingEditorListener listener;
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addListener(&listener);
    page.addRepresentation(intChoice(1, "Latency"));
    // Filling the row sets the box selection, which notifies through the message loop. Pumping the
    // loop shows that this notification previews nothing.
    duvo::testing::runMessageLoop(30); // the selection update's own notification previews nothing
    EXPECT_TRUE(listener.previews.empty());

    auto& box = rowAt<duvo::MultipleChoiceUiElement>(page, 0).getComboBox();
    // A user pick previews synchronously with the id and the string form of the value, and nothing
    // is stored until apply.
    box.setSelectedId(1024, juce::sendNotificationSync);
    ASSERT_EQ(listener.previews.size(), 1u);
    EXPECT_EQ(listener.previews[0], std::make_pair(1, std::string("1024")));
    EXPECT_EQ(container.getProperty<int>(1, -1), 512) << "nothing stored before apply";

    // Going back to the stored value sends no preview, so the count stays at 1.
    box.setSelectedId(512, juce::sendNotificationSync);
    EXPECT_EQ(listener.previews.size(), 1u) << "the stored value previews nothing";
    page.removeListener(&listener);
}

TEST(PropertyRows, RefusedValueChangesNothingAndTheRowShowsTheStoredValue)
{
    PickyContainer container;
    container.setProperty(1, 7, false);
    container.setProperty(2, 512, false);
    PropertyEditor page("Page", &container, PropertyEditor::Embedded);
    page.addRepresentations({text(1, "Count"), text(2, "Other")});
    auto& row = rowAt<duvo::TextEditorUiElement>(page, 0);
    row.getTextEditor()->setText("13");
    rowAt<duvo::TextEditorUiElement>(page, 1).getTextEditor()->setText("64");

    // The exception from the container does not leave apply. Row 1 keeps 7 and shows it again, and
    // the row after it still stores 64.
    EXPECT_NO_THROW(page.apply());
    EXPECT_EQ(container.getProperty<int>(1, -1), 7);
    EXPECT_EQ(row.getTextEditor()->getText(), "7");
    EXPECT_EQ(container.getProperty<int>(2, -1), 64) << "later rows still apply";
}

TEST(PropertyRows, ButtonJoinsTheRowAboveAndRunsItsCallback)
{
    PropertyContainer container;
    container.setProperty(1, 3, false);
    int clicks = 0;
    PropertyEditor page("Page", &container, PropertyEditor::Inline);
    page.addRepresentations({text(1, "Count"), std::make_shared<duvo::ButtonRepresentation>(
                                                   1, FontAwesomeIcons::WRENCH.utf8, [&] { ++clicks; })});
    auto& row = rowAt<duvo::ButtonUiElement>(page, 1);
    EXPECT_EQ(row.getLabelComponent(), nullptr);
    EXPECT_EQ(row.getButton().getGlyph(), FontAwesomeIcons::WRENCH.toString());
    // The button takes the last 32 pixels, ending at 584. The control of the row above shrinks to
    // 304, so 240 + 304 + 8 = 552 leaves an 8-pixel gap before the button.
    EXPECT_EQ(row.getButton().getBounds(), juce::Rectangle<int>(552, 16, 32, 24));
    EXPECT_EQ(page.getRows()[0]->getControlComponent()->getBounds(), juce::Rectangle<int>(240, 16, 304, 24));
    // Only one row is counted: 16 + 24 + 8 + 48 = 96.
    EXPECT_EQ(page.getHeight(), 16 + 24 + 8 + 48) << "the button takes no row of its own";

    row.getButton().triggerClick();
    // triggerClick is asynchronous in JUCE, so the callback only runs once the message loop is
    // pumped.
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil([&] { return clicks == 1; }));
    page.apply();
    EXPECT_EQ(container.getProperty<int>(1, -1), 3) << "the button row writes nothing";
}

TEST(PropertyRows, ButtonWithoutControlAboveSitsAtTheRightEdge)
{
    PropertyEditor page("Page", nullptr, PropertyEditor::Embedded);
    page.setSize(400, 100);
    page.addRepresentation(
        std::make_shared<duvo::ButtonRepresentation>(1, FontAwesomeIcons::LOCK.utf8, [] {}));
    // With no control above, the button sits at the right edge: 400 - 16 - 32 = 352.
    EXPECT_EQ(page.getRows()[0]->getControlComponent()->getBounds(), juce::Rectangle<int>(352, 16, 32, 24));
}

TEST(PropertyRows, ButtonCallbackFailuresStayInsideTheRow)
{
    PropertyEditor page("Page", nullptr, PropertyEditor::Embedded);
    page.addRepresentations({std::make_shared<duvo::ButtonRepresentation>(1, FontAwesomeIcons::LOCK.utf8,
                                                                          std::function<void()>()),
                             std::make_shared<duvo::ButtonRepresentation>(
                                 2, FontAwesomeIcons::LOCK.utf8, [] { throw std::runtime_error("no"); })});
    auto& empty = rowAt<duvo::ButtonUiElement>(page, 0);
    // An empty callback and one that throws must both be absorbed inside buttonClicked.
    EXPECT_NO_THROW(empty.buttonClicked(&empty.getButton()));
    auto& throwing = rowAt<duvo::ButtonUiElement>(page, 1);
    EXPECT_NO_THROW(throwing.buttonClicked(&throwing.getButton()));
}

TEST(PropertyRows, ButtonMayRebuildThePageItSitsOn)
{
    PropertyEditor page("Page", nullptr, PropertyEditor::Embedded);
    page.addRepresentation(std::make_shared<duvo::ButtonRepresentation>(
        1, FontAwesomeIcons::LOCK.utf8, [&page] { page.clearRepresentations(); }));
    auto& row = rowAt<duvo::ButtonUiElement>(page, 0);
    row.getButton().triggerClick();
    EXPECT_TRUE(duvo::testing::runMessageLoopUntil([&] { return page.getRows().empty(); }));
}

TEST(PropertyEditorKeys, ReturnAppliesAndEscapeClosesByMode)
{
    struct Case
    {
        PropertyEditor::UsageMode mode;
        bool visibleAfterReturn;
        bool visibleAfterEscape;
    };
    // Inline pages hide on both keys, while embedded pages stay visible.
    for (auto const& c :
         {Case{PropertyEditor::Inline, false, false}, Case{PropertyEditor::Embedded, true, true}})
    {
        PropertyContainer container;
        container.setProperty(1, 1, false);
        PropertyEditor page("Page", &container, c.mode);
        page.addRepresentation(text(1, "Count"));
        auto* field = rowAt<duvo::TextEditorUiElement>(page, 0).getTextEditor();

        page.setVisible(true);
        field->setText("2");
        // Escape is consumed but applies nothing. The text 2 stays in the field, which is why
        // Return then stores it.
        EXPECT_TRUE(page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), field));
        EXPECT_EQ(container.getProperty<int>(1, -1), 1) << "Escape applies nothing";
        EXPECT_EQ(page.isVisible(), c.visibleAfterEscape);

        page.setVisible(true);
        EXPECT_TRUE(page.keyPressed(juce::KeyPress(juce::KeyPress::returnKey), field));
        EXPECT_EQ(container.getProperty<int>(1, -1), 2);
        EXPECT_EQ(page.isVisible(), c.visibleAfterReturn);
        // Other keys are not consumed, so they can pass on to the field.
        EXPECT_FALSE(page.keyPressed(juce::KeyPress('a'), field));
    }
}

TEST(PropertyEditorKeys, ReturnTypedIntoASuggestionListAppliesThePage)
{
    PropertyContainer container;
    container.setProperty(1, 20, false);
    PropertyEditor page("Page", &container, PropertyEditor::Inline);
    page.addRepresentation(text(1, "Size", {"10", "20"}));
    page.addToDesktop(0);
    page.setVisible(true);
    auto* box = rowAt<duvo::TextEditorUiElement>(page, 0).getComboBox();
    // The field learns of its focus through the message loop, once every focus listener has been told;
    // another program on a shared X server may take the focus meanwhile, which closes the field: open the
    // field and take the focus again until the listeners have been told of it.
    struct FocusSeen : juce::FocusChangeListener
    {
        FocusSeen() { juce::Desktop::getInstance().addFocusChangeListener(this); }
        ~FocusSeen() override { juce::Desktop::getInstance().removeFocusChangeListener(this); }
        void globalFocusChanged(juce::Component* focused) override { last = focused; }
        juce::Component* last = nullptr;
    } focusSeen;
    juce::TextEditor* field = nullptr;
    ASSERT_TRUE(duvo::testing::runMessageLoopUntil(
        [&]
        {
            // Reopened on every attempt, because a lost focus closes the field.
            box->showEditor();
            field = nullptr;
            for (auto* child : box->getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(child))
                    field = label->getCurrentTextEditor();
            if (field == nullptr)
                return false;
            if (!field->hasKeyboardFocus(false))
                field->grabKeyboardFocus();
            return field->hasKeyboardFocus(false) && focusSeen.last == field;
        }));

    field->setText("15");
    // The key is sent through the window's peer, so it follows the real focus path to the focused
    // field instead of calling keyPressed directly.
    ASSERT_TRUE(page.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(container.getProperty<int>(1, -1), 15) << "the text being typed is applied";
    EXPECT_FALSE(page.isVisible());
    // Pumps the loop once more before the page goes out of scope.
    duvo::testing::runMessageLoop(30);
}

TEST(PropertyEditorButtons, InlineOkAppliesAndHidesCancelHidesAndKeepsTheContainer)
{
    PropertyContainer container;
    container.setProperty(1, 1, false);
    PropertyEditor page("Page", &container, PropertyEditor::Inline);
    page.addRepresentation(text(1, "Count"));
    auto* field = rowAt<duvo::TextEditorUiElement>(page, 0).getTextEditor();

    page.setVisible(true);
    field->setText("5");
    // Cancel hides without applying, and the typed 5 stays in the field.
    page.buttonClicked(page.getCancelButton());
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(container.getProperty<int>(1, -1), 1);
    EXPECT_EQ(field->getText(), "5") << "the unapplied edit stays until the row is updated";

    page.setVisible(true);
    // OK then applies the 5 still in the field, because the row was not refreshed in between.
    page.buttonClicked(page.getOkButton());
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(container.getProperty<int>(1, -1), 5);
}

TEST(PropertyEditorButtons, ListenerExceptionsStayInsideTheEditor)
{
    struct ThrowingListener : PropertyEditor::Listener
    {
        void onApply(PropertyEditor*, PropertyContainer*) override { throw std::bad_function_call(); }
    } listener;
    PropertyContainer container;
    PropertyEditor page("Page", &container, PropertyEditor::Inline);
    page.addListener(&listener);
    page.setVisible(true);
    // A throwing listener must not stop OK, which still hides the page.
    EXPECT_NO_THROW(page.buttonClicked(page.getOkButton()));
    EXPECT_FALSE(page.isVisible());
}

class PropertyDialog : public testing::Test
{
protected:
    // Each test starts with 1 stored under id 1, the value that discarding edits must leave in
    // place.
    PropertyDialog() { container.setProperty(1, 1, false); }

    PropertyEditor* open(RecordingEditorListener* listener, Representations representations)
    {
        // The result callback stores the code the dialog ends with, and the safe pointer becomes
        // null when the window is deleted.
        dialog = PropertyEditor::showModalDialog("Settings", &container, nullptr, representations, listener,
                                                 [this](int r) { result = r; });
        return dialog.getComponent();
    }

    void finish()
    {
        // An ASSERT here ends only this helper, so the test continues after a failure; the checks
        // that follow in each test still run.
        ASSERT_TRUE(duvo::testing::runMessageLoopUntil([this] { return result != 0; }));
        EXPECT_TRUE(duvo::testing::runMessageLoopUntil([this] { return dialog == nullptr; }))
            << "the window is deleted when it closes";
    }

    PropertyContainer container;
    juce::Component::SafePointer<PropertyEditor> dialog;
    int result = 0;
};

TEST_F(PropertyDialog, OkAppliesAndEndsWithOne)
{
    auto* editor = open(nullptr, {text(1, "Count")});
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isCurrentlyModal());
    EXPECT_TRUE(editor->isOnDesktop());
    EXPECT_EQ(editor->getName(), "Settings");
    EXPECT_FALSE(editor->getApplyButton()->isVisible());
    // The dialog places OK like the inline page, 16 in from the left and 44 above the bottom.
    EXPECT_EQ(editor->getOkButton()->getPosition(), juce::Point<int>(16, editor->getHeight() - 44));

    rowAt<duvo::TextEditorUiElement>(*editor, 0).getTextEditor()->setText("9");
    editor->buttonClicked(editor->getOkButton());
    EXPECT_EQ(container.getProperty<int>(1, -1), 9);
    finish();
    EXPECT_EQ(result, PropertyEditor::resultOk);
}

TEST_F(PropertyDialog, CancelEscapeAndCloseDiscardAndEndWithTwo)
{
    // Way 0 is the Cancel button, way 1 Escape and way 2 the window's close request. Each must
    // discard the typed 9 and end with resultCancel.
    for (int way = 0; way < 3; ++way)
    {
        result = 0;
        auto* editor = open(nullptr, {text(1, "Count")});
        rowAt<duvo::TextEditorUiElement>(*editor, 0).getTextEditor()->setText("9");
        if (way == 0)
            editor->buttonClicked(editor->getCancelButton());
        else if (way == 1)
            editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), editor);
        else
            editor->userTriedToCloseWindow();
        finish();
        EXPECT_EQ(result, PropertyEditor::resultCancel) << "way " << way;
        EXPECT_EQ(container.getProperty<int>(1, -1), 1) << "way " << way;
    }
}

TEST_F(PropertyDialog, ListenerShowsApplyAndHearsEachApplyAfterTheRows)
{
    RecordingEditorListener listener;
    auto* editor = open(&listener, {text(1, "Count")});
    // A listener makes Apply visible, placed third at x 224.
    EXPECT_TRUE(editor->getApplyButton()->isVisible());
    EXPECT_EQ(editor->getApplyButton()->getPosition(), juce::Point<int>(224, editor->getHeight() - 44));

    rowAt<duvo::TextEditorUiElement>(*editor, 0).getTextEditor()->setText("4");
    editor->buttonClicked(editor->getApplyButton());
    EXPECT_EQ(listener.applies, 1);
    // The listener reads 4, so the rows wrote to the container before it was told.
    EXPECT_EQ(listener.valueAtApply, 4);
    EXPECT_TRUE(editor->isCurrentlyModal()) << "Apply keeps the window open";

    // Return applies once more, giving a second apply, and closes the dialog with resultOk.
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey), editor);
    EXPECT_EQ(listener.applies, 2);
    finish();
    EXPECT_EQ(result, PropertyEditor::resultOk);
}

TEST_F(PropertyDialog, EmptyListShowsASingleHeader)
{
    auto* editor = open(nullptr, {});
    ASSERT_EQ(editor->getRows().size(), 1u);
    auto* label = dynamic_cast<juce::Label*>(editor->getRows()[0]->getLabelComponent());
    ASSERT_NE(label, nullptr);
    // An empty representation list gives one header row saying there is nothing to edit, and
    // Escape still ends the dialog with resultCancel.
    EXPECT_EQ(label->getText(), "No properties to edit... :(");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), editor);
    finish();
    EXPECT_EQ(result, PropertyEditor::resultCancel);
}

} // namespace

} // namespace property_editor_test
