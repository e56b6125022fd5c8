#pragma once
// Shows in the status bar what keeps a plugged-in instrument from opening
// (no access rights, in use elsewhere), as the driver layer words it, and
// clears it once the instrument opens.
#include <QLabel>

class QStatusBar;
class QTimer;

namespace nx::shell {

class AccessNotice : public QLabel {
public:
    // Adds itself to the bar and checks once a second.
    explicit AccessNotice(QStatusBar* bar);

    // Takes the driver layer's present word on it.
    void refresh();

private:
    QTimer* timer_;
};

} // namespace nx::shell
