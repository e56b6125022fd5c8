#pragma once
// Number fields that refuse, as they are typed or pasted, characters that
// can never become a number of the field's notation. The validator only
// keeps such characters out; whatever it lets through is still read by the
// field's own rules (a lone "h" reads 0 as a trigger value, "102b" too).
// Every text it lets through is also an acceptable input, so a field never
// holds back Return or editingFinished for a half-typed number.
//
//     acceptOnlyNumbers(valueField, NumberNotation::TriggerValue);
//     thresholdBox->setValidator(numberValidator(NumberNotation::Voltage, thresholdBox));
#include <QString>

class QLineEdit;
class QObject;
class QValidator;

namespace nx::dialogs {

enum class NumberNotation {
    // Decimal digits only: sample numbers and counts.
    Digits,
    // A trigger value: decimal digits, hexadecimal digits ending in "h", or
    // binary digits ending in "b" (either case).
    TriggerValue,
    // A decimal number as a C decimal-to-double conversion reads it: leading
    // blanks or tabs, a sign, digits with a point, an exponent.
    Voltage,
};

// The pattern of the texts a field of `notation` lets through: every text
// that is, or can still be typed into, a number of that notation.
QString numberPattern(NumberNotation notation);

// A validator for that pattern, owned by `parent`.
QValidator* numberValidator(NumberNotation notation, QObject* parent);

// Gives `field` a validator for `notation`, owned by the field.
void acceptOnlyNumbers(QLineEdit* field, NumberNotation notation);

} // namespace nx::dialogs
