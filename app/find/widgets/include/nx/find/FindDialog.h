#pragma once
// The Find dialog: a bus value, a channel pattern, an edge, a pattern and
// an edge, or a decoded packet (a frame or a pulse a filter expression
// chooses); Find Previous and Find Next ask the window to search from the
// view's centre, which moves the view to what was found.
#include "nx/find/SampleSearch.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nx::find {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    enum Kind { BusValue, Pattern, EdgeOnly, PatternAndEdge, Packet };

    explicit FindDialog(QWidget* parent = nullptr);

    // The buses to choose from (display order) and the channel names.
    void setChoices(const std::vector<BusRecord>& buses, const std::array<std::u16string, 32>& names);

    // The condition typed in; false with *error set when a field is not a number.
    bool condition(Condition& c, QString* error) const;
    bool placeMark() const;
    // Find packet: the filter expression typed in (docs/filter.md).
    bool packetSearch() const;
    QString expression() const;
    void showResult(const QString& text);

    QComboBox* kindBox() const { return kind_; }
    QComboBox* busBox() const { return bus_; }
    QLineEdit* busValueEdit() const { return busValue_; }
    QLineEdit* maskEdit() const { return mask_; }
    QLineEdit* valueEdit() const { return value_; }
    QLineEdit* expressionEdit() const { return expression_; }
    QComboBox* channelBox() const { return channel_; }
    QComboBox* edgeBox() const { return edge_; }
    QCheckBox* markBox() const { return mark_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* previousButton() const { return previous_; }
    QLabel* resultLabel() const { return result_; }

signals:
    void findRequested(bool forward);

private:
    void updateEnabled();

    std::vector<BusRecord> buses_;
    QComboBox* kind_;
    QComboBox* bus_;
    QLineEdit* busValue_;
    QLineEdit* mask_;
    QLineEdit* value_;
    QLineEdit* expression_;
    QComboBox* channel_;
    QComboBox* edge_;
    QCheckBox* mark_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* result_;
};

} // namespace nx::find
