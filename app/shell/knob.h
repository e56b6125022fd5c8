#pragma once
// A rotary knob that reports its angle in radians while it is dragged and
// when it is let go.
#include <QDial>

class CTurnbuttonctrls : public QDial {
    Q_OBJECT
public:
    explicit CTurnbuttonctrls(QWidget* parent = nullptr);

    // The knob's angle, 0 .. 2π.
    double angle() const;
    void setAngle(double radians);

signals:
    void turnMoved(double angle);
    void turnReleased(double angle);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
