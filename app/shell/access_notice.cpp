/*
 * A status-bar label that asks the driver layer for its access problem text once a second. It
 * shows that text in red, selectable, with the same text as its tooltip, and hides itself when the
 * text is empty.
 */
#include "access_notice.h"

#include <nx/driver.h>

#include <QStatusBar>
#include <QTimer>

namespace nx::shell {

namespace {
constexpr int kCheckPeriodMs = 1000;
}

AccessNotice::AccessNotice(QStatusBar* bar) : QLabel(bar), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("accessNotice"));
    setStyleSheet(QStringLiteral("color: #b00000;"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(this, 1);
    connect(timer_, &QTimer::timeout, this, &AccessNotice::refresh);
    timer_->start(kCheckPeriodMs);
    refresh();
}

void AccessNotice::refresh()
{
    const QString problem = QString::fromStdString(nx::driver::accessProblem());
    // An unchanged text returns here, so the label and tooltip are set only when the problem
    // changes.
    if (problem == text())
        return;
    setText(problem);
    setToolTip(problem);
    setVisible(!problem.isEmpty());
}

} // namespace nx::shell
