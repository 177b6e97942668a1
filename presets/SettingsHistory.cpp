#include "presets/SettingsHistory.h"

#include "core/LittleEndian.h"
#include "core/Utf8Text.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace duvo
{

using duvo::files::LittleEndian;

void SettingsHistory::writeNameTrailer(duvo::files::OutputStream& stream, juce::String const& name)
{
    LittleEndian::writeU64(stream, snapshotMarker);
    auto const length = static_cast<std::uint32_t>(name.getNumBytesAsUTF8());
    LittleEndian::writeU32(stream, length);
    stream.write(name.toRawUTF8(), static_cast<int>(length));
}

std::optional<juce::String> SettingsHistory::readNameTrailer(duvo::files::MemoryStream& stream)
{
    if (stream.getPosition() + 8 >= stream.getLength())
        return std::nullopt;

    long long const start = stream.getPosition();
    std::uint64_t marker = 0;
    if (!LittleEndian::readU64(stream, marker) || marker != snapshotMarker)
    {
        stream.setPosition(start);
        return std::nullopt;
    }

    try
    {
        std::string const name = stream.readString();
        if (!Utf8Text::isWellFormed(name.data(), name.size()))
            return std::nullopt; // damaged as well
        return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
    }
    catch (std::length_error const&)
    {
        return std::nullopt; // a damaged name
    }
}

SettingsHistory::SettingsHistory(std::function<Snapshot()> takeSnapshot,
                                 std::function<void(Snapshot const&)> restoreSnapshot)
    : take(std::move(takeSnapshot)), restore(std::move(restoreSnapshot))
{
}

void SettingsHistory::copyToAlternate()
{
    alternate = take();
}

void SettingsHistory::switchToAlternateSettings()
{
    auto current = take();
    restore(alternate);
    alternate = std::move(current);
}

void SettingsHistory::storeUndoState()
{
    storeUndoState(take());
}

void SettingsHistory::storeUndoState(Snapshot before)
{
    undoList.push_back(std::move(before));
    redoList.clear();
}

void SettingsHistory::step(std::list<Snapshot>& from, std::list<Snapshot>& keep)
{
    if (from.empty())
        return;
    keep.push_back(take());
    restore(from.back());
    from.pop_back();
}

void SettingsHistory::undo()
{
    step(undoList, redoList);
}

void SettingsHistory::redo()
{
    if (redoList.empty())
        return;
    undoList.push_back(take());
    restore(redoList.back());
    redoList.pop_back();
}

} // namespace duvo
