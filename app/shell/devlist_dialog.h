#pragma once
// The device list shown at start-up when several instruments answer
// (dialog "363": list "1193", OK "1", Cancel "2").
#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QTreeWidget;

class CDlgDevList : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDevList(const std::vector<std::uint16_t>& foundDevices, QWidget* parent = nullptr);

    // The marked row when the dialog was accepted, -1 when none was marked.
    int chosenRow() const { return chosenRow_; }

    // Runs the dialog. Returns the device index chosen, or nothing when the
    // user cancelled (or accepted with no row marked, which names no device).
    static std::optional<std::uint16_t> choose(const std::vector<std::uint16_t>& foundDevices,
                                               QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void acceptMarked();

    QTreeWidget* list_;
    int chosenRow_ = -1;
};
