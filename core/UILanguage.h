#pragma once

namespace duvo::editing
{

// The user-interface language, stored as property 4 of the editing settings. Values are persisted.
// A plain value: any thread.
enum class UILanguage : int
{
    English = 0,
    German = 1,
    French = 2,
    Spanish = 3,
    Italian = 4,
    ChineseSimplified = 5,
    ChineseTraditional = 6,
    Japanese = 7
};

} // namespace duvo::editing
