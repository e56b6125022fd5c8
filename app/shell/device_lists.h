#pragma once
// The labels of the rate, depth and threshold lists, as the control window
// shows them, and the preset voltages.
#include <QStringList>

#include <vector>

namespace nx::shell {
QStringList rateLabels();
QStringList depthLabels();
QStringList thresholdPresetLabels();
const std::vector<float>& thresholdPresetVolts();
} // namespace nx::shell
