#pragma once

#include <QString>

namespace DecimalText {

// A double as its shortest round-trip text in plain decimal notation, whole values keeping ".0"
// ("763225200.0", never "7.6e+08"); used where a number becomes part of an identifier.
QString shortest(double value);

} // namespace DecimalText
