#pragma once
// The shortest decimal text of a float or double that reads back to the same value,
// as every JSON the program writes carries numbers.

#include <optional>
#include <string>

namespace base {

// "300.0", "0.1", "1e-07"; whole values keep a ".0" part. NaN and infinities have
// no JSON number: the answer is empty and the caller writes null.
std::optional<std::string> shortest_text(float v);
std::optional<std::string> shortest_text(double v);

}  // namespace base
