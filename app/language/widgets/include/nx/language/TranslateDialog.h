#pragma once
// Relabelling of dialogs by the language table.
//
// Convention for every dialog of the program: a control's language key is
// its control id, carried as the widget's objectName in decimal (a label
// with id 1108 has objectName "1108"); the dialog itself carries its dialog
// id the same way. TranslateDialog walks all widgets below the dialog and,
// for each whose objectName is a number with a key in the table (first key
// of equal numeric value), sets the text: QLabel and buttons (push, check,
// radio) their text, QGroupBox its title. The dialog's own id sets its
// window title. Controls without a key, and keys whose text is "--", keep
// the current text. Every dialog calls TranslateDialog when it is set up.
#include <QString>

class QWidget;

namespace nx::language {

class LanguageTable;

// Relabels `dialog` from `table`.
void TranslateDialog(QWidget& dialog, const LanguageTable& table);
// Relabels `dialog` from the table of the window that owns the language,
// found through the dialog's parents; without one, from the built-in table.
void TranslateDialog(QWidget& dialog);

// The table that applies to `widget`: that of the first parent owning a
// language, else the built-in English table.
const LanguageTable& languageTableFor(const QWidget* widget);
// LanguageText of string id `id` for `widget` (empty when the table has none).
QString LanguageText(const QWidget* widget, long long id);

} // namespace nx::language
