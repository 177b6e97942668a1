#pragma once

#include "core/MemoryStream.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace duvo
{

// In-memory snapshots of a processor's settings: the A/B alternate and the undo and redo lists. A
// snapshot is the processor state stream followed by the name trailer (u64 snapshotMarker, u32 byte
// count, UTF-8 name; little-endian); the preset manager takes and restores them, this class keeps them.
//
// Threads: message thread. Allocation: everything here allocates.
class SettingsHistory
{
public:
    using Snapshot = std::shared_ptr<duvo::files::MemoryStream>;

    // Written after the processor state in every snapshot.
    static constexpr std::uint64_t snapshotMarker = 0x8704af4a0943473eULL;

    // Writes the name trailer at the stream's position.
    static void writeNameTrailer(duvo::files::OutputStream& stream, juce::String const& name);
    // The name of the trailer at the stream's position: nothing, with the position unchanged, when fewer
    // than nine bytes follow or another marker is there; nothing, after the marker, for a damaged name.
    static std::optional<juce::String> readNameTrailer(duvo::files::MemoryStream& stream);

    // take makes a snapshot of the current settings; restore applies one.
    SettingsHistory(std::function<Snapshot()> take, std::function<void(Snapshot const&)> restore);

    // The current settings become the alternate (the A/B comparison's other side).
    void copyToAlternate();
    // Restores the alternate and keeps the settings before it as the new alternate.
    void switchToAlternateSettings();
    // Records the current settings for undo and empties the redo list.
    void storeUndoState();
    // Records settings taken before a change for undo and empties the redo list.
    void storeUndoState(Snapshot before);
    // Keep the current settings on the other list and restore the last step; nothing without a step.
    void undo();
    void redo();
    std::size_t getNumOfUndoSteps() const { return undoList.size(); }
    std::size_t getNumOfRedoSteps() const { return redoList.size(); }

private:
    // Keeps current on the keep list, restores the last entry of from, then takes it off.
    void step(std::list<Snapshot>& from, std::list<Snapshot>& keep);

    std::function<Snapshot()> take;
    std::function<void(Snapshot const&)> restore;
    Snapshot alternate;
    std::list<Snapshot> undoList;
    std::list<Snapshot> redoList;
};

} // namespace duvo
