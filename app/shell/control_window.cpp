/*
 * Builds the panel's widgets and captions, keyed by numeric object names, and routes every user
 * action through queue() to the registered target as one device command. settingsChanged writes
 * the document's confirmed values back into the widgets, with refreshing_ set so those writes send
 * nothing. Knob drags are measured from a snapshot taken when the knob is grabbed, and a command
 * goes out only when the computed value differs from the one queued last.
 */
#include "control_window.h"

#include "control_lists.h"
#include "control_target.h"
#include "knob.h"
#include "win_message.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <nx/acquisition/SettingsTables.h>
#include <nx/language/TranslateDialog.h>

using namespace nx::shell;

namespace {
// The object name carries the id that the language file uses to find the caption.
QLabel* label(const char* text, int id, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::number(id));
    return l;
}

// Control ids, as the language file keys the captions (see TranslateDialog.h).
template <typename W>
W* withId(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}
} // namespace

CDlgCtrl::CDlgCtrl(QWidget* parent)
    : QWidget(parent),
      rate_(new ControlList(this)),
      depth_(new ControlList(this)),
      thrA_(new ControlList(this)),
      thrB_(new ControlList(this)),
      levelA_(new QCheckBox(QStringLiteral("Level A"), this)),
      levelB_(new QCheckBox(QStringLiteral("Level B"), this)),
      trigger_(new QPushButton(QStringLiteral("Trigger Condition"), this)),
      force_(new QPushButton(QStringLiteral("Force Trigger"), this)),
      run_(new QPushButton(QStringLiteral("Stop"), this)),
      single_(new QCheckBox(QStringLiteral("Single"), this)),
      rateKnob_(new CTurnbuttonctrls(this)),
      thrKnob_(new CTurnbuttonctrls(this))
{
    // A list position is sent as the command parameter, so table order is the order of the values
    // sent.
    for (const RateEntry& e : ::rateList)
        rate_->addItem(QString::fromLatin1(e.label));
    for (const DepthEntry& e : ::depthList)
        depth_->addItem(QString::fromLatin1(e.label));
    QStringList presets;
    for (const ThresholdPreset& e : ::thresholdPresets)
        presets << QString::fromLatin1(e.label);
    // NoInsert keeps typed text out of the list, so an activated index always names a preset. Each
    // validator is owned by its box.
    for (QComboBox* box : {thrA_, thrB_}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(presets);
        box->setCurrentIndex(0);
        box->setValidator(new ThresholdValidator(presets, box));
    }
    depth_->setCurrentIndex(0);
    // These starting positions agree with ControlState's defaults, so the panel shows the same
    // values before any view registers.
    rate_->setCurrentIndex(17);
    // Both levels are checked at start; which ones the knob moves is not
    // part of the workspace, so loading one leaves them as they are.
    levelA_->setChecked(true);
    levelB_->setChecked(true);
    // The lists may be narrower than their longest entry, so the pane can be
    // made narrower than its standard width; their drop-downs still show
    // every entry whole.
    for (QComboBox* box : {rate_, depth_, thrA_, thrB_}) {
        // Each list asks for only seven characters of width, which lets the pane shrink.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(7);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    rateKnob_->setFixedSize(64, 64);
    thrKnob_->setFixedSize(64, 64);
    // Stays off until registerView gets a target that can open the trigger setup.
    trigger_->setEnabled(false);

    setObjectName(QStringLiteral("310"));
    withId(rate_, 1002);
    withId(depth_, 1004);
    withId(thrA_, 1008);
    withId(thrB_, 1009);
    withId(levelA_, 1006);
    withId(levelB_, 1007);
    withId(trigger_, 1013);
    withId(force_, 1012);
    withId(run_, 1100);
    withId(single_, 1101);
    withId(rateKnob_, 1098);
    withId(thrKnob_, 1099);

    auto* horizontal = withId(new QGroupBox(QStringLiteral("Horizontal"), this), 1000);
    auto* h = new QGridLayout(horizontal);
    h->addWidget(label("Sample Rate", 1001, horizontal), 0, 0);
    h->addWidget(rate_, 1, 0);
    h->addWidget(label("Sample Depth", 1003, horizontal), 2, 0);
    h->addWidget(depth_, 3, 0);
    h->addWidget(rateKnob_, 0, 1, 4, 1, Qt::AlignCenter);

    auto* threshold = withId(new QGroupBox(QStringLiteral("Threshold"), this), 1005);
    auto* t = new QGridLayout(threshold);
    t->addWidget(levelA_, 0, 0);
    t->addWidget(thrA_, 1, 0);
    t->addWidget(label("V", 1014, threshold), 1, 1);
    t->addWidget(levelB_, 2, 0);
    t->addWidget(thrB_, 3, 0);
    t->addWidget(label("V", 1015, threshold), 3, 1);
    t->addWidget(thrKnob_, 0, 2, 4, 1, Qt::AlignCenter);

    auto* trig = withId(new QGroupBox(QStringLiteral("Trigger"), this), 1010);
    auto* g = new QGridLayout(trig);
    g->addWidget(trigger_, 0, 0, 1, 2);
    g->addWidget(force_, 1, 0, 1, 2);
    g->addWidget(run_, 2, 0);
    g->addWidget(single_, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(horizontal);
    layout->addWidget(threshold);
    layout->addWidget(trig);
    layout->addStretch(1);

    // activated fires only on a user's choice, not on setCurrentIndex, so refreshing a list never
    // sends its value back.
    connect(rate_, &QComboBox::activated, this, [this](int i) { queue(1, static_cast<std::uint32_t>(i)); });
    connect(depth_, &QComboBox::activated, this, [this](int i) { queue(2, static_cast<std::uint32_t>(i)); });
    connect(thrA_, &QComboBox::activated, this, [this](int i) { presetChosen(thrA_, i, 3); });
    connect(thrB_, &QComboBox::activated, this, [this](int i) { presetChosen(thrB_, i, 4); });
    connect(thrA_->lineEdit(), &QLineEdit::editingFinished, this, [this] { typedThreshold(thrA_, 3); });
    connect(thrB_->lineEdit(), &QLineEdit::editingFinished, this, [this] { typedThreshold(thrB_, 4); });
    connect(force_, &QPushButton::clicked, this, [this] { queue(11); });
    // Sends 1 when the document's run state is not 1, and 0 otherwise. With no view, nothing is
    // sent.
    connect(run_, &QPushButton::clicked, this, [this] {
        if (target_)
            queue(12, target_->controlState().runState != 1 ? 1u : 0u);
    });
    // clicked, unlike toggled, fires only on a user's click, so setChecked in settingsChanged
    // sends nothing.
    connect(single_, &QCheckBox::clicked, this, [this](bool on) { queue(13, 0, 0.0, on ? 1u : 0u); });
    connect(trigger_, &QPushButton::clicked, this, [this] {
        if (target_)
            target_->openTriggerSetup();
    });
    // Both a move and the release go to the same handler, so the release position also counts
    // toward the drag.
    connect(rateKnob_, &CTurnbuttonctrls::turnStarted, this, &CDlgCtrl::rateKnobTaken);
    connect(thrKnob_, &CTurnbuttonctrls::turnStarted, this, &CDlgCtrl::thresholdKnobTaken);
    connect(rateKnob_, &CTurnbuttonctrls::turnMoved, this, &CDlgCtrl::rateKnobTurned);
    connect(rateKnob_, &CTurnbuttonctrls::turnReleased, this, &CDlgCtrl::rateKnobTurned);
    connect(thrKnob_, &CTurnbuttonctrls::turnMoved, this, &CDlgCtrl::thresholdKnobTurned);
    connect(thrKnob_, &CTurnbuttonctrls::turnReleased, this, &CDlgCtrl::thresholdKnobTurned);
}

void CDlgCtrl::registerView(ControlTarget* target)
{
    target_ = target;
    // A null target disables the trigger button and leaves the shown values as they were.
    trigger_->setEnabled(target_ && target_->canOpenTriggerSetup());
    if (!target_)
        return;
    // Refreshes every control once, so the panel at once shows the new document's rate, depth,
    // thresholds, run state and single flag.
    for (int op : {1, 2, 3, 4, 12, 13})
        settingsChanged(op);
}

void CDlgCtrl::queue(int opcode, std::uint32_t parameter, double volts, std::uint32_t flag)
{
    // While settingsChanged writes widgets, any signal they raise is dropped, so confirmed values
    // are not echoed back as new commands.
    if (target_ && !refreshing_)
        target_->queueDeviceCommand(opcode, parameter, volts, flag);
}

void CDlgCtrl::presetChosen(QComboBox* box, int index, int opcode)
{
    // Clearing the flag stops the next editingFinished, for example on losing focus, from parsing
    // the preset's label as a second command.
    box->lineEdit()->setModified(false);
    if (index < 0 || index >= kThresholdPresetCount)
        return;
    // The presets are single-precision values, widened as they are sent.
    queue(opcode, 0, presetVolts(static_cast<unsigned>(index)));
}

void CDlgCtrl::typedThreshold(QComboBox* box, int opcode)
{
    // setText during a refresh would otherwise count as an edit.
    if (refreshing_)
        return;
    // Only what the user typed counts; leaving the field untouched sends nothing.
    QLineEdit* edit = box->lineEdit();
    // editingFinished fires on Return and again on focus loss. The modified flag, set only by
    // typing and cleared here first, lets just one of them send.
    if (!edit->isModified())
        return;
    edit->setModified(false);
    // Text that does not start with a number sends 0 V.
    queue(opcode, 0, parseTypedVoltage(edit->text().toStdString()));
}

// A drag is measured from where it started: the settings at the press plus
// the whole turn so far. The engine confirms each command only a pass later,
// so adding each event's turn to the confirmed value would lose steps, and
// a slow drag of many small moves would never add up to a step at all.
void CDlgCtrl::rateKnobTaken(double angle)
{
    rateTrack_.begin(angle);
    // With no view the drag starts from position 0. rateQueued_ starts at the snapshot, so small
    // moves send nothing.
    rateDrag_.rateIndex = target_ ? target_->controlState().rateIndex : 0;
    rateQueued_ = rateDrag_.rateIndex;
}

void CDlgCtrl::thresholdKnobTaken(double angle)
{
    thrTrack_.begin(angle);
    // With no view, thrDrag_ keeps the values of the previous drag.
    if (target_)
        thrDrag_ = target_->controlState();
    queuedA_ = thrDrag_.thresholdA;
    queuedB_ = thrDrag_.thresholdB;
}

void CDlgCtrl::rateKnobTurned(double angle)
{
    // The angle is tracked even with no view, so the next turn is measured from the right place.
    rateTrack_.turn(angle);
    if (!target_)
        return;
    const int index = rateIndexAfterTurn(rateDrag_.rateIndex, rateTrack_.total());
    // From position 17, totals of 0.2 and then 0.25 both give step 3 and position 14, so only the
    // first event sends.
    if (index == rateQueued_)
        return;
    rateQueued_ = index;
    queue(1, static_cast<std::uint32_t>(index));
}

void CDlgCtrl::thresholdKnobTurned(double angle)
{
    thrTrack_.turn(angle);
    if (!target_)
        return;
    // Each checked level moves by the same total from its own snapshot value. An unchecked level
    // keeps its value.
    const double turn = thrTrack_.total();
    if (levelA_->isChecked()) {
        const double volts = thresholdAfterTurn(thrDrag_.thresholdA, turn);
        // At the 6 V limit, further turns give 6.0 again, so nothing more is sent. The assignment
        // inside the call records the value sent.
        if (volts != queuedA_)
            queue(3, 0, queuedA_ = volts);
    }
    if (levelB_->isChecked()) {
        const double volts = thresholdAfterTurn(thrDrag_.thresholdB, turn);
        if (volts != queuedB_)
            queue(4, 0, queuedB_ = volts);
    }
}

void CDlgCtrl::settingsChanged(int opcode)
{
    if (!target_)
        return;
    const ControlState s = target_->controlState();
    // Set for the whole switch, because setText and setCurrentIndex can raise signals that reach
    // queue() and typedThreshold.
    refreshing_ = true;
    switch (opcode) {
    case 1:
        rate_->setCurrentIndex(s.rateIndex);
        break;
    case 2:
        depth_->setCurrentIndex(s.depthIndex);
        break;
    case 3:
        // Shown with two decimals: 1.5 becomes "1.50". setText also clears the modified flag.
        thrA_->lineEdit()->setText(QString::asprintf("%.2f", s.thresholdA));
        break;
    case 4:
        thrB_->lineEdit()->setText(QString::asprintf("%.2f", s.thresholdB));
        break;
    case 12:
        // Any non-zero run state picks the running caption.
        run_->setText(nx::language::LanguageText(this, s.runState != 0 ? 10001 : 10000));
        break;
    case 13:
        single_->setChecked(s.singleCapture);
        break;
    // Opcodes with no control of their own, such as 11, change nothing.
    default:
        break;
    }
    refreshing_ = false;
}

void CDlgCtrl::retranslate()
{
    setWindowTitle(nx::language::LanguageText(this, 310));
    nx::language::TranslateDialog(*this);
    // Set after the captions by id, so the run button ends with the caption for the current state.
    // With no view it shows the running one.
    const bool running = target_ ? target_->controlState().runState != 0 : true;
    run_->setText(nx::language::LanguageText(this, running ? 10001 : 10000));
}

bool CDlgCtrl::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(kMsgSettingsChanged)) {
        // wParam carries the opcode. Returning true keeps the base class from handling the custom
        // type.
        settingsChanged(static_cast<int>(static_cast<WinMessageEvent*>(e)->wParam));
        return true;
    }
    return QWidget::event(e);
}
