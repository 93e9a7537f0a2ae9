#pragma once

#include <QString>

// Numbers written as text the way the original platform prints a double.
namespace DecimalText {

// The shortest text that reads back as the same double, in plain decimal notation; whole values
// keep ".0" ("763225200.0", "0.25", never "7.2e+08").
QString shortestPlain(double value);

} // namespace DecimalText
