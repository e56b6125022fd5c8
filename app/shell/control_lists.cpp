/*
 * Drop-down lists whose open list is widened to the widest entry, and a threshold validator that
 * accepts a preset label whole and hands any other text to a voltage pattern. showPopup measures
 * again on every opening.
 */
#include "control_lists.h"

#include <nx/dialogs/NumberValidator.h>

#include <QAbstractItemView>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace nx::shell {

int ControlList::dropDownWidth() const
{
    const QAbstractItemView* list = view();
    int widest = 0;
    // Each entry's size hint from the view, in the model column shown. An empty list gives only
    // the two frame edges.
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, list->sizeHintForIndex(model()->index(i, modelColumn())).width());
    int width = widest + 2 * list->frameWidth();
    // The scroll bar only appears when there are more entries than maxVisibleItems, so only then
    // does it take width.
    if (count() > maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    return width;
}

void ControlList::showPopup()
{
    // Entries are measured as they open: the look or the font may have changed.
    view()->setMinimumWidth(dropDownWidth());
    QComboBox::showPopup();
}

ThresholdValidator::ThresholdValidator(QStringList presets, QObject* parent)
    : QValidator(parent),
      presets_(std::move(presets)),
      number_(new QRegularExpressionValidator(
          QRegularExpression(nx::dialogs::numberPattern(nx::dialogs::NumberNotation::Voltage)), this))
{
}

QValidator::State ThresholdValidator::validate(QString& text, int& pos) const
{
    // A preset passes only as the whole text. Anything else, including part of a label, is judged
    // by the number pattern alone, which may also move pos.
    if (presets_.contains(text))
        return Acceptable;
    return number_->validate(text, pos);
}

} // namespace nx::shell
