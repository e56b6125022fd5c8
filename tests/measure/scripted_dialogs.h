#pragma once
// Dialogs for CMeasure tests: each call records what the dialog opened with
// and answers with a scripted edit (or Cancel).
#include "nx/measure/MeasureDialogs.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ScriptedDialogs : nx::measure::MeasureDialogs {
    // Mark dialog: the controls as the user leaves them; nullopt cancels.
    std::function<std::optional<nx::measure::MarkDialogControls>(const nx::measure::MarkDialogValues&)> mark;
    std::function<std::optional<nx::measure::MeasureDialogValues>(const nx::measure::MeasureDialogValues&)> measure;

    std::vector<nx::measure::MarkDialogValues> markOpened;
    std::vector<nx::measure::MeasureDialogValues> measureOpened;
    std::vector<std::vector<std::u16string>> entriesShown;

    bool runMarkDialog(nx::measure::MarkDialogValues& values, const nx::measure::MarkDialogContext& context) override
    {
        markOpened.push_back(values);
        if (!mark)
            return false;
        const auto controls = mark(values);
        return controls && nx::measure::acceptMarkDialog(*controls, context, values);
    }
    bool runMeasureDialog(nx::measure::MeasureDialogValues& values,
                          const std::vector<std::u16string>& entries) override
    {
        measureOpened.push_back(values);
        entriesShown.push_back(entries);
        if (!measure)
            return false;
        const auto v = measure(values);
        if (!v)
            return false;
        values = *v;
        return true;
    }
};

// The mark dialog's controls when OK is pressed without changing anything.
inline nx::measure::MarkDialogControls unchanged(const nx::measure::MarkDialogValues& v)
{
    const std::string digits = std::to_string(v.position);
    return {v.name, v.color, false, std::u16string(digits.begin(), digits.end())};
}
