#include "core/ButtonRepresentation.h"
#include "core/HeaderRepresentation.h"
#include "core/MultipleChoiceRepresentation.h"
#include "core/TextEditorRepresentation.h"
#include "core/UILanguage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace property_representation_test
{

using namespace duvo;
using duvo::editing::UILanguage;

TEST(PropertyRepresentationTest, TypeCodesAndIds)
{
    int clicks = 0;
    std::vector<std::shared_ptr<BasePropertyRepresentation>> const page = {
        std::make_shared<HeaderRepresentation>("General"),
        std::make_shared<ButtonRepresentation>(12, "gear", [&] { ++clicks; }),
        std::make_shared<TextEditorRepresentation>(13, "Name"),
        std::make_shared<MultipleChoiceRepresentation<int>>(
            14, "Latency", std::vector<std::tuple<int, std::string>>{{0, "0"}, {512, "512"}}),
    };
    std::vector<std::pair<int, int>> const expected = {{4, -1}, {3, 12}, {0, 13}, {2, 14}};
    for (std::size_t i = 0; i < page.size(); ++i)
    {
        EXPECT_EQ(page[i]->getType(), expected[i].first);
        EXPECT_EQ(page[i]->propertyId, expected[i].second);
    }
    EXPECT_EQ(page[0]->label, "General");
    EXPECT_EQ(page[1]->label, "gear");
    std::static_pointer_cast<ButtonRepresentation>(page[1])->callback();
    EXPECT_EQ(clicks, 1);
}

TEST(PropertyRepresentationTest, TextRowBecomesDropDownWithSuggestions)
{
    TextEditorRepresentation plain(1, "Peak hold");
    TextEditorRepresentation suggested(1, "Peak hold", {"1000"});
    EXPECT_FALSE(plain.readOnly);
    EXPECT_FALSE(plain.isDropDown());
    EXPECT_TRUE(suggested.isDropDown());
}

TEST(PropertyRepresentationTest, ChoicesRoundTripThroughTheContainer)
{
    PropertyContainer container;
    MultipleChoiceRepresentation<int> ints(1, "Latency", {{0, "0"}, {512, "512"}, {1024, "1024"}});
    MultipleChoiceRepresentation<bool> bools(2, "Mode", {{false, "Off"}, {true, "On"}});
    MultipleChoiceRepresentation<UILanguage> languages(
        3, "Language", {{UILanguage::English, "English"}, {UILanguage::Spanish, "Español"}});
    EXPECT_EQ(ints.choices,
              (std::vector<std::tuple<int, std::string>>{{0, "0"}, {512, "512"}, {1024, "1024"}}));
    EXPECT_EQ(languages.choices, (std::vector<std::tuple<int, std::string>>{{0, "English"}, {3, "Español"}}));

    for (MultipleChoiceBase* list : std::vector<MultipleChoiceBase*>{&ints, &bools, &languages})
    {
        EXPECT_EQ(list->getChoiceId(&container), 0) << list->label; // absent: choice 0
        for (auto const& [id, text] : list->choices)
        {
            container.setProperty(list->propertyId, list->convertToVariant(id), true);
            EXPECT_EQ(list->getChoiceId(&container), id) << text;
        }
    }

    // Only the exact type counts.
    container.setProperty<int>(2, 1, false);
    EXPECT_EQ(bools.getChoiceId(&container), 0);
    EXPECT_TRUE(bools.convertToVariant(3).get<bool>());
    container.setProperty(3, languages.convertToVariant(3), false);
    EXPECT_EQ(container.getProperty<UILanguage>(3, UILanguage::English), UILanguage::Spanish);
    EXPECT_EQ(container.getProperty<int>(3, -1), -1);
}

} // namespace property_representation_test
