#pragma once
// The mark dialog ("Mark"): name, colour, and the position, either the
// sample at the centre of the window or a typed sample number.
//
//     CDlgMark dlg(values, context, parent);
//     if (dlg.exec() == QDialog::Accepted) values = dlg.values();
//
// OK keeps the dialog open with "The name is integrant!" while the name is
// blank. The dialog ("334") and its controls carry their ids as object names
// ("1109" the name box, "1111" the colour button, "1093"/"1094" the radios,
// "1210" the number box), and the captions follow the language.
#include <nx/measure/MeasureDialogs.h>

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace nx::dialogs {
class ColorButton;
}

class CDlgMark : public QDialog {
    Q_OBJECT
public:
    CDlgMark(const nx::measure::MarkDialogValues& values, nx::measure::MarkDialogContext context,
             QWidget* parent = nullptr);

    // What OK accepted (the given values until then).
    const nx::measure::MarkDialogValues& values() const { return values_; }

    void accept() override;

private:
    nx::measure::MarkDialogValues values_;
    nx::measure::MarkDialogContext context_;
    QLineEdit* name_;
    nx::dialogs::ColorButton* color_;
    QRadioButton* centre_;
    QRadioButton* samples_;
    QLineEdit* number_;
};
