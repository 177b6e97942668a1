/*
 * Tests the language and caches-folder properties held in the container returned by getContainer.
 * setLanguageFromCode stores a UILanguage under kLanguageProperty, and getLanguageCode reads it
 * back as a code. Listeners added to the container see each change. The caches folder is read as a
 * string variant stored when the library loads.
 */
#include "core/EditingCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editing_core_test
{

namespace props = duvo::editing::properties;
using duvo::editing::UILanguage;

TEST(EditingCoreTest, LanguageCodesMapExactly)
{
    struct Case
    {
        std::string code;
        UILanguage language;
        std::string readBack;
    };
    // Codes must match exactly: "DE", "ja" and the empty string are not recognised, so they store
    // English and read back "en".
    std::vector<Case> const cases = {
        {"de", UILanguage::German, "de"},
        {"fr", UILanguage::French, "fr"},
        {"es", UILanguage::Spanish, "es"},
        {"it", UILanguage::Italian, "it"},
        {"zh-hans", UILanguage::ChineseSimplified, "zh-hans"},
        {"zh-hant", UILanguage::ChineseTraditional, "zh-hant"},
        {"jp", UILanguage::Japanese, "jp"},
        {"en", UILanguage::English, "en"},
        {"DE", UILanguage::English, "en"}, // case-sensitive
        {"ja", UILanguage::English, "en"},
        {"", UILanguage::English, "en"},
    };
    for (auto const& c : cases)
    {
        props::setLanguageFromCode(c.code);
        // Italian is passed as the default, so only the "it" case could pass with no language
        // stored.
        EXPECT_EQ(
            props::getContainer()->getProperty<UILanguage>(props::kLanguageProperty, UILanguage::Italian),
            c.language)
            << c.code;
        EXPECT_EQ(props::getLanguageCode(), c.readBack) << c.code;
    }
}

TEST(EditingCoreTest, UnknownOrMistypedLanguageReadsAsEnglish)
{
    auto* container = props::getContainer();
    // This check applies only when no earlier test has stored a language.
    if (!container->hasProperty(props::kLanguageProperty))
    {
        EXPECT_EQ(props::getLanguageCode(), "en");
    }
    // An out-of-range enum value and a value stored as int rather than UILanguage both read back
    // as "en".
    container->setProperty<UILanguage>(props::kLanguageProperty, static_cast<UILanguage>(42), false);
    EXPECT_EQ(props::getLanguageCode(), "en");
    container->setProperty<int>(props::kLanguageProperty, 1, false); // not a UILanguage
    EXPECT_EQ(props::getLanguageCode(), "en");
}

TEST(EditingCoreTest, LanguageChangeNotifiesListeners)
{
    struct Listener : duvo::PropertyContainer::Listener
    {
        void propertyChanged(int id, Variant const& value) override
        {
            seen.emplace_back(id, value.toString());
        }
        std::vector<std::pair<int, std::string>> seen;
    } listener;

    props::getContainer()->addListener(&listener);
    props::setLanguageFromCode("it");
    props::getContainer()->removeListener(&listener);
    // Exactly one notification is expected, for id 4 with the value text "4".
    EXPECT_EQ(listener.seen, (std::vector<std::pair<int, std::string>>{{4, "4"}}));
}

TEST(EditingCoreTest, CachesFolderIsStoredAtLoad)
{
    Variant const folder = props::getContainer()->getVariant(props::kCachesFolderProperty);
    ASSERT_TRUE(folder.holds<std::string>());
    std::string const path = folder.get<std::string>();
    // An empty path is accepted; otherwise its last 14 characters must be the expected folder
    // suffix.
    if (!path.empty())
    {
        EXPECT_EQ(path.substr(path.size() - 14), "/Duvo Digital/") << path;
    }
}

} // namespace editing_core_test
