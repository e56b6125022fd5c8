#include "knob.h"

#include <QMouseEvent>

#include <numbers>

namespace {
constexpr int kSteps = 3600;
}

CTurnbuttonctrls::CTurnbuttonctrls(QWidget* parent) : QDial(parent)
{
    setRange(0, kSteps - 1);
    setWrapping(true);
    setNotchesVisible(true);
    setNotchTarget(8.0);
    setTracking(true);
}

double CTurnbuttonctrls::angle() const
{
    return static_cast<double>(value()) / kSteps * 2.0 * std::numbers::pi;
}

void CTurnbuttonctrls::setAngle(double radians)
{
    setValue(static_cast<int>(radians / (2.0 * std::numbers::pi) * kSteps) % kSteps);
}

void CTurnbuttonctrls::mouseMoveEvent(QMouseEvent* e)
{
    QDial::mouseMoveEvent(e);
    emit turnMoved(angle());
}

void CTurnbuttonctrls::mouseReleaseEvent(QMouseEvent* e)
{
    QDial::mouseReleaseEvent(e);
    emit turnReleased(angle());
}
