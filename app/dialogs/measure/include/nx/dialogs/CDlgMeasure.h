#pragma once
// The measurement dialog ("Measure"): From and To ("T" then the marks),
// the type, and the channel, which is shown for Transitions and Cycles only.
//
//     CDlgMeasure dlg(values, entries, parent);
//     if (dlg.exec() == QDialog::Accepted) values = dlg.values();
//
// Object names carry the dialog id ("335") and the control ids: "1114" From,
// "1116" To, "1118" Measure, "1119" the channel list (rows A0 ... A15,
// B0 ... B15); the captions follow the language.
#include <nx/measure/MeasureDialogs.h>

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;

class CDlgMeasure : public QDialog {
    Q_OBJECT
public:
    CDlgMeasure(const nx::measure::MeasureDialogValues& values, const std::vector<std::u16string>& entries,
                QWidget* parent = nullptr);

    // The selections, clamped (the given values until OK).
    nx::measure::MeasureDialogValues values() const { return values_; }

    void accept() override;

private:
    void showChannelFor(int type);

    nx::measure::MeasureDialogValues values_;
    int entries_;
    QComboBox* from_;
    QComboBox* to_;
    QComboBox* type_;
    QComboBox* channel_;
};
