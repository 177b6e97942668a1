#include "ui/FontAwesome.h"

#include "ui/EmbeddedResources.h"

constinit duvo::LazyTypeface const FontAwesome_ptr(
    [](void const*& data, size_t& size)
    {
        data = FontAwesomeData::fontawesomewebfont_ttf;
        size = static_cast<size_t>(FontAwesomeData::fontawesomewebfont_ttfSize);
    });
