#pragma once

#include "ui/DarkTheme.h"

#include <memory>

// The one dark theme shared by every editor of the process. Each plug-in instance acquires it when it is made
// and releases it when it goes; the last release deletes the theme and the next acquire makes a new one.
// Message thread only (hence a plain counter).
namespace duvo::theme
{

// The shared theme; empty while no plug-in instance holds it. Released at unload if still held.
extern std::unique_ptr<DarkTheme> themePtr;
// Number of live plug-in instances sharing the theme.
extern int themeRefCount;

// Makes the theme when nobody holds it yet, then counts one more holder.
void acquireTheme();
// Counts one holder less; the last one deletes the theme (and stops it being the framework's default
// look-and-feel first, so nothing is left pointing at it). A release without an acquire does nothing.
void releaseTheme();
// Makes the shared theme the framework's default look-and-feel, so every component without a look-and-feel
// of its own uses it, and drops the fonts resolved under the previous default.
void makeThemeDefault();

} // namespace duvo::theme
