#pragma once
// The dialogs CMeasure runs, as modal Qt dialogs over a parent window.
#include <nx/measure/MeasureDialogs.h>

#include <QPointer>
#include <QWidget>

namespace nx::dialogs {

class QtMeasureDialogs final : public nx::measure::MeasureDialogs {
public:
    explicit QtMeasureDialogs(QWidget* parent) : parent_(parent) {}

    bool runMarkDialog(nx::measure::MarkDialogValues& values, const nx::measure::MarkDialogContext& context) override;
    bool runMeasureDialog(nx::measure::MeasureDialogValues& values,
                          const std::vector<std::u16string>& entries) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace nx::dialogs
