#pragma once
// Pieces the decoder dialogs share: channel lists in row order, fixed lists
// and captions, each control named by its id (the key of its caption in the
// language file).
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>

namespace nx::dialogs {

// The 32 channel names in row order (A0 ... A15, B0 ... B15), the row of
// `channel` selected; `extra` entries follow.
QComboBox* channelList(int id, int channel, QWidget* parent, const QStringList& extra = {});
// The channel of the selected row (rows past 31: the row itself).
int channelOfList(const QComboBox* list);

QComboBox* fixedList(int id, const QStringList& entries, int index, QWidget* parent);

// Names the control by its id (objectName "1208").
template <typename W>
W* withId(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// A label or group box with the English caption `text`, named by its id.
inline QLabel* label(int id, const char* text, QWidget* parent)
{
    return withId(new QLabel(QString::fromLatin1(text), parent), id);
}
inline QGroupBox* group(int id, const char* text, QWidget* parent)
{
    return withId(new QGroupBox(QString::fromLatin1(text), parent), id);
}

// The lists of the dialogs, in their orders.
QStringList formatEntries();   // "ASCII", "Decimal", "Hex"

} // namespace nx::dialogs
