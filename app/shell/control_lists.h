#pragma once
// The control window's drop-down lists: their drop-down shows every entry
// whole, however narrow the pane makes the list itself; and the threshold
// boxes, which take a typed voltage besides their presets.
#include <QComboBox>
#include <QStringList>
#include <QValidator>

namespace nx::shell {

class ControlList : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Opens the drop-down at least as wide as the widest entry.
    void showPopup() override;
    // Width of that drop-down: the widest entry, the frame and, when not all
    // entries fit, the scroll bar.
    int dropDownWidth() const;
};

// What a threshold box lets through as it is typed: a voltage on its way
// (digits, one point, a sign, an exponent), or one of the preset labels the
// list itself puts there. Letters and other characters are refused, so a box
// never holds text that is read as 0 V by accident; a label is replaced
// whole (selected and typed over, or another entry chosen).
class ThresholdValidator : public QValidator {
public:
    ThresholdValidator(QStringList presets, QObject* parent);

    State validate(QString& text, int& pos) const override;

private:
    QStringList presets_;
    QRegularExpressionValidator* number_;
};

} // namespace nx::shell
