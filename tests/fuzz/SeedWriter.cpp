// Writes the seed corpus of the fuzz targets from the product itself: states, chunks, preset documents and
// properties files as the plug-in writes them, and a few damaged copies. Run it from the build folder when a
// format changes:  tests/fuzz/fuzz_seed_writer ../tests/fuzz/corpus

#include "core/MemoryStream.h"
#include "presets/PersistentSettings.h"
#include "plugin/VidozevozOzuduzozaPlugIn.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using duvo::audio::VidozevozOzuduzozaProcessor;
using Bytes = std::vector<std::uint8_t>;

juce::File corpus;

void write(char const* target, char const* name, void const* data, std::size_t size)
{
    juce::File const file = corpus.getChildFile(target).getChildFile(name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
}

void write(char const* target, char const* name, Bytes const& bytes)
{
    write(target, name, bytes.data(), bytes.size());
}

void write(char const* target, char const* name, juce::String const& text)
{
    write(target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
}

void putU64(Bytes& bytes, std::uint64_t value)
{
    for (int b = 0; b < 8; ++b)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

Bytes stateOf(duvo::audio::BaseAudioProcessor& processor)
{
    auto stream = std::make_shared<duvo::files::MemoryStream>(1024);
    processor.saveState(stream);
    auto const* begin = stream->getDataPtr();
    return {begin, begin + stream->getLength()};
}

Bytes chunkOf(juce::AudioProcessor& wrapper)
{
    juce::MemoryBlock block;
    wrapper.getStateInformation(block);
    auto const* begin = static_cast<std::uint8_t const*>(block.getData());
    return {begin, begin + block.getSize()};
}

// The chunk as the framework's VST3 client hands it to the host: the plug-in's chunk, eight zero bytes, the
// value tree of its private data (the bypass state), the tree's size and the identifier.
Bytes componentStateOf(Bytes chunk, bool bypassed)
{
    juce::MemoryOutputStream tree;
    juce::ValueTree privateData("JUCEPrivateData");
    privateData.setProperty("Bypass", juce::var(bypassed), nullptr);
    privateData.writeToStream(tree);
    putU64(chunk, 0);
    auto const* begin = static_cast<std::uint8_t const*>(tree.getData());
    chunk.insert(chunk.end(), begin, begin + tree.getDataSize());
    putU64(chunk, tree.getDataSize());
    for (char const c : juce::String("JUCEPrivateData"))
        chunk.push_back(static_cast<std::uint8_t>(c));
    return chunk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    auto processor = duvo::fuzz::makeProductProcessor();
    VidozevozOzuduzozaWrapper wrapper(processor);
    juce::File const factory = juce::File(DUVO_SOURCE_DIR).getChildFile("resources/Presets");

    // Processor state streams.
    Bytes const defaults = stateOf(*processor);
    write("state_stream", "defaults.state", defaults);
    Bytes cut(defaults.begin(), defaults.begin() + 100);
    write("state_stream", "cut-inside-the-records.state", cut);
    Bytes huge = defaults;
    putU32(huge, 0, 0x7fffffffu);
    write("state_stream", "count-beyond-the-data.state", huge);
    Bytes nan = defaults;
    putU32(nan, 4 + 8 * 8 + 4, 0x7fc00000u); // Reverb Time
    write("state_stream", "not-a-number.state", nan);

    // Host chunks: defaults, a factory preset with its name, the older name trailer, none, damaged ones.
    Bytes const plain = chunkOf(wrapper);
    write("host_chunk", "defaults.chunk", plain);
    processor->getSettingsManager().importFromPresetFile(factory.getChildFile("Halls/Concert Hall.xml"), {},
                                                         true);
    Bytes const named = chunkOf(wrapper);
    write("host_chunk", "concert-hall.chunk", named);
    write("state_stream", "concert-hall.state", stateOf(*processor));
    std::size_t const stateEnd = 12 + 4 + 93 * 8;
    Bytes older(named.begin(), named.begin() + static_cast<std::ptrdiff_t>(stateEnd));
    putU64(older, 0x8704AF4A0943473EULL);
    for (char const c : juce::String("Hall"))
        older.push_back(static_cast<std::uint8_t>(c));
    older.push_back(0);
    write("host_chunk", "older-name-trailer.chunk", older);
    write("host_chunk", "no-name-trailer.chunk",
          Bytes(named.begin(), named.begin() + static_cast<std::ptrdiff_t>(stateEnd)));
    Bytes longName = named;
    putU32(longName, stateEnd + 8, 0xfffffff0u);
    write("host_chunk", "name-length-beyond-the-data.chunk", longName);
    Bytes foreign = named;
    putU32(foreign, 4, 0x41424344u);
    write("host_chunk", "other-plugin.chunk", foreign);

    // What the framework's VST3 client gives the host.
    write("vst3_bundle", "concert-hall.vst3state", componentStateOf(named, false));
    write("vst3_bundle", "defaults-bypassed.vst3state", componentStateOf(plain, true));
    write("vst3_bundle", "without-private-data.vst3state", named);

    // Preset documents: a factory preset, an exported one with its name, the clipboard's text, damaged ones.
    write("preset_xml", "concert-hall.xml",
          factory.getChildFile("Halls/Concert Hall.xml").loadFileAsString());
    write("preset_xml", "echo-chamber.xml",
          factory.getChildFile("Chambers and Plates/Echo Chamber.xml").loadFileAsString());
    juce::String const exported = processor->getSettingsManager().createPresetXml("My Hall")->toString();
    write("preset_xml", "exported-with-name.xml", exported);
    write("preset_xml", "cut-short.xml", exported.substring(0, exported.length() / 2));
    write("preset_xml", "other-processor.xml",
          exported.replace("60823407-dc6f-4b06-97cf5cd26b41e782", "01234567-89ab-cdef-0123456789abcdef"));
    write("preset_xml", "sibling-processor.xml",
          exported.replace("60823407-dc6f-4b06-97cf5cd26b41e782", "f7b6dc38-01f9-4cf9-90d43e47b3913e80"));
    write("preset_xml", "values-not-numbers.xml",
          exported.replace("value=\"", "value=\"nan").replace("id=\"1\"", "id=\"-1\""));

    // Presets of the stereo sibling product.
    juce::String const legacy =
        juce::File(DUVO_SOURCE_DIR).getChildFile("tests/plugin/fixtures/LegacyPreset.xml").loadFileAsString();
    write("legacy_preset", "legacy.xml", legacy);
    write("legacy_preset", "legacy-infinite-values.xml", legacy.replace("value=\"", "value=\"1e999"));
    write("legacy_preset", "legacy-cut-short.xml", legacy.substring(0, legacy.length() * 2 / 3));
    write("legacy_preset", "current.xml", exported);

    // The properties file as an instance leaves it.
    {
        std::unique_ptr<juce::PropertiesFile> file(
            duvo::PersistentSettings::createPropertiesFile("Dovidevar Immersive 2", 2));
        processor->setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 1024, true);
        duvo::PersistentSettings::PersistentList persistent;
        processor->getPersistentProperties(persistent);
        duvo::PersistentSettings::saveGroup(
            *file, duvo::PersistentSettings::getProcessorSettingsKey(processor->getName()),
            duvo::PersistentSettings::processorElementTag, *processor, persistent, false);
        file->setValue(duvo::PersistentSettings::languageKey, "de");
        file->saveIfNeeded();
        juce::String const text = file->getFile().loadFileAsString();
        write("properties_file", "latency-1024.prop", text);
        write("properties_file", "latency-not-a-number.prop", text.replace("val=\"1024\"", "val=\"fast\""));
        write("properties_file", "cut-short.prop", text.substring(0, text.length() / 2));
        processor->setProperty(VidozevozOzuduzozaProcessor::latencyPropertyId, 0, true);
    }

    // Localisation files in the framework's format.
    juce::String const german =
        "language: German\ncountries: de at ch\n\n\"Off\" = \"Aus\"\n\"On\" = \"Ein\"\n"
        "\"Reverb Time\" = \"Nachhallzeit\"\n\"Dry stereo panning mode\" = \"Stereo-Panorama (trocken)\"\n"
        "\"Processing Settings\" = \"Verarbeitung\"\n";
    write("localization_file", "german.loc", german);
    write("localization_file", "unterminated.loc", german + "\"Pre-Delay\" = \"Vorverz");
    write("localization_file", "escapes.loc", german + "\"Room\\nSize\" = \"Raum\\\"gr\\u00f6\\xdf\\te\"\n");
    return 0;
}
