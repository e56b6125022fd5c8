#pragma once
// The main window: tabbed document windows, menu bar, toolbar, status bar
// and the three docking panes.
#include <nx/language/LanguageHolder.h>

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class CDlgCtrl;
class COutputWnd;

namespace nx::language {
class LanguageManager;
}

namespace nx::shell {
struct MenuNode;
class DocumentWindow;
} // namespace nx::shell

class CMainFrame : public QMainWindow, public nx::language::LanguageHolder {
    Q_OBJECT
public:
    explicit CMainFrame(std::uint16_t selectedDevice, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Opens one more document window (a document, its view and its engine).
    nx::shell::DocumentWindow* newDocument();
    nx::shell::DocumentWindow* activeDocument() const;
    // Opens a capture file, data export, value change dump or workspace in
    // the active document window, as the File menu opens it.
    void openFile(const QString& path);

    CDlgCtrl* controlWindow() const { return control_; }
    QAction* action(int id) const;
    QMdiArea* mdiArea() const { return mdi_; }
    QDockWidget* namePane() const { return fileView_; }
    QDockWidget* measurePane() const { return output_; }
    QDockWidget* controlPane() const { return properties_; }
    QDockWidget* packetPane() const { return packets_; }
    QDockWidget* historyPane() const { return history_; }
    QDockWidget* statsPane() const { return stats_; }
    COutputWnd* outputWnd() const;
    QMenu* scrollToMarkMenu() const { return scrollToMark_; }

    // "Scroll to Mark": one item per mark of the active view, named after the
    // mark, ids 10001 + index.
    void rebuildScrollToMarkMenu();

    // Status bar panes, for the tests.
    QString connectionText() const;
    QString captureStateText() const;
    QString dateTimeText() const;
    bool progressVisible() const;
    int progressValue() const;
    bool connectedIconShown() const { return connectedShown_; }

    // Runs the 20 ms progress timer's work once.
    void updateProgress();

    // Language: the loaded table, the language state, and ApplyLanguage
    // (-1 for the built-in English file, else a found file's index).
    const nx::language::LanguageTable& languageTable() const override;
    nx::language::LanguageManager& language() const { return *language_; }
    void applyLanguage(int index);

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // A dropped file of the kinds openFile() takes opens; other drops are refused.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void buildMenus();
    QMenu* buildMenu(const nx::shell::MenuNode& node, QWidget* parent);
    void buildToolbar();
    void buildStatusBar();
    void buildPanes();
    void buildPacketPane();
    void buildHistoryPane();
    void followHistory(nx::shell::DocumentWindow* doc);
    void showActiveHistory();
    void followPackets(nx::shell::DocumentWindow* doc);
    void showActivePackets(bool refresh);
    void buildStatsPane();
    void followStats(nx::shell::DocumentWindow* doc);
    void showActiveStats();
    void initialPaneSizes();
    void onCommand(int id);
    void onConnectionState(bool connected, std::intptr_t runState);
    void setStateText(const QString& text);
    void followRunState();
    void showFileState();
    void setLook(int id);
    void updateDateTime();
    void refreshChecks();
    void onSubWindowActivated(QMdiSubWindow* w);
    void startLanguage();
    void buildLanguageMenu();
    void refreshLanguageChecks();
    bool isLanguageCommand(int id) const;
    void saveLanguage();

    std::uint16_t selectedDevice_;
    QMdiArea* mdi_;
    QDockWidget* fileView_ = nullptr;
    QDockWidget* output_ = nullptr;
    QDockWidget* properties_ = nullptr;
    QDockWidget* packets_ = nullptr;
    QDockWidget* history_ = nullptr; // Analyzer > Capture History
    QDockWidget* stats_ = nullptr; // View > Statistics
    CDlgCtrl* control_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMenu* scrollToMark_ = nullptr;
    std::map<int, QAction*> actions_;

    QLabel* iconPane_ = nullptr;
    QLabel* connPane_ = nullptr;
    QLabel* statePane_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* datePane_ = nullptr;
    QTimer* dateTimer_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QString stateText_; // the capture state, shown unless the view shows a file
    int progressValue_ = 0;
    bool connectedShown_ = false;
    bool shownOnce_ = false;
    int look_;
    std::unique_ptr<nx::language::LanguageManager> language_;
    std::vector<QAction*> languageActions_;
    bool firstDocumentOpened_ = false;
};
