#pragma once

#include "core/IirCoefficients.h"
#include "core/Signal.h"

#include <vector>

namespace duvo::audio
{

// Runs one recursive filter per channel of a multichannel signal (direct form I, the full order of
// each coefficient set in one recursion, no cascade). The past inputs and outputs are carried from
// block to block, so a stream gives the same output however it is split into blocks.
//
// Coefficients are normalised by a0 and stored in the sample type (single precision for float);
// the recursion and its past run in double precision for both types. Re-loading coefficients of the same
// shape keeps the filter state, so they may change while audio runs. Sets of different lengths are allowed;
// missing coefficients count as 0.
//
// Threads: one thread at a time. setFilter allocates when the shape (channel count or coefficient
// lengths) changes, otherwise not; process(in, out) and reset do not allocate (only the first call
// after the filter itself was copied, or into an `out` that shares its store, clones a store) and
// may run on the audio thread; process(in) allocates its result.
template <typename T> class IirFilter
{
public:
    IirFilter() = default;
    virtual ~IirFilter() = default;
    IirFilter(IirFilter const&) = default;
    IirFilter(IirFilter&&) noexcept = default;
    IirFilter& operator=(IirFilter const&) = default;
    IirFilter& operator=(IirFilter&&) noexcept = default;

    // One coefficient set per channel. A new shape restarts from silence; the same shape keeps the state.
    void setFilter(std::vector<IirCoefficients> const& sets);
    // The same set for `channels` channels.
    void setFilter(int channels, IirCoefficients const& set);

    // Filters channels 0 ... getNumOfChannels() - 1 of `in` into the same channels of `out`, which the
    // caller has sized to at least that many channels and the input's length. `out` may be `in`.
    void process(Signal<T> const& in, Signal<T>& out);
    // Filters into a new signal of getNumOfChannels() x the input's length; an input without samples
    // gives an empty signal and leaves the state as it was.
    Signal<T> process(Signal<T> const& in);

    // Clears the past inputs and outputs: the filter continues from silence with its coefficients.
    void reset();
    // Clears the past of every channel whose past holds NaN or an infinity, leaving the others playing;
    // returns how many channels it cleared. Cheap (order x channels reads); audio thread safe.
    int resetNonFiniteChannels();

    int getNumOfChannels() const { return numChannels; }
    // N: the largest coefficient-set length minus 1.
    int getOrder() const { return order; }
    std::vector<IirCoefficients> const& getCoefficients() const { return coefficients; }

private:
    bool shapeDiffers(std::vector<IirCoefficients> const& sets) const;
    void allocateState(int channels, int newOrder);
    void loadCoefficients(int channel, IirCoefficients const& set);

    std::vector<IirCoefficients> coefficients;
    int order = 0;
    int numChannels = 0;
    // The recursion runs in double precision for both sample types: a float state would feed its
    // rounding back through the poles, which near 0 Hz amplify it by orders of magnitude.
    Signal<double> inputHistory;  // numChannels x N, oldest first
    Signal<double> outputHistory; // numChannels x N, oldest first
    Signal<T> feedForward;        // numChannels x (N + 1): bN/a0 ... b1/a0, b0/a0
    Signal<T> feedBack;           // numChannels x N: aN/a0 ... a1/a0
};

extern template class IirFilter<float>;
extern template class IirFilter<double>;

} // namespace duvo::audio
