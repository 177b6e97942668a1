#include "editor/PannerSection.h"

#include "core/BaseAudioProcessor.h"
#include "editor/EditorControls.h"
#include "editor/UndoableParameterWriter.h"
#include "reverb/PanningParameters.h"
#include "reverb/ReverbParameterTable.h"
#include "ui/EmbeddedResources.h"

namespace duvo::audio
{

namespace
{

constexpr int numParameters = ReverbParameterTable::numParameters;
constexpr int dryPanBase = ReverbParameterTable::dryPanningBase;
constexpr int reverbPanBase = ReverbParameterTable::reverbPanningBase;
constexpr int erPanBase = ReverbParameterTable::earlyReflectionsPanningBase;

// The three axes from the first one, for the dry, reverb and early-reflections sources in turn.
std::vector<int> axisIds(int firstAxisOffset)
{
    std::vector<int> ids;
    for (int base : {dryPanBase, reverbPanBase, erPanBase})
        for (int axis = 0; axis < 3; ++axis)
            ids.push_back(base + firstAxisOffset + axis);
    return ids;
}

// The pan and divergence ids the popup panner's gestures span, in the order they are opened.
std::vector<int> const& panIds()
{
    static auto const ids = axisIds(PanningParameters::panXOffset);
    return ids;
}

std::vector<int> const& divergenceIds()
{
    static auto const ids = axisIds(PanningParameters::divergenceXOffset);
    return ids;
}

} // namespace

PannerSection::PannerSection(juce::Component& ownerComponent, BaseAudioProcessor& processorToEdit,
                             UndoableParameterWriter& parameterWriter, juce::Button::Listener& buttonListener)
    : owner(ownerComponent), processor(processorToEdit), writer(parameterWriter)
{
    popupPanner.setName("Popup panner");
    dryPan.setName("Dry Signal Pan");
    reverbPan.setName("Reverb Signal Pan");
    erPan.setName("Early Reflections Boost Pan");
    EditorControls::iconButton(
        lockRevErPanButton,
        "Activate this to lock the relationship between the reverb and early reflections pan.", "L",
        buttonListener);
    EditorControls::iconButton(lockDryRevPanButton,
                               "Activate this to lock the relationship between the dry and reverb pan.\n",
                               "L", buttonListener);
}

void PannerSection::addPopup(juce::Component& parent)
{
    parent.addAndMakeVisible(popupPanner);
}

void PannerSection::addSmallPanners(juce::Component& parent)
{
    EditorControls::addAll(parent, {&dryPan, &reverbPan, &erPan, &lockRevErPanButton, &lockDryRevPanButton});
}

void PannerSection::setUp(SurroundPanComponent::Listener& listener, std::vector<juce::Component*> covered)
{
    coveredByPopup = std::move(covered);
    for (auto* lock : {&lockDryRevPanButton, &lockRevErPanButton})
        EditorControls::setIcon(*lock, IconSet::Chain_svg, IconSet::Chain_svgSize, 0.2f);
    popupPanner.setVisible(false);
    popupPanner.addListener(&listener);
    for (auto* panner : {&dryPan, &reverbPan, &erPan})
    {
        panner->setStaticMode(true);
        panner->addListener(&listener);
    }
}

void PannerSection::layOut(int w, int h)
{
    popupPanner.setBounds(336, 56, w - 352, h - 72);
    dryPan.setBounds(32, h - 376, 48, 48);
    reverbPan.setBounds(112, h - 376, 48, 48);
    erPan.setBounds(192, h - 376, 48, 48);
    lockDryRevPanButton.setBounds(86, h - 364, 20, 20);
    lockRevErPanButton.setBounds(166, h - 364, 20, 20);
}

void PannerSection::setFormat(AudioFormat const& output)
{
    for (auto* panner : {&dryPan, &reverbPan, &erPan, &popupPanner})
        panner->setAudioFormat(output);
}

// ---- refreshes --------------------------------------------------------------------------------------------

void PannerSection::refresh()
{
    for (int base : {dryPanBase, reverbPanBase, erPanBase})
        for (int offset : {PanningParameters::panXOffset, PanningParameters::divergenceXOffset})
            refreshPanner(base + offset);
    popupPanner.updateFromLinkedPanner();
}

bool PannerSection::refreshParameter(int parameterIndex)
{
    if (parameterIndex < dryPanBase || parameterIndex >= numParameters)
        return false;
    refreshPanner(parameterIndex);
    popupPanner.updateFromLinkedPanner();
    return true;
}

void PannerSection::refreshPanner(int parameterIndex)
{
    if (parameterIndex < dryPanBase || parameterIndex >= numParameters)
        return;
    int const group = (parameterIndex - dryPanBase) / PanningParameters::numParameters;
    int const groupBase = dryPanBase + group * PanningParameters::numParameters;
    int const first = groupBase + (parameterIndex - groupBase < PanningParameters::divergenceXOffset
                                       ? PanningParameters::panXOffset
                                       : PanningParameters::divergenceXOffset);
    SurroundPanComponent& panner = group == 0 ? dryPan : group == 1 ? reverbPan : erPan;
    float const x = processor.getParameterValue(first) * 0.01f;
    float const y = processor.getParameterValue(first + 1) * 0.01f;
    float const z = processor.getParameterValue(first + 2) * 0.01f;
    if (first == groupBase + PanningParameters::panXOffset)
        panner.setPanPosition(x, y, z, juce::dontSendNotification);
    else
        panner.setDivergence(x, y, z, juce::dontSendNotification);
}

juce::Component* PannerSection::findControlFor(int parameterIndex)
{
    if (parameterIndex >= dryPanBase && parameterIndex < reverbPanBase)
        return &dryPan;
    if (parameterIndex >= reverbPanBase && parameterIndex < erPanBase)
        return &reverbPan;
    if (parameterIndex >= erPanBase && parameterIndex < numParameters)
        return &erPan;
    return nullptr;
}

void PannerSection::setPopupVisible(bool visible)
{
    popupPanner.setVisible(visible);
    auto* linked = popupPanner.getLinkedPanner();
    for (auto* panner : {&dryPan, &reverbPan, &erPan})
        panner->setSelected(visible && panner == linked);
    for (auto* c : coveredByPopup)
        c->setVisible(!visible);
}

// ---- the panners' reports ---------------------------------------------------------------------------------

int PannerSection::panBaseOf(SurroundPanComponent const* panner) const
{
    if (panner == nullptr)
        return -1;
    if (panner == &dryPan)
        return dryPanBase;
    if (panner == &reverbPan)
        return reverbPanBase;
    if (panner == &erPan)
        return erPanBase;
    return -1;
}

void PannerSection::writeMoved(SurroundPanComponent* panner, bool divergence, float x, float y, float z)
{
    SurroundPanComponent* concerned = panner;
    if (panner == &popupPanner)
    {
        concerned = popupPanner.getLinkedPanner();
        chainPanners(divergence, x, y, z);
    }
    int const base = panBaseOf(concerned);
    if (base < 0)
        return;
    int const first =
        base + (divergence ? PanningParameters::divergenceXOffset : PanningParameters::panXOffset);
    writer.write(first, x * 100.0f);
    writer.write(first + 1, y * 100.0f);
    writer.write(first + 2, z * 100.0f);
}

void PannerSection::panChanged(SurroundPanComponent* panner, float x, float y, float z)
{
    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
    {
        dryRevPan = {};
        dryRevDivergence = {};
        revErPan = {};
        revErDivergence = {};
    }
    writeMoved(panner, false, x, y, z);
}

void PannerSection::divergenceChanged(SurroundPanComponent* panner, float x, float y, float z)
{
    writeMoved(panner, true, x, y, z);
}

void PannerSection::panChangeStarted(SurroundPanComponent* panner)
{
    if (panner != &popupPanner)
        return;
    // A reset brackets pan and divergence together: one action, one snapshot.
    if (!popupPanGestureOpen && !popupDivergenceGestureOpen)
        writer.storeUndoStep();
    popupPanGestureOpen = true;
    writer.beginGestures(panIds());
    writer.beginGestures(divergenceIds());
}

void PannerSection::panChangeEnded(SurroundPanComponent* panner)
{
    if (panner != &popupPanner || !popupPanGestureOpen)
        return;
    popupPanGestureOpen = false;
    writer.endGestures(panIds());
    if (!popupDivergenceGestureOpen)
        writer.endGestures(divergenceIds());
}

void PannerSection::divergenceChangeStarted(SurroundPanComponent* panner)
{
    if (panner != &popupPanner)
        return;
    if (!popupPanGestureOpen && !popupDivergenceGestureOpen)
        writer.storeUndoStep();
    popupDivergenceGestureOpen = true;
    writer.beginGestures(divergenceIds());
}

void PannerSection::divergenceChangeEnded(SurroundPanComponent* panner)
{
    if (panner != &popupPanner || !popupDivergenceGestureOpen)
        return;
    popupDivergenceGestureOpen = false;
    if (!popupPanGestureOpen)
        writer.endGestures(divergenceIds());
}

void PannerSection::panComponentClicked(SurroundPanComponent* panner)
{
    if (panner == &popupPanner || panBaseOf(panner) < 0)
        return;
    if (popupPanner.isVisible() && popupPanner.getLinkedPanner() == panner)
    {
        setPopupVisible(false);
        return;
    }
    // Linking may move the locked panners: that is this click's one undo step.
    writer.storeUndoBeforeNextWrite();
    juce::Component::SafePointer<juce::Component> self(&owner);
    popupPanner.linkTo(panner, panner->getName());
    if (self == nullptr)
        return;
    writer.clearPendingUndo();
    setPopupVisible(true);
}

void PannerSection::panComponentClosed(SurroundPanComponent* panner)
{
    if (panner == &popupPanner)
        setPopupVisible(false);
}

// ---- the locks --------------------------------------------------------------------------------------------

void PannerSection::setDryReverbLocked(bool locked)
{
    lockDryRevPanButton.setToggleState(locked, juce::dontSendNotification);
    takeOffsets(dryPanBase, reverbPanBase, dryRevPan, dryRevDivergence);
}

void PannerSection::setReverbEarlyLocked(bool locked)
{
    lockRevErPanButton.setToggleState(locked, juce::dontSendNotification);
    takeOffsets(reverbPanBase, erPanBase, revErPan, revErDivergence);
}

void PannerSection::takeOffsets(int fromBase, int toBase, std::array<float, 3>& pan,
                                std::array<float, 3>& divergence) const
{
    auto value = [this](int id) { return processor.getParameterValue(id); };
    int const spread = PanningParameters::divergenceXOffset;
    for (std::size_t i = 0; i < 3; ++i)
    {
        int const axis = static_cast<int>(i);
        pan[i] = (value(toBase + axis) - value(fromBase + axis)) * 0.01f;
        divergence[i] = (value(toBase + spread + axis) - value(fromBase + spread + axis)) * 0.01f;
    }
}

std::array<float, 12> PannerSection::getPanOffsets() const
{
    std::array<float, 12> offsets{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        offsets[i] = dryRevPan[i];
        offsets[3 + i] = dryRevDivergence[i];
        offsets[6 + i] = revErPan[i];
        offsets[9 + i] = revErDivergence[i];
    }
    return offsets;
}

void PannerSection::chainPanners(bool divergence, float x, float y, float z)
{
    auto* linked = popupPanner.getLinkedPanner();
    bool const control = juce::ModifierKeys::currentModifiers.isCtrlDown();
    auto const& d = divergence ? dryRevDivergence : dryRevPan;
    auto const& r = divergence ? revErDivergence : revErPan;
    auto move = [divergence](SurroundPanComponent& panner, float px, float py, float pz)
    {
        if (divergence)
            panner.setDivergence(px, py, pz, juce::sendNotification);
        else
            panner.setPanPosition(px, py, pz, juce::sendNotification);
    };
    // Chained positions come from p and the offsets, never from a clamped neighbour.
    bool const dryRev = lockDryRevPanButton.getToggleState();
    bool const revEr = lockRevErPanButton.getToggleState();
    juce::Component::SafePointer<juce::Component> self(&owner);
    if (linked == &dryPan)
    {
        if (control)
        {
            move(reverbPan, x, y, z);
            if (self != nullptr)
                move(erPan, x, y, z);
        }
        else if (dryRev)
        {
            move(reverbPan, x + d[0], y + d[1], z + d[2]);
            if (revEr && self != nullptr)
                move(erPan, x + d[0] + r[0], y + d[1] + r[1], z + d[2] + r[2]);
        }
    }
    else if (linked == &reverbPan)
    {
        if (control)
        {
            move(dryPan, x, y, z);
            if (self != nullptr)
                move(erPan, x, y, z);
        }
        else
        {
            if (dryRev)
                move(dryPan, x - d[0], y - d[1], z - d[2]);
            if (revEr && self != nullptr)
                move(erPan, x + r[0], y + r[1], z + r[2]);
        }
    }
    else if (linked == &erPan)
    {
        if (control)
        {
            move(dryPan, x, y, z);
            if (self != nullptr)
                move(reverbPan, x, y, z);
        }
        else if (revEr)
        {
            move(reverbPan, x - r[0], y - r[1], z - r[2]);
            if (dryRev && self != nullptr)
                move(dryPan, x - r[0] - d[0], y - r[1] - d[1], z - r[2] - d[2]);
        }
    }
}

} // namespace duvo::audio
