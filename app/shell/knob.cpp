/*
 * Turns a QDial into a knob of 3600 wrapping steps that follows relative mouse drags. A press
 * records the mouse angle around the centre. Each move adds the wrapped change in that angle to a
 * fractional step position, and the dial value follows its whole part. Signals give the angle in
 * radians on press, on each changed step, and on release if any step changed. Wheel and keys are
 * ignored.
 */
#include "knob.h"

#include <QMouseEvent>

#include <cmath>
#include <numbers>

namespace {
// One step is a tenth of a degree.
constexpr int kSteps = 3600;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

CTurnbuttonctrls::CTurnbuttonctrls(QWidget* parent) : QDial(parent)
{
    setRange(0, kSteps - 1);
    setWrapping(true);
    setNotchesVisible(true);
    setNotchTarget(8.0);
    setTracking(true);
    // The knob acts only through a drag; keys and the wheel would turn the
    // drawing without telling anybody.
    setFocusPolicy(Qt::NoFocus);
}

double CTurnbuttonctrls::angle() const
{
    return static_cast<double>(value()) / kSteps * kTwoPi;
}

void CTurnbuttonctrls::setAngle(double radians)
{
    if (!std::isfinite(radians))
        return;
    // Any angle folds into one turn: −π/2 gives turns −0.25, then 0.75, which is value 2700.
    double turns = std::fmod(radians / kTwoPi, 1.0);
    if (turns < 0)
        turns += 1.0;
    setValue(static_cast<int>(turns * kSteps) % kSteps);
}

double CTurnbuttonctrls::mouseAngle(QPointF pos) const
{
    const QPointF c = QRectF(rect()).center();
    // Screen y grows downward, so this angle grows clockwise, like the knob's.
    return std::atan2(pos.y() - c.y(), pos.x() - c.x());
}

void CTurnbuttonctrls::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    held_ = true;
    turned_ = false;
    lastMouse_ = mouseAngle(e->position());
    position_ = value();
    setSliderDown(true);
    emit turnStarted(angle());
    e->accept();
}

void CTurnbuttonctrls::mouseMoveEvent(QMouseEvent* e)
{
    if (!held_) {
        e->ignore();
        return;
    }
    const double now = mouseAngle(e->position());
    double delta = now - lastMouse_;
    // A move across atan2's ±π seam would read as nearly a full turn, so the change is wrapped to
    // the short way: from 3.1 to −3.1 gives +0.083, not −6.2.
    if (delta > std::numbers::pi)
        delta -= kTwoPi;
    else if (delta <= -std::numbers::pi)
        delta += kTwoPi;
    lastMouse_ = now;
    // The delta is at most half a turn (1800 steps), so adding kSteps keeps the sum positive for
    // fmod. position_ stays fractional, so slow drags of less than a step still add up.
    position_ = std::fmod(position_ + delta / kTwoPi * kSteps + kSteps, kSteps);
    const int next = static_cast<int>(position_) % kSteps;
    e->accept();
    if (next == value())
        return;
    setValue(next);
    turned_ = true;
    emit turnMoved(angle());
}

void CTurnbuttonctrls::mouseReleaseEvent(QMouseEvent* e)
{
    if (!held_ || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    held_ = false;
    setSliderDown(false);
    e->accept();
    // A press and release with no step change emits no turnReleased.
    if (turned_)
        emit turnReleased(angle());
}

void CTurnbuttonctrls::wheelEvent(QWheelEvent* e) { e->ignore(); }

void CTurnbuttonctrls::keyPressEvent(QKeyEvent* e) { e->ignore(); }
