#pragma once

// The files the plug-in carries inside its binary (resources/fonts, resources/icons, resources/images),
// under the names the editor code uses. Every file is also reachable by its generated name in DuvoBinaryData
// (for example DuvoBinaryData::getNamedResource).
#include "DuvoBinaryData.h"

// The icon font (Font Awesome 4.7, TrueType).
namespace FontAwesomeData
{
using DuvoBinaryData::fontawesomewebfont_ttf;
using DuvoBinaryData::fontawesomewebfont_ttfSize;
} // namespace FontAwesomeData

// The text typeface of the dark theme (Roboto, TrueType).
namespace RobotoTypeface
{
using DuvoBinaryData::RobotoBold_ttf;
using DuvoBinaryData::RobotoBold_ttfSize;
using DuvoBinaryData::RobotoRegular_ttf;
using DuvoBinaryData::RobotoRegular_ttfSize;
} // namespace RobotoTypeface

// Drawings of the editor's buttons and views, one SVG per file of resources/icons: IconSet::Name_svg and
// IconSet::Name_svgSize.
namespace IconSet
{
using namespace DuvoBinaryData;
} // namespace IconSet
