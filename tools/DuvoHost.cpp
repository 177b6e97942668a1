// duvo-host: loads the Dovidevar Immersive 2 VST3 bundle the way a host does and renders audio through it.
//
//   duvo-host [--input in.wav] [--output out.wav] [--layout stereo|5.1|7.1.4|...] [--rate 48000]
//             [--block 512] [--preset NAME] [--param "NAME=VALUE"]... [--latency 0|512|1024|2048]
//             [--tail SECONDS] [--plugin PATH.vst3] [--list]
//
// Without --input it renders the built-in demonstration (a few plucked notes and hits).

#include "tools/BuiltBundle.h"
#include "tools/DemoSignal.h"
#include "tools/EditorScreenshot.h"
#include "tools/PluginHost.h"
#include "tools/ProcessorSettingsOverride.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using duvo::host::DemoSignal;
using duvo::host::EditorScreenshot;
using duvo::host::PluginHost;
using duvo::host::ProcessorSettingsOverride;

constexpr char const* bundleName = "Dovidevar Immersive 2.vst3";

struct Options
{
    juce::String pluginPath;
    juce::String inputPath;
    juce::String outputPath = "dovidevar-demo.wav";
    juce::String layout = "stereo";
    std::optional<double> sampleRate;
    int blockSize = 512;
    juce::String preset;
    std::vector<std::pair<juce::String, juce::String>> parameters;
    std::optional<int> latency;
    double tailSeconds = 4.0;
    bool list = false;
    // With --screenshot: where the picture of the editor goes, and the display scale it is drawn at.
    juce::String screenshotPath;
    double scale = 1.0;
    bool outputGiven = false;
};

void printUsage()
{
    std::cout
        << "Usage: duvo-host [options]\n"
           "Renders audio through the Dovidevar Immersive 2 VST3 plug-in.\n\n"
           "  --input FILE.wav      audio to process (default: a built-in demonstration)\n"
           "  --output FILE.wav     where the result goes (default: dovidevar-demo.wav)\n"
           "  --layout NAME         stereo, mono, 5.1, 7.1.4, 9.1.6 or ambisonic (first order); the plug-in\n"
           "                        takes up to 14 channels and no ambisonics (default: stereo)\n"
           "  --rate HZ             sample rate (default: the input file's, or 48000)\n"
           "  --block N             host block size in samples (default: 512)\n"
           "  --preset NAME         a factory preset, e.g. \"Concert Hall\"\n"
           "  --param NAME=VALUE    a parameter by name and display value, e.g. \"Reverb Time=3.5\"\n"
           "                        (repeatable)\n"
           "  --latency N           processing latency 0, 512, 1024 or 2048 samples (default: 0)\n"
           "  --tail SECONDS        silence appended for the reverb tail (default: 4)\n"
           "  --plugin PATH.vst3    the bundle (default: the installed one in ~/.vst3, /usr/local/lib/vst3,\n"
           "                        /usr/lib/vst3, else the one in the build tree)\n"
           "  --list                list the presets and parameters, then stop\n"
           "  --screenshot FILE.png open the plug-in's editor in a window (on the X display), save a picture\n"
           "                        of it and close it; renders audio only when --output is given too\n"
           "  --scale S             display scale for --screenshot: 1, 1.5 or 2 (default: 1)\n";
}

// Parses the command line; prints the problem and returns nothing when it cannot.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    auto fail = [](juce::String const& message) -> std::optional<Options>
    {
        std::cerr << "duvo-host: " << message << "\n(see duvo-host --help)\n";
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i)
    {
        juce::String const arg(argv[i]);
        if (arg == "--help" || arg == "-h")
        {
            printUsage();
            std::exit(0);
        }
        if (arg == "--list")
        {
            options.list = true;
            continue;
        }
        if (i + 1 >= argc)
            return fail("missing value after " + arg);
        juce::String const value(argv[++i]);
        if (arg == "--plugin")
            options.pluginPath = value;
        else if (arg == "--input")
            options.inputPath = value;
        else if (arg == "--output")
        {
            options.outputPath = value;
            options.outputGiven = true;
        }
        else if (arg == "--screenshot")
            options.screenshotPath = value;
        else if (arg == "--layout")
            options.layout = value;
        else if (arg == "--preset")
            options.preset = value;
        else if (arg == "--rate" || arg == "--block" || arg == "--latency" || arg == "--tail" || arg == "--scale")
        {
            if (!value.containsOnly("0123456789.") || value.isEmpty())
                return fail("not a number: " + arg + " " + value);
            if (arg == "--rate")
                options.sampleRate = value.getDoubleValue();
            else if (arg == "--block")
                options.blockSize = value.getIntValue();
            else if (arg == "--latency")
                options.latency = value.getIntValue();
            else if (arg == "--scale")
                options.scale = value.getDoubleValue();
            else
                options.tailSeconds = value.getDoubleValue();
        }
        else if (arg == "--param")
        {
            if (!value.contains("="))
                return fail("--param wants NAME=VALUE, not " + value);
            options.parameters.emplace_back(value.upToFirstOccurrenceOf("=", false, false).trim(),
                                            value.fromFirstOccurrenceOf("=", false, false).trim());
        }
        else
            return fail("unknown option " + arg);
    }
    if (options.blockSize < 1 || options.blockSize > 65536)
        return fail("the block size must be 1 to 65536 samples");
    if (options.sampleRate && (*options.sampleRate < 8000.0 || *options.sampleRate > 384000.0))
        return fail("the sample rate must be 8000 to 384000 Hz");
    if (options.latency && *options.latency != 0 && *options.latency != 512 && *options.latency != 1024 &&
        *options.latency != 2048)
        return fail("the processing latency must be 0, 512, 1024 or 2048 samples");
    if (options.scale < 0.5 || options.scale > 4.0)
        return fail("the display scale must be 0.5 to 4");
    if (options.tailSeconds > 600.0)
        return fail("the tail is limited to 600 seconds");
    return options;
}

