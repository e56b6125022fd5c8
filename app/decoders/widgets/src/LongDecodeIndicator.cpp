/*
 * Polls the shared long-decode state every 250 ms and shows the running decoder's name and
 * whole-percent progress only while one runs. Cancel asks every long decode to stop and stays
 * disabled until a poll finds none running, which enables it again for the next one.
 */
#include "nx/decoders/LongDecodeIndicator.h"

#include <nx/protocols/decode_watch.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace nx::decoders {

LongDecodeIndicator::LongDecodeIndicator(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      timer_(new QTimer(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label_);
    row->addWidget(cancel_);
    label_->setObjectName(QStringLiteral("longDecodeText"));
    cancel_->setObjectName(QStringLiteral("longDecodeCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] {
        nx::protocols::stopLongDecodes();
        cancel_->setEnabled(false); // until the decoder stops
    });
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &LongDecodeIndicator::refresh);
    timer_->start();
    // Starts hidden; the first poll comes 250 ms after construction.
    setVisible(false);
}

void LongDecodeIndicator::refresh()
{
    const nx::protocols::LongDecodeState state = nx::protocols::longDecodeState();
    if (state.running == 0) {
        setVisible(false);
        cancel_->setEnabled(true);
        return;
    }
    label_->setText(
        QStringLiteral("Decoding %1... %2 %").arg(QString::fromStdString(state.name)).arg(state.permille / 10));
    setVisible(true);
}

} // namespace nx::decoders
