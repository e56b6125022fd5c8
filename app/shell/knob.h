#pragma once
// A rotary knob that reports its angle in radians while it is dragged and
// when it is let go. A press only takes hold of the knob: the knob turns by
// the angle the mouse travels around its centre from there, never jumping to
// the pressed point.
#include <QDial>

class CTurnbuttonctrls : public QDial {
    Q_OBJECT
public:
    explicit CTurnbuttonctrls(QWidget* parent = nullptr);

    // The knob's angle, 0 .. 2π, growing clockwise.
    double angle() const;
    void setAngle(double radians);

signals:
    void turnStarted(double angle);
    void turnMoved(double angle);
    void turnReleased(double angle);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    double mouseAngle(QPointF pos) const;

    bool held_ = false;
    bool turned_ = false;
    double lastMouse_ = 0.0;
    double position_ = 0.0; // exact knob angle while held, in steps
};
