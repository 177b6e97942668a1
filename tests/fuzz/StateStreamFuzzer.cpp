// The processor state stream, read by the engine's loadState from a memory stream (what the host chunk, the
// A/B slots and the undo steps carry). Links the core and the engine only.

#include "core/MemoryStream.h"
#include "reverb/Reverberation.h"
#include "tests/fuzz/FuzzChecks.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

using duvo::audio::Reverberation;

Reverberation& processor()
{
    static auto* instance = new Reverberation(true);
    return *instance;
}

// A second engine that loads what the first saves.
Reverberation& mirror()
{
    static auto* instance = new Reverberation(true);
    return *instance;
}

std::shared_ptr<duvo::files::MemoryStream> streamOf(std::uint8_t const* data, std::size_t size)
{
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    stream->write(data, static_cast<int>(size));
    stream->setPosition(0);
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace duvo::fuzz;
    if (size > duvo::fuzz::maxInputSize)
        return -1; // ten times more than any state; keeps the fuzzer on what matters

    Reverberation& engine = processor();
    setDefaults(engine);
    auto const before = valueBits(engine);

    auto const input = streamOf(data, size);
    bool const loaded = engine.loadState(input);
    check(input->getPosition() >= 0 && input->getPosition() <= input->getLength(),
          "stream position out of range");
    if (!loaded)
    {
        check(valueBits(engine) == before, "a refused state changed the settings");
        return 0;
    }
    checkValuesSound(engine);

    auto saved = std::make_shared<duvo::files::MemoryStream>(1024);
    check(engine.saveState(saved), "saving failed");
    saved->setPosition(0);
    Reverberation& copy = mirror();
    setDefaults(copy);
    check(copy.loadState(saved), "a saved state is refused");
    check(saved->getPosition() == saved->getLength(), "a saved state is not read to its end");
    checkSameSettings(engine, copy);
    return 0;
}
