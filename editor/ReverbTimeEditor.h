#pragma once

#include "ui/components/EqualizerCurveEditor.h"

namespace duvo::audio
{

// The decay editor: a band editor over the decay block, whose cursor text shows percentages of the reverb
// time where the equaliser shows decibels.
class ReverbTimeEditor : public EqualizerCurveEditor
{
public:
    void updateCursorText() override;
};

} // namespace duvo::audio
