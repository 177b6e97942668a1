#pragma once

namespace duvo
{

// Maps a value to the coordinate in which an axis lays it out linearly, and back. The position of v
// between the axis ends lo and hi is (forward(v) - forward(lo)) / (forward(hi) - forward(lo)).
// Pure functions: any thread, no allocation.
class BaseValueMapping
{
public:
    virtual ~BaseValueMapping();
    virtual double forward(double value) const = 0;
    virtual double inverse(double coordinate) const = 0;
    virtual bool needsMirroredNegatives() const { return false; }
};

} // namespace duvo