std::optional<juce::AudioChannelSet> layoutFromName(juce::String const& name)
{
    if (name == "stereo")
        return juce::AudioChannelSet::stereo();
    if (name == "mono")
        return juce::AudioChannelSet::mono();
    if (name == "5.1")
        return juce::AudioChannelSet::create5point1();
    if (name == "7.1.4")
        return juce::AudioChannelSet::create7point1point4();
    if (name == "9.1.6")
        return juce::AudioChannelSet::create9point1point6();
    if (name == "ambisonic")
        return juce::AudioChannelSet::ambisonic(1);
    return std::nullopt;
}

juce::File resolveBundle(Options const& options)
{
    if (options.pluginPath.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(options.pluginPath);
    if (auto installed = PluginHost::findInstalledBundle(bundleName); installed.exists())
        return installed;
    return juce::File(DUVO_BUILT_BUNDLE);
}

// The input file's channels onto the bus: channel c to channel c; a mono file feeds left and right.
juce::AudioBuffer<float> fitToBus(juce::AudioBuffer<float> const& source, int busChannels)
{
    juce::AudioBuffer<float> fitted(busChannels, source.getNumSamples());
    fitted.clear();
    for (int c = 0; c < busChannels; ++c)
    {
        int const from = source.getNumChannels() == 1 ? (c < 2 ? 0 : -1) : c;
        if (from >= 0 && from < source.getNumChannels())
            fitted.copyFrom(c, 0, source, from, 0, source.getNumSamples());
    }
    return fitted;
}

int run(Options const& options)
{
    auto const layout = layoutFromName(options.layout);
    if (!layout)
    {
        std::cerr << "duvo-host: unknown layout \"" << options.layout
                  << "\" (stereo, mono, 5.1, 7.1.4, 9.1.6 or ambisonic)\n";
        return 1;
    }

    // The input, when there is one, decides the rate unless --rate says otherwise.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> source;
    double rate = options.sampleRate.value_or(48000.0);
    if (options.inputPath.isNotEmpty())
    {
        juce::File const inputFile = juce::File::getCurrentWorkingDirectory().getChildFile(options.inputPath);
        if (!inputFile.existsAsFile())
        {
            std::cerr << "duvo-host: input file not found: " << inputFile.getFullPathName() << "\n";
            return 1;
        }
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(inputFile));
        if (reader == nullptr)
        {
            std::cerr << "duvo-host: cannot read " << inputFile.getFullPathName() << " as audio\n";
            return 1;
        }
        if (options.sampleRate && *options.sampleRate != reader->sampleRate)
        {
            std::cerr << "duvo-host: the input is at " << reader->sampleRate << " Hz, --rate asks for "
                      << *options.sampleRate << " Hz (no resampling here)\n";
            return 1;
        }
        rate = reader->sampleRate;
        if (reader->lengthInSamples > static_cast<juce::int64>(rate * 3600.0))
        {
            std::cerr << "duvo-host: the input is longer than an hour\n";
            return 1;
        }
        source.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        reader->read(&source, 0, source.getNumSamples(), 0, true, true);
    }

    juce::File const bundle = resolveBundle(options);
    std::unique_ptr<ProcessorSettingsOverride> settings;
    if (options.latency)
        settings = std::make_unique<ProcessorSettingsOverride>(*options.latency, 0);

    PluginHost host;
    juce::String error;
    if (!host.load(bundle, rate, options.blockSize, error) || !host.setLayout(*layout, error))
    {
        std::cerr << "duvo-host: " << error << "\n";
        return 1;
    }
    auto* plugin = host.getInstance();
    std::cerr << "Loaded " << host.getDescription().name << " " << host.getDescription().version << " from "
              << bundle.getFullPathName() << "\n";

    if (options.list)
    {
        std::cout << "Presets (" << plugin->getNumPrograms() << "):\n";
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            std::cout << "  " << plugin->getProgramName(i) << "\n";
        std::cout << "Parameters (" << plugin->getParameters().size() << "):\n";
        for (auto* p : plugin->getParameters())
            std::cout << "  " << p->getName(1024) << " = " << p->getCurrentValueAsText() << "\n";
        return 0;
    }

    // A render, like a workstation's export: the plug-in hears that it runs offline, so every change is
    // in force where it would be at playback, however busy the machine is.
    host.setOffline(true);
    host.prepare();
    if (options.preset.isNotEmpty() && !host.selectProgram(options.preset, error))
    {
        std::cerr << "duvo-host: " << error << " (duvo-host --list shows the presets)\n";
        return 1;
    }
    for (auto const& [name, value] : options.parameters)
    {
        if (!host.setParameter(name, value, error))
        {
            std::cerr << "duvo-host: " << error << " (duvo-host --list shows the parameters)\n";
            return 1;
        }
        auto* parameter = host.findParameter(name);
        std::cerr << "  " << parameter->getName(1024) << " = " << parameter->getCurrentValueAsText() << "\n";
    }

    if (options.screenshotPath.isNotEmpty())
    {
        host.settle();
        juce::Image const picture =
            EditorScreenshot::capture(*plugin, static_cast<float>(options.scale), 1500, error);
        juce::File const pictureFile =
            juce::File::getCurrentWorkingDirectory().getChildFile(options.screenshotPath);
        if (!picture.isValid() || !EditorScreenshot::writePng(picture, pictureFile, error))
        {
            std::cerr << "duvo-host: " << error << "\n";
            return 1;
        }
        std::cout << "Wrote " << pictureFile.getFullPathName() << " (" << picture.getWidth() << " x "
                  << picture.getHeight() << " pixels)\n";
        if (!options.outputGiven)
            return 0;
    }

    int const busChannels = plugin->getTotalNumInputChannels();
    juce::AudioBuffer<float> const input = options.inputPath.isNotEmpty()
                                               ? fitToBus(source, busChannels)
                                               : DemoSignal::create(busChannels, rate);
    int const tail = static_cast<int>(options.tailSeconds * rate);

    // Progress for renders that take a while: one line per tenth.
    bool const longRender = input.getNumSamples() + tail > static_cast<int>(rate * 20.0);
    int lastTenth = 0;
    auto progress = [&](double fraction)
    {
        int const tenth = static_cast<int>(fraction * 10.0);
        if (longRender && tenth > lastTenth)
        {
            lastTenth = tenth;
            std::cerr << "Rendering " << tenth * 10 << "%\n";
        }
    };
    std::cerr << "Rendering " << juce::String(input.getNumSamples() / rate, 1) << " s + "
              << juce::String(options.tailSeconds, 1) << " s tail, " << layout->getDescription() << ", "
              << rate << " Hz, blocks of " << options.blockSize << ", latency " << plugin->getLatencySamples()
              << " samples\n";
    juce::AudioBuffer<float> const output = host.render(input, tail, true, progress);
    if (host.getNumOfNonFiniteInputBlocks() > 0)
        std::cerr << host.getNumOfNonFiniteInputBlocks()
                  << " input blocks held NaN or infinite samples (the plug-in takes them as silence)\n";
    if (host.getNumOfNonFiniteOutputBlocks() > 0)
        std::cerr << "duvo-host: " << host.getNumOfNonFiniteOutputBlocks()
                  << " output blocks held NaN or infinite samples\n";
    host.unload();
    settings.reset();

    juce::File const outputFile = juce::File::getCurrentWorkingDirectory().getChildFile(options.outputPath);
    outputFile.getParentDirectory().createDirectory();
    outputFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(outputFile.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? wav.createWriterFor(stream.get(), rate,
                                                static_cast<unsigned int>(output.getNumChannels()), 32, {}, 0)
                          : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "duvo-host: cannot write " << outputFile.getFullPathName() << "\n";
        return 1;
    }
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer(output, 0, output.getNumSamples());
    writer.reset();

    float peak = 0.0f;
    for (int c = 0; c < output.getNumChannels(); ++c)
        peak = std::max(peak, output.getMagnitude(c, 0, output.getNumSamples()));
    std::cout << "Wrote " << outputFile.getFullPathName() << " (" << output.getNumChannels() << " channels, "
              << juce::String(output.getNumSamples() / rate, 2) << " s, 32-bit float, peak "
              << juce::String(juce::Decibels::gainToDecibels(peak, -120.0f), 1) << " dBFS)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto const options = parseOptions(argc, argv);
    if (!options)
        return 2;
    PluginHost::ignoreBrokenPipes();
    // The display must have the window-manager atoms before the framework first opens it.
    if (options->screenshotPath.isNotEmpty())
        EditorScreenshot::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return run(*options);
}
