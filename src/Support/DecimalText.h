#pragma once

#include <QString>

// A double as the shortest text that reads back as the same number, in plain decimal notation,
// whole values keeping ".0" ("763225200.0", "150.5"; never "7.2e+08").
QString shortestDecimalText(double value);
