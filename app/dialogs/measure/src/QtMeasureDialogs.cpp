/*
 * Runs the mark and measure dialogs modally over parent_. Each one copies the dialog's values back
 * into the caller's struct only when the user accepts, and returns whether it did.
 */
#include "nx/dialogs/QtMeasureDialogs.h"

#include "nx/dialogs/CDlgMark.h"
#include "nx/dialogs/CDlgMeasure.h"

namespace nx::dialogs {

bool QtMeasureDialogs::runMarkDialog(nx::measure::MarkDialogValues& values,
                                     const nx::measure::MarkDialogContext& context)
{
    CDlgMark dlg(values, context, parent_);
    // Any other ending, such as cancel or close, leaves the caller's values untouched.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    values = dlg.values();
    return true;
}

bool QtMeasureDialogs::runMeasureDialog(nx::measure::MeasureDialogValues& values,
                                        const std::vector<std::u16string>& entries)
{
    CDlgMeasure dlg(values, entries, parent_);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    values = dlg.values();
    return true;
}

} // namespace nx::dialogs
