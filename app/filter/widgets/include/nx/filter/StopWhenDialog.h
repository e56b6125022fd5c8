#pragma once
// Analyzer > Stop When...: the filter expression the captures of a run are
// tested against; capturing stops at the first capture that holds a match.
// OK takes an expression only when it parses; Off ends the watch.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nx::filter {

class StopWhenDialog : public QDialog {
    Q_OBJECT
public:
    // `current`: the expression armed now (empty when none).
    explicit StopWhenDialog(const QString& current, QWidget* parent = nullptr);

    // After OK: the expression to watch for; empty after Off.
    QString expression() const;

    QLineEdit* expressionEdit() const { return edit_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* offButton() const { return off_; }

private:
    void tryAccept();

    QLineEdit* edit_;
    QLabel* error_;
    QPushButton* ok_;
    QPushButton* off_;
    bool switchedOff_ = false;
};

} // namespace nx::filter
