#include "presets/LocalizationStartUp.h"

#include "core/EditingCore.h"
#include "core/File.h"
#include "core/Localization.h"
#include "core/Utf8Text.h"
#include "presets/PersistentSettings.h"

#include <cstdlib>

namespace duvo
{

bool LocalizationStartUp::isLanguageCode(juce::String const& code)
{
    if (code.isEmpty() || code.length() > maxLanguageCodeLength)
        return false;
    for (auto const c : code)
    {
        bool const letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != '-')
            return false;
    }
    return true;
}

juce::String LocalizationStartUp::languageFromDisplayLanguage(juce::String const& displayLanguage)
{
    juce::String const primary = displayLanguage.upToFirstOccurrenceOf("-", false, false);
    juce::String const rest = displayLanguage.fromFirstOccurrenceOf("-", false, false);
    if (!primary.equalsIgnoreCase("zh"))
        return primary;
    bool const traditional =
        rest.equalsIgnoreCase("hk") || rest.equalsIgnoreCase("tw") || rest.equalsIgnoreCase("mo");
    return primary + (traditional ? "-hant" : "-hans");
}

juce::String LocalizationStartUp::languageFromLocale(juce::String const& locale)
{
    juce::String const name =
        locale.trim().upToFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf("@", false, false);
    if (name == "C" || name == "POSIX")
        return "en";
    juce::String const code = languageFromDisplayLanguage(name.replaceCharacter('_', '-'));
    return isLanguageCode(code) ? code : juce::String("en");
}

juce::String LocalizationStartUp::getSystemLanguage(Environment const& environment)
{
    for (char const* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        juce::String value = environment(variable);
        if (juce::String(variable) == "LANGUAGE")
        {
            // A priority list such as "fr:de": its first entry.
            juce::StringArray entries;
            entries.addTokens(value, ":", "");
            entries.removeEmptyStrings();
            value = entries.isEmpty() ? juce::String() : entries[0];
        }
        if (value.isNotEmpty())
            return languageFromLocale(value);
    }
    return "en";
}

juce::String LocalizationStartUp::readEnvironment(char const* name)
{
    char const* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

juce::String LocalizationStartUp::chooseLanguage(juce::PropertiesFile const* settings,
                                                 juce::String const& systemLanguage)
{
    if (settings != nullptr && settings->containsKey(PersistentSettings::languageKey))
    {
        // The stored text becomes part of a file path: only a plain language code is taken.
        juce::String const stored = settings->getValue(PersistentSettings::languageKey);
        if (isLanguageCode(stored))
            return stored;
    }
    return systemLanguage;
}

juce::File LocalizationStartUp::getVendorFolder()
{
    std::string const folder =
        duvo::files::File::getSystemFolder(duvo::files::File::BundleResources).getFullPath();
    return juce::File(juce::String::fromUTF8(folder.data(), static_cast<int>(folder.size())));
}

juce::File LocalizationStartUp::getLocalizationFile(juce::String const& product, juce::String const& language)
{
    juce::File const vendor = getVendorFolder();
    if (vendor == juce::File())
        return {}; // no bundle: no localisation files
    return vendor.getChildFile(product.replaceCharacter(':', ' '))
        .getChildFile("Localization")
        .getChildFile(PersistentSettings::compactName(product) + "_" + language + ".loc");
}

juce::File LocalizationStartUp::findLocalizationFile(std::string const& processorName,
                                                     PropertyContainer const& processor,
                                                     juce::String const& language)
{
    juce::File file = getLocalizationFile(juce::String::fromUTF8(processorName.c_str()), language);
    if (!file.existsAsFile() && processor.hasProperty(pluginNameProperty))
    {
        std::string const pluginName = processor.getVariant(pluginNameProperty).get<std::string>();
        file = getLocalizationFile(juce::String::fromUTF8(pluginName.c_str()), language);
    }
    if (!file.existsAsFile())
        file = getLocalizationFile(vendorEditorName, language);
    return file.existsAsFile() ? file : juce::File();
}

juce::String LocalizationStartUp::initialize(juce::PropertiesFile const* settings,
                                             std::string const& processorName,
                                             PropertyContainer const& processor,
                                             Environment const& environment)
{
    juce::String const language = chooseLanguage(settings, getSystemLanguage(environment));
    juce::File const file = findLocalizationFile(processorName, processor, language);

    duvo::editing::properties::setLanguageFromCode(language.toStdString());

    // The framework owns the mappings it is given; without a file its translation returns the text itself.
    juce::LocalisedStrings::setCurrentMappings(file != juce::File() ? loadMappings(file).release() : nullptr);
    duvo::localization::initTranslation(&LocalizationStartUp::translateText);
    return language;
}

namespace
{

// Where the framework's reader takes a quoted text to end: the first '"' at or after start that does not
// follow a backslash, or the end of the line.
int findCloseQuote(juce::String const& line, int start)
{
    juce::juce_wchar previous = 0;
    auto p = line.getCharPointer() + start;
    for (;; ++start)
    {
        juce::juce_wchar const c = p.getAndAdvance();
        if (c == 0 || (c == '"' && previous != '\\'))
            return start;
        previous = c;
    }
}

// A translation line the framework's reader stays inside: the original text and the opening quote of the
// translation are both found before the line ends (it looks for the next quote past each of them).
bool isReadableLine(juce::String const& line)
{
    int const length = line.length();
    int const closeQuote = findCloseQuote(line, 1);
    return closeQuote < length && findCloseQuote(line, closeQuote + 1) < length;
}

} // namespace

juce::String LocalizationStartUp::readLocalizationText(juce::File const& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || file.getSize() > maxLocalizationFileBytes || !file.loadFileAsData(bytes))
        return {};
    // The framework's reader steps through the text by UTF-8 sequences and runs past the end of a broken one;
    // its strings overrun a copy of an overlong form.
    auto const* utf8 = static_cast<char const*>(bytes.getData());
    auto const numBytes = static_cast<int>(bytes.getSize());
    if (numBytes == 0 || !Utf8Text::isWellFormed(utf8, bytes.getSize()))
        return {};
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(utf8, numBytes));
    juce::StringArray kept;
    for (auto const& line : lines)
    {
        juce::String const trimmed = line.trim();
        if (!trimmed.startsWithChar('"') || isReadableLine(trimmed))
            kept.add(line);
    }
    return kept.joinIntoString("\n");
}

std::unique_ptr<juce::LocalisedStrings> LocalizationStartUp::loadMappings(juce::File const& file)
{
    return std::make_unique<juce::LocalisedStrings>(readLocalizationText(file), false);
}

std::string LocalizationStartUp::translateText(std::string const& text)
{
    return juce::translate(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))).toStdString();
}

} // namespace duvo
