#pragma once
// The History pane: the captures kept in memory, newest first, with the
// time of day they arrived (to the millisecond), depth, rate, trigger sample
// and whether a "Stop when" expression matched them. A click, or Page Up /
// Page Down from the entry shown, asks for an entry to be shown; "Follow
// newest" (on at first) shows each new capture as it arrives. Choosing an
// entry turns following off; Page Down past the newest turns it on again.
#include <nx/history/CaptureHistory.h>

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QTableWidget;

namespace nx::history {

class HistoryPane : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPane(QWidget* parent = nullptr);

    // The entries as the history lists them (oldest first).
    void setEntries(const std::vector<EntryInfo>& entries);
    // The entry the view shows (0: none of the list); its row is marked.
    void setShown(std::uint64_t serial);
    std::uint64_t shown() const { return shown_; }

    bool followNewest() const;
    void setFollowNewest(bool follow);

    // Takes the texts again from the language of the window it is in.
    void retranslate();

    // Column texts of one entry, as the pane shows them; `yes` and `no` say
    // whether a "Stop when" expression matched.
    static QStringList rowTexts(const EntryInfo& entry, const QString& yes = QStringLiteral("matched"),
                                const QString& no = QStringLiteral("no"));

signals:
    void entryChosen(quint64 serial);
    void followNewestChanged(bool follow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int towardsNewer);
    void markShown();
    void choose(std::uint64_t serial);
    QString text(int id, const char* english) const;

    QTableWidget* table_;
    QCheckBox* follow_;
    std::vector<EntryInfo> listed_;       // as last given
    std::vector<std::uint64_t> serials_; // row order: newest first
    std::uint64_t shown_ = 0;
    QString yes_ = QStringLiteral("matched"); // a "Stop when" expression matched
    QString no_ = QStringLiteral("no");
};

} // namespace nx::history
