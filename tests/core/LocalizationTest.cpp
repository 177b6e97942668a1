/*
 * Tests the process-wide translator slot: translate returns text unchanged when no translator is
 * installed, uses the latest installed one otherwise, and releases a replaced translator once no
 * call is still running it. All tests share that global slot, so each one reinstalls an empty
 * translator and leaves plain pass-through for the next test.
 */
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace localization_test
{

namespace loc = duvo::localization;

TEST(LocalizationTest, TextPassesUnchangedWithoutTranslator)
{
    // An empty function installs no translator, so text comes back unchanged, the empty string
    // included.
    loc::initTranslation({});
    EXPECT_EQ(loc::translate("On"), "On");
    EXPECT_EQ(loc::translate(""), "");
}

TEST(LocalizationTest, InstalledTranslatorReplacesTheEarlierOne)
{
    loc::initTranslation([](std::string const& s) { return s == "On" ? std::string("Ein") : s; });
    EXPECT_EQ(loc::translate("On"), "Ein");
    EXPECT_EQ(loc::translate("Off"), "Off");
    loc::initTranslation([](std::string const& s) { return "[" + s + "]"; });
    EXPECT_EQ(loc::translate("On"), "[On]");
    loc::initTranslation({});
    EXPECT_EQ(loc::translate("On"), "On");
}

TEST(LocalizationTest, ReplacedTranslatorsAreReleased)
{
    // The lambda holds a copy of token, so watch expires exactly when the last translator copy
    // holding it is destroyed.
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> const watch = token;
    loc::initTranslation([token](std::string const& s) { return s; });
    token.reset();
    loc::initTranslation({});
    loc::initTranslation({}); // the retired translator is released once nobody holds it
    EXPECT_TRUE(watch.expired());
}

TEST(LocalizationTest, TranslatorInUseOutlivesItsReplacement)
{
    // entered tells the main thread that the reader is inside the translator; release keeps the
    // reader there until the replacement has been installed.
    std::atomic<bool> entered{false}, release{false};
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> const watch = token;
    loc::initTranslation(
        [token, &entered, &release](std::string const& s)
        {
            entered = true;
            while (!release.load())
                std::this_thread::yield();
            return s + "!";
        });
    token.reset();

    std::string result;
    std::thread reader([&] { result = loc::translate("On"); });
    while (!entered.load())
        std::this_thread::yield();
    loc::initTranslation({}); // replaced while the reader is still inside it
    // While the reader is still running the old translator, the token captured by that translator
    // must still be alive.
    EXPECT_FALSE(watch.expired());
    release = true;
    reader.join();
    EXPECT_EQ(result, "On!");
    loc::initTranslation({});
    EXPECT_TRUE(watch.expired());
}

// A reader (the audio thread reading speaker names) translates while translators are installed.
TEST(LocalizationTest, InstallingWhileReadingIsSafe)
{
    std::atomic<bool> done{false};
    std::atomic<int> badResults{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                std::string const text = loc::translate("L");
                // Any result other than pass-through or one of the two installed outputs counts as
                // bad, which would show a half-replaced or released translator being called.
                if (text != "L" && text != "Links" && text != "Gauche")
                    ++badResults;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 3 == 0)
            loc::initTranslation([](std::string const&) { return std::string("Links"); });
        else if (i % 3 == 1)
            loc::initTranslation([](std::string const&) { return std::string("Gauche"); });
        else
            loc::initTranslation({});
    }
    done = true;
    reader.join();
    loc::initTranslation({});
    EXPECT_EQ(badResults.load(), 0);
}

} // namespace localization_test
