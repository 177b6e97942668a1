#pragma once

#include "core/AudioFormat.h"
#include "core/MapScale.h"
#include "core/Signal.h"
#include "reverb/EqualizerParameters.h"

#include <array>
#include <utility>
#include <vector>

namespace duvo::audio
{

// The designs of the spectral reverb that do not run per frame: the per-band feedback magnitudes of the
// decay equaliser, the Swirl kernels, the envelope correction after a new decay setting, and the
// decaying-noise onset responses that the early reflections take from it. Holds the speaker geometry of
// the accepted formats, which the frame processing reads too.
//
// Every design allocates its result: set-up and update threads (or a hop the worker runs), never the
// processing thread. The geometry changes only in setFormat, while nothing else reads it.
class SpectralResponseDesign
{
public:
    // What the onset responses are made for (parameter values in their units, gains per output channel).
    struct OnsetSettings
    {
        double sampleRate = 0.0;
        int hopSize = 0;
        int frameSize = 0;
        int minimumLength = 0; // where the responses end (hop + frame)
        float bloomPercent = 100.0f;
        float roomSizePercent = 40.0f;
        float reverbTimeSeconds = 2.0f;
        std::vector<float> channelGains;
    };

    // Takes the speaker geometry of both formats (their descriptions up to date).
    void setFormat(AudioFormat const& input, AudioFormat const& output);

    std::vector<char> const& getInputIsLfe() const { return inputIsLfe; }
    std::vector<char> const& getOutputIsLfe() const { return outputIsLfe; }
    // Left/right position of every output speaker (-1 left to +1 right).
    std::vector<float> const& getOutputX() const { return outputX; }

    // The maps between the bins (0 Hz to Nyquist) and the log grid of `cells` points, evenly spaced in
    // log10(1 + f).
    static void createLogMaps(double sampleRate, int bins, int cells, duvo::MapScale& linearToLog,
                              duvo::MapScale& logToLinear);
    // The output window of a frame (channels x frameSize): a Hann window of two hops (sums to a constant at
    // hop spacing) divided by the noise window of the transform over the same span, scaled by 1 / frame;
    // zero over the second half of the frame.
    static Signal32 synthesisWindow(int frameSize, int fftSize, int channels);
    // Per-hop decay of each frequency relative to the broadband one (1 where the decay equaliser is flat),
    // for a reverb time in seconds and a hop of hopSeconds.
    static Signal32 feedbackMagnitudes(std::vector<float> const& frequencies, float reverbTimeSeconds,
                                       EqualizerParameters const& decay, float hopSeconds);
    // The Swirl kernels (smoothing on the log grid, sharpening of the output magnitudes) for a Swirl in %.
    static std::pair<Signal32, Signal32> swirlKernels(float swirlPercent);
    // After new feedback magnitudes: scales env down where the new ones (with the falling-envelope gain
    // newGain per hop) lift a band less above its input than the previous ones did with oldGain.
    static void limitEnvelopeLift(Signal32& env, Signal32 const& previous, Signal32 const& current,
                                  float oldGain, float newGain);
    // For output o and input i, row i of result o is noise[o] row i shaped to the late path's onset.
    std::vector<Signal32> onsetResponses(std::vector<Signal32> const& noise, OnsetSettings const& s) const;

private:
    std::vector<char> inputIsLfe;
    std::vector<char> outputIsLfe;
    std::vector<float> outputX;
    std::vector<std::array<float, 3>> inputPositions;
    std::vector<std::array<float, 3>> outputPositions;
};

} // namespace duvo::audio
