#pragma once

#include <functional>
#include <string>

// The translation hook of the core: every text of the core that users see passes through translate.
//
// Threads: initTranslation runs on the message thread (once per plug-in instance); translate may run
// on any thread, the audio thread included, at the same time. translate never waits: it reads the
// installed translator through an atomic pointer, and a replaced translator is destroyed later by an
// installing call, once no translate call can still be using it.
// Allocation: initTranslation allocates; translate allocates the returned text (and whatever the
// translator does).
namespace duvo::localization
{

using Translator = std::function<std::string(std::string const&)>;

// Installs a copy of the translator, replacing any earlier one; an empty function uninstalls.
void initTranslation(Translator const& translator);

// The text unchanged while no translator is installed, otherwise the translator's result.
std::string translate(std::string const& text);

} // namespace duvo::localization
