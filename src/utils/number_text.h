// Numbers written as JavaScript writes them (Number.prototype.toString), for
// messages that name a value that came from JavaScript.
#pragma once

#include <string>

namespace kavri {

// "3", "3.5", "-0.001", "1e+300", "1.5e-7", "NaN", "Infinity": the shortest
// digits that read back as the same double, in JavaScript's layout (plain
// from 1e-6 up to below 1e21, in exponent form outside).
std::string javascript_number_text(double number);

}  // namespace kavri
