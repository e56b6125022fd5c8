/*
 * Relabels a dialog and its widgets from a LanguageTable, using each widget's numeric objectName
 * as its key. It finds the table for a widget by walking up the parent widgets to the first one
 * that implements LanguageHolder.
 */
#include "nx/language/TranslateDialog.h"

#include "nx/language/BuiltinLanguage.h"
#include "nx/language/LanguageHolder.h"
#include "nx/language/LanguageReader.h"
#include "nx/language/LanguageTable.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace nx::language {

namespace {

// A control id written in decimal: digits only, 1 to 9 of them.
bool controlId(const QString& name, long long* id)
{
    // Nine digits at most, so the number always fits; "0012" is accepted and gives 12.
    if (name.isEmpty() || name.size() > 9)
        return false;
    for (QChar c : name)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *id = name.toLongLong();
    return true;
}

void relabel(QWidget& w, const QString& text)
{
    // Widgets of other kinds are left unchanged, even when their key has a text.
    if (auto* label = qobject_cast<QLabel*>(&w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(&w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(&w))
        group->setTitle(text);
}

const LanguageTable& builtinTable()
{
    // Parsed once; it never changes.
    static const LanguageTable table = parseLanguage(builtinLanguageBytes());
    return table;
}

} // namespace

void TranslateDialog(QWidget& dialog, const LanguageTable& table)
{
    long long id = 0;
    if (controlId(dialog.objectName(), &id))
        if (const auto text = table.findNumeric(id); text && !isSeparatorText(*text))
            dialog.setWindowTitle(*text);
    // findChildren searches all descendants, not just direct children.
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (!controlId(child->objectName(), &id))
            continue;
        if (const auto text = table.findNumeric(id); text && !isSeparatorText(*text))
            relabel(*child, *text);
    }
}

const LanguageTable& languageTableFor(const QWidget* widget)
{
    // The widget itself is checked first, then each parent widget in turn.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* holder = dynamic_cast<const LanguageHolder*>(w))
            return holder->languageTable();
    return builtinTable();
}

void TranslateDialog(QWidget& dialog) { TranslateDialog(dialog, languageTableFor(&dialog)); }

QString LanguageText(const QWidget* widget, long long id) { return languageTableFor(widget).text(id); }

} // namespace nx::language
