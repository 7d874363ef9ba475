#pragma once

#include <cstdlib>

// The Paeth predictor of PNG's filter type 4, shared by the writer and the
// reader: of a (left), b (above) and c (above left), the one nearest
// a + b - c, in that order on a tie.
inline int paeth_predictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}
