#pragma once

// One second-order filter, normalised so that a0 is 1. Starts as the
// identity filter.
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};
