#pragma once
// The instrument's front panel: rate, depth, thresholds and trigger buttons.
#include "control_logic.h"
#include "control_target.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class CTurnbuttonctrls;

namespace nx::shell {
class ControlTarget;
}

class CDlgCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CDlgCtrl(QWidget* parent = nullptr);

    // The view whose document the controls act on; nullptr for none.
    void registerView(nx::shell::ControlTarget* target);
    nx::shell::ControlTarget* target() const { return target_; }

    // Captions in the current language (title, controls by id, Start/Stop).
    void retranslate();

    // Settings-changed message: refresh the control for that opcode.
    void settingsChanged(int opcode);

    // Knob events (angle in radians), as the knobs report them: taken hold
    // of, then turned on every move and at the release.
    void rateKnobTaken(double angle);
    void thresholdKnobTaken(double angle);
    void rateKnobTurned(double angle);
    void thresholdKnobTurned(double angle);

    QComboBox* rateList() const { return rate_; }
    QComboBox* depthList() const { return depth_; }
    QComboBox* thresholdA() const { return thrA_; }
    QComboBox* thresholdB() const { return thrB_; }
    QCheckBox* levelA() const { return levelA_; }
    QCheckBox* levelB() const { return levelB_; }
    QPushButton* triggerButton() const { return trigger_; }
    QPushButton* forceButton() const { return force_; }
    QPushButton* runButton() const { return run_; }
    QCheckBox* singleBox() const { return single_; }
    CTurnbuttonctrls* rateKnob() const { return rateKnob_; }
    CTurnbuttonctrls* thresholdKnob() const { return thrKnob_; }

protected:
    bool event(QEvent* e) override;

private:
    void queue(int opcode, std::uint32_t parameter = 0, double volts = 0.0, std::uint32_t flag = 0);
    void typedThreshold(QComboBox* box, int opcode);
    void presetChosen(QComboBox* box, int index, int opcode);

    nx::shell::ControlTarget* target_ = nullptr;
    QComboBox* rate_;
    QComboBox* depth_;
    QComboBox* thrA_;
    QComboBox* thrB_;
    QCheckBox* levelA_;
    QCheckBox* levelB_;
    QPushButton* trigger_;
    QPushButton* force_;
    QPushButton* run_;
    QCheckBox* single_;
    CTurnbuttonctrls* rateKnob_;
    CTurnbuttonctrls* thrKnob_;
    nx::shell::KnobTracker rateTrack_;
    nx::shell::KnobTracker thrTrack_;
    nx::shell::ControlState rateDrag_; // settings when the knob was taken hold of
    nx::shell::ControlState thrDrag_;
    int rateQueued_ = 0;
    double queuedA_ = 0.0;
    double queuedB_ = 0.0;
    bool refreshing_ = false;
};
