#pragma once

#include "core/BaseAudioProcessor.h"
#include "core/BoolProcessorParameter.h"
#include "core/Signal.h"
#include "core/TypedProcessorParameter.h"
#include "reverb/EqualizerParameters.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace duvo::audio
{

// Base of the late-reverberation algorithms. Holds the parameters both share, under the engine's ids:
// 8 "Reverb Time", 9 "Freeze", 10 "Room Size" and the decay (18-36), output (37-55) and input (56-74)
// equaliser blocks; the parameter table has 75 entries, ids without a parameter of this class stay
// empty for the subclasses. Turns the output and input equalisers into one magnitude response and a
// linear-phase FIR, and declares what the early reflections draw from the late reverb.
//
// What the early reflections draw (getEarlyReflectionsIRs, getMinimumEarlyReflectionLength and
// createEqualizerImpulseResponse) is shaped by the values of the early-reflection settings when an owner
// has set them (setEarlyReflectionSettings: the engine, whose change flags ask for every early-reflection
// build), otherwise by this reverb's own. An engine hands its values on to this reverb after it has
// stored them (a whole setting only once it is complete), so a build that read this reverb's own copies
// could be made from values older than the change it was asked for, and nothing would build it again.
//
// Threads and allocation: construction allocates. getEqFrequencyResponse and
// createEqualizerImpulseResponse allocate and plan an FFT (planner lock): never on the audio thread; they
// take no lock and read each parameter value once, atomically, so they may run on the early-reflection
// rebuild thread while other threads set values.
class BaseLateReverb : public BaseAudioProcessor
{
public:
    BaseLateReverb();
    ~BaseLateReverb() override;

    // The processor whose values, by the engine's ids, shape what the early reflections draw from this
    // reverb; ids it lacks are read from this reverb. Not owned; null (the default): this reverb's own.
    // Set it before any other thread uses this object (the engine, at construction).
    void setEarlyReflectionSettings(BaseAudioProcessor const* settings)
    {
        earlyReflectionSettings = settings;
    }

    // Shortest interval between two applied state updates, in seconds of processed audio: the engine and
    // the spectral reverb apply stored parameter changes at this pace.
    static constexpr double updateInterval = 0.1;
    // True once more than updateInterval of audio has been processed since the last update (counted in
    // samples, so the gate is exact).
    static bool isUpdateDue(std::int64_t samplesSinceUpdate, double sampleRate)
    {
        return static_cast<double>(samplesSinceUpdate) / sampleRate > updateInterval;
    }
    // How "Room Size" (%) scales the reverb's and the early reflections' times: 1 at 0 %, 5 at 100 %.
    static float roomFactor(float roomSizePercent) { return roomSizePercent / 100.0f * 4.0f + 1.0f; }

    // Tells this reverb's workers, which may be asleep, that work may come soon (a system call for each
    // that sleeps), so that what the processing thread hands them next need not wake them. Threads that
    // may block (prepare, the message thread) only.
    virtual void rouseWorkers() {}

    // Samples from the start of the response that the early-reflection FIR must cover to take in this
    // reverb's contribution (getEarlyReflectionsIRs).
    virtual int getMinimumEarlyReflectionLength() const = 0;

    // Given one equalised noise signal per output channel (one channel per input channel each), returns
    // this reverb's contribution to the start of the response in the same shape.
    virtual std::vector<Signal32> getEarlyReflectionsIRs(std::vector<Signal32> const& irs) = 0;

    // Linear magnitude of the enabled output and input equaliser bands at each frequency (Hz), from this
    // reverb's own values: one channel, one sample per frequency; all ones when every band is off.
    Signal32 getEqFrequencyResponse(std::vector<float> const& frequencies) const;

    // A linear-phase FIR of length taps (centre at length / 2, so it delays by length / 2 samples) whose
    // magnitude is that of the equaliser bands of the early-reflection settings at the output sample rate
    // (getEqFrequencyResponse when none are set), as numChannels identical channels (one channel for
    // numChannels below 2). length should be even (every caller uses a power of two); an odd length gets
    // a last tap of 0, a length below 2 gives zeros.
    Signal32 createEqualizerImpulseResponse(int numChannels, int length) const;

    // Times a block or hop found non-finite values in this reverb's recursive state and cleared them
    // (the reverb keeps sounding from what stayed finite). Any thread.
    long long getNumOfStateRepairs() const { return stateRepairs.load(std::memory_order_relaxed); }

    TypedProcessorParameter<float, void> reverbTime; // s
    TypedProcessorParameter<float, void> roomSize;   // %
    EqualizerParameters inputEqualizer;              // "In-EQ"
    EqualizerParameters equalizer;                   // output equaliser, "EQ"
    EqualizerParameters decayEqualizer;              // reverb time against frequency, "Decay"
    BoolProcessorParameter freeze;

protected:
    // Processing thread: notes one repair.
    void noteStateRepair() { stateRepairs.fetch_add(1, std::memory_order_relaxed); }

    // The value under `id` for what the early reflections draw: the early-reflection settings' when they
    // have the id, otherwise `own` (this reverb's parameter of that id). One atomic read; any thread.
    float earlyReflectionValue(int id, ProcessorParameter const& own) const;

private:
    // One atomic read: settings' value under `id` when it has the id, otherwise own's (also for null).
    static float valueOf(BaseAudioProcessor const* settings, int id, ProcessorParameter const& own);
    // The equaliser magnitude (see getEqFrequencyResponse) from settings' values where it has the ids,
    // from this reverb's own otherwise (all of them for null).
    Signal32 eqFrequencyResponse(std::vector<float> const& frequencies,
                                 BaseAudioProcessor const* settings) const;

    std::atomic<long long> stateRepairs{0};
    BaseAudioProcessor const* earlyReflectionSettings = nullptr;
};

} // namespace duvo::audio
