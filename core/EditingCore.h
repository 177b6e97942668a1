#pragma once

#include "core/PropertyContainer.h"
#include "core/UILanguage.h"

#include <string>

// The global editing settings: a property container holding the caches folder (property 0, a
// std::string set at load) and the user-interface language (property 4, a UILanguage, absent until
// the plug-in frame sets it).
//
// Threads: message thread only (the container takes no lock). Allocation: every call may allocate.
namespace duvo::editing::properties
{

inline constexpr int kCachesFolderProperty = 0;
inline constexpr int kLanguageProperty = 4;

extern PropertyContainer _gPropertiesContainer;

PropertyContainer* getContainer();

// The language code of property 4 ("en", "de", "fr", "es", "it", "zh-hans", "zh-hant", "jp");
// "en" when the property is absent or holds an unknown value.
std::string getLanguageCode();

// Sets property 4 (with notification) from a language code, compared exactly and case-sensitively;
// any other code selects English.
void setLanguageFromCode(std::string const& code);

// Runs once at load: makes the caches folder and stores its path as property 0 (with notification).
// A test may construct one again to repeat that.
class EditingCoreInit
{
public:
    EditingCoreInit();
};

} // namespace duvo::editing::properties
