#include "nx/dialogs/NumberValidator.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace nx::dialogs {

// Each pattern holds every beginning of a number it allows, so what can be
// typed on the way to a number is already a full match.
QString numberPattern(NumberNotation notation)
{
    switch (notation) {
    case NumberNotation::Digits: return QStringLiteral("[0-9]*");
    // Binary digits are hexadecimal digits and "b" is one too, so a binary
    // value is a beginning of a hexadecimal one.
    case NumberNotation::TriggerValue: return QStringLiteral("[0-9A-Fa-f]*[Hh]?");
    case NumberNotation::Voltage:
        return QStringLiteral("[ \\t]*[+-]?([0-9]+\\.?[0-9]*([Ee][+-]?[0-9]*)?|\\.([0-9]+([Ee][+-]?[0-9]*)?)?)?");
    }
    return {};
}

QValidator* numberValidator(NumberNotation notation, QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(numberPattern(notation)), parent);
}

void acceptOnlyNumbers(QLineEdit* field, NumberNotation notation)
{
    field->setValidator(numberValidator(notation, field));
}

} // namespace nx::dialogs
