#pragma once
// A status bar's word on a long decode (a user's script) in flight
// anywhere in the program: its decoder and how far it got, with a Cancel
// that stops it. Hidden while none runs; it looks a few times a second.
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace nx::decoders {

class LongDecodeIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LongDecodeIndicator(QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Reads the state now instead of at the next look.
    void refresh();

private:
    QLabel* label_;
    QPushButton* cancel_;
    QTimer* timer_;
};

} // namespace nx::decoders
