/*
 * Owns the global editing property container and maps the language property to and from short
 * codes through one fixed table, falling back to English in either direction. A load-time static
 * builds EditingCoreInit, which stores the caches folder path as property 0 and swallows any
 * exception it raises.
 */
#include "core/EditingCore.h"

#include "core/File.h"

#include <array>
#include <string_view>
#include <utility>

namespace duvo::editing::properties
{

namespace
{
// Both lookups scan this table, and its eight codes are distinct, so each language has exactly one
// code.
constexpr std::array<std::pair<UILanguage, std::string_view>, 8> kLanguageCodes{{
    {UILanguage::English, "en"},
    {UILanguage::German, "de"},
    {UILanguage::French, "fr"},
    {UILanguage::Spanish, "es"},
    {UILanguage::Italian, "it"},
    {UILanguage::ChineseSimplified, "zh-hans"},
    {UILanguage::ChineseTraditional, "zh-hant"},
    {UILanguage::Japanese, "jp"},
}};
} // namespace

// Built before the initialiser below (same source file, definition order).
PropertyContainer _gPropertiesContainer;

PropertyContainer* getContainer()
{
    return &_gPropertiesContainer;
}

std::string getLanguageCode()
{
    UILanguage const language =
        _gPropertiesContainer.getProperty<UILanguage>(kLanguageProperty, UILanguage::English);
    for (auto const& [value, code] : kLanguageCodes)
        if (value == language)
            return std::string(code);
    return "en";
}

void setLanguageFromCode(std::string const& code)
{
    UILanguage language = UILanguage::English;
    // There is no early return, so a code that matches no entry leaves English in place.
    for (auto const& [value, text] : kLanguageCodes)
        if (text == code)
            language = value;
    _gPropertiesContainer.setProperty<UILanguage>(kLanguageProperty, language, true);
}

EditingCoreInit::EditingCoreInit()
{
    // getSystemFolder may create the folder here, and when no home folder is known the stored path
    // is empty.
    std::string const caches = files::File::getSystemFolder(files::File::UserCaches).getFullPath();
    _gPropertiesContainer.setProperty<std::string>(kCachesFolderProperty, caches, true);
}

namespace
{
// Never throws out of the static initialiser: a host must survive loading us whatever the file system says.
struct LoadTimeInit
{
    LoadTimeInit()
    {
        try
        {
            EditingCoreInit const init;
        }
        catch (...)
        {
        }
    }
} const loadTimeInit;
} // namespace

} // namespace duvo::editing::properties
