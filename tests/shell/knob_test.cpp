// The control window's knobs, driven with real mouse events.
#include "control_target.h"
#include "control_window.h"
#include "knob.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace nx::shell;

namespace {

struct Queued {
    int opcode;
    std::uint32_t parameter;
    double volts;
};

class Target : public ControlTarget {
public:
    void queueDeviceCommand(int opcode, std::uint32_t parameter, double volts, std::uint32_t) override
    {
        queued.push_back({opcode, parameter, volts});
    }
    ControlState controlState() const override { return state; }

    std::vector<Queued> queued;
    ControlState state;
};

// A point on the circle of radius 30 around the knob's centre, at `angle`
// radians clockwise from three o'clock.
QPoint onCircle(const QWidget& w, double angle)
{
    const QPointF c = QRectF(w.rect()).center();
    return QPoint(int(std::lround(c.x() + 30 * std::cos(angle))), int(std::lround(c.y() + 30 * std::sin(angle))));
}

// Presses at `from`, moves in `steps` equal steps through `by` radians and
// lets go there.
void drag(QWidget& knob, double from, double by, int steps = 12)
{
    QTest::mousePress(&knob, Qt::LeftButton, Qt::NoModifier, onCircle(knob, from));
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(&knob, onCircle(knob, from + by * i / steps));
    QTest::mouseRelease(&knob, Qt::LeftButton, Qt::NoModifier, onCircle(knob, from + by));
}

class KnobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctrl.registerView(&target);
        ctrl.show();
        target.queued.clear();
        target.state.rateIndex = 17;
    }
    Target target;
    CDlgCtrl ctrl;
};

} // namespace

TEST_F(KnobTest, AClickWithoutADragChangesNothing)
{
    for (double at : {0.0, 1.0, 2.5, -2.0}) {
        const double before = ctrl.rateKnob()->angle();
        QTest::mouseClick(ctrl.rateKnob(), Qt::LeftButton, Qt::NoModifier, onCircle(*ctrl.rateKnob(), at));
        QTest::mouseClick(ctrl.thresholdKnob(), Qt::LeftButton, Qt::NoModifier, onCircle(*ctrl.thresholdKnob(), at));
        EXPECT_EQ(ctrl.rateKnob()->angle(), before) << at;
    }
    EXPECT_TRUE(target.queued.empty());
}

TEST_F(KnobTest, AQuarterTurnClockwiseMovesSevenPositionsFaster)
{
    // Half a turn is 15 positions; a quarter turn is trunc(7.5) = 7, however
    // finely the drag is cut into mouse moves.
    for (int steps : {1, 12, 90}) {
        target.queued.clear();
        drag(*ctrl.rateKnob(), 0.3, std::numbers::pi / 2, steps);
        ASSERT_FALSE(target.queued.empty()) << steps;
        EXPECT_EQ(target.queued.back().opcode, 1);
        EXPECT_EQ(target.queued.back().parameter, 10u) << steps;
        for (const Queued& q : target.queued)
            EXPECT_TRUE(q.parameter >= 10 && q.parameter < 17) << q.parameter;
    }
    // Anticlockwise goes toward slower rates and stops at the end of the list.
    target.queued.clear();
    target.state.rateIndex = 36;
    drag(*ctrl.rateKnob(), 0.0, -std::numbers::pi / 2);
    EXPECT_EQ(target.queued.back().parameter, 38u);
}

TEST_F(KnobTest, ADragAcrossTheZeroPointTurnsTheWayTheMouseWent)
{
    ctrl.rateKnob()->setAngle(6.1); // just before the zero point
    drag(*ctrl.rateKnob(), -0.4, std::numbers::pi / 2);
    ASSERT_FALSE(target.queued.empty());
    EXPECT_EQ(target.queued.back().parameter, 10u);
    EXPECT_LT(ctrl.rateKnob()->angle(), 1.6); // the knob passed zero
}

TEST_F(KnobTest, ThresholdKnobMovesOnlyTheCheckedLevels)
{
    ctrl.levelA()->setChecked(false);
    target.state.thresholdA = 1.0;
    target.state.thresholdB = 1.5;
    drag(*ctrl.thresholdKnob(), 0.0, -std::numbers::pi / 2);
    ASSERT_FALSE(target.queued.empty());
    for (const Queued& q : target.queued)
        EXPECT_EQ(q.opcode, 4);
    // A quarter turn back: 0.025 V less, within the knob's resolution.
    EXPECT_NEAR(target.queued.back().volts, 1.5 - 0.025, 0.0015);
}
