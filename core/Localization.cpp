#include "core/Localization.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace duvo::localization
{

namespace
{
// The installed translator (null while none is installed). Constant-initialised and never destroyed,
// so it is usable from other static initialisers and destructors.
std::atomic<Translator const*> g_translator{nullptr};

// Number of translate calls running. A replaced translator may be destroyed once this count has been
// seen at zero after it was swapped out: every later call finds the newer translator.
std::atomic<int> g_activeReaders{0};

struct Retired
{
    std::mutex mutex;
    std::vector<Translator const*> translators;
};

Retired& retired()
{
    static Retired* const list = new Retired(); // never destroyed: see g_translator
    return *list;
}
} // namespace

void initTranslation(Translator const& translator)
{
    Translator const* const installed = translator ? new Translator(translator) : nullptr;

    Retired& r = retired();
    std::lock_guard<std::mutex> const lock(r.mutex); // installers only; translate never takes it
    Translator const* const previous = g_translator.exchange(installed, std::memory_order_seq_cst);
    if (previous != nullptr)
        r.translators.push_back(previous);
    if (g_activeReaders.load(std::memory_order_seq_cst) == 0)
    {
        for (Translator const* old : r.translators)
            delete old;
        r.translators.clear();
    }
}

std::string translate(std::string const& text)
{
    struct ReaderScope
    {
        ReaderScope() { g_activeReaders.fetch_add(1, std::memory_order_seq_cst); }
        ~ReaderScope() { g_activeReaders.fetch_sub(1, std::memory_order_seq_cst); }
    } const scope;

    Translator const* const translator = g_translator.load(std::memory_order_seq_cst);
    if (translator == nullptr)
        return text;
    return (*translator)(text);
}

} // namespace duvo::localization
