#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/PropertyContainer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>

namespace duvo
{

// Chooses the user-interface language of a plug-in instance, installs the translations of its localisation
// file as the framework's current mappings and connects the core's translation hook to the framework's
// translation.
//
// Localisation files ship inside the bundle: <bundle>/Contents/Resources/<product, colons as blanks>/
// Localization/<product without blanks and colons>_<language code>.loc, in the framework's localised-strings
// format (case-sensitive keys, the English texts).
//
// The mappings and the core hook are process-wide: the instance constructed last decides for all.
// Threads: message thread (environment, file system, global editing properties, the framework's mappings).
// Allocation: every call allocates.
class LocalizationStartUp
{
public:
    // Reads an environment variable; an unset variable gives an empty text.
    using Environment = std::function<juce::String(char const* name)>;

    static constexpr int pluginNameProperty = duvo::audio::BaseAudioProcessor::pluginNamePropertyId;
    // The vendor's audio editor, whose localisation files a plug-in may share.
    static constexpr char const* vendorEditorName = "Calvenor";
    static constexpr int maxLanguageCodeLength = 16;

    // A language code fit for a file name: 1 to 16 characters, ASCII letters and "-" only.
    static bool isLanguageCode(juce::String const& code);

    // A display language "primary[-rest]" as a language code: "zh" with the rest "hk", "tw" or "mo"
    // (ignoring case) gives "zh-hant", any other "zh" gives "zh-hans", everything else the primary part.
    static juce::String languageFromDisplayLanguage(juce::String const& displayLanguage);
    // A locale name "language[_TERRITORY][.codeset][@modifier]" as a language code ("de_DE.UTF-8" gives
    // "de", "zh_TW" gives "zh-hant"); "C" and "POSIX" give "en", and so does anything that is no code.
    static juce::String languageFromLocale(juce::String const& locale);
    // The process's environment variable (empty when unset).
    static juce::String readEnvironment(char const* name);
    // The system language from the first set variable of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES
    // and LANG; "en" when none is set.
    static juce::String getSystemLanguage(Environment const& environment = &readEnvironment);

    // The stored "UI-Language" when it is a language code, otherwise the system language.
    static juce::String chooseLanguage(juce::PropertiesFile const* settings,
                                       juce::String const& systemLanguage);

    // Contents/Resources of the bundle holding this code (the folder the core reports for the bundle's
    // resources).
    static juce::File getVendorFolder();
    // <vendor folder>/<product, ":" as " ">/Localization/<product without " " and ":">_<language>.loc;
    // whether it exists is not checked. An empty file (no path) when the bundle's folder is not known.
    static juce::File getLocalizationFile(juce::String const& product, juce::String const& language);
    // The first existing file of: the processor name's, the plug-in name's (processor property 6, which must
    // hold a std::string when present; another type throws std::runtime_error), the vendor editor's. An
    // empty file (no path) when none exists.
    static juce::File findLocalizationFile(std::string const& processorName,
                                           PropertyContainer const& processor, juce::String const& language);

    // The whole start-up: chooses the language, tells the global editing properties, installs the file's
    // mappings (none without a file) and the core translator. Returns the chosen language code.
    static juce::String initialize(juce::PropertiesFile const* settings, std::string const& processorName,
                                   PropertyContainer const& processor,
                                   Environment const& environment = &readEnvironment);

    // Far above any localisation file: a larger file gives no translations.
    static constexpr juce::int64 maxLocalizationFileBytes = 4 << 20;
    // The text of a localisation file without the translation lines whose quotes do not close (the framework's
    // reader runs past the end of such a line); empty for a missing or oversized file or one that is not
    // valid UTF-8.
    static juce::String readLocalizationText(juce::File const& file);
    // The file's translations, case-sensitive, read from readLocalizationText.
    static std::unique_ptr<juce::LocalisedStrings> loadMappings(juce::File const& file);

    // The core hook's translator: the framework's translation of the UTF-8 text, as UTF-8.
    static std::string translateText(std::string const& text);
};

} // namespace duvo
