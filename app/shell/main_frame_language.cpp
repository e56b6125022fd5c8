// The main frame's language: start-up, the Language submenu, ApplyLanguage
// and the choice written to lan.set when the frame closes.
#include "main_frame.h"

#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "folders.h"
#include "language_menu.h"
#include "win_message.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/compare/CompareDialog.h>
#include <nx/files/DataExport.h>
#include <nx/history/HistoryPane.h>
#include <nx/language/LanguageManager.h>
#include <nx/language/TranslateDialog.h>
#include <nx/namepane/CFileView.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>

using namespace nx::shell;

namespace {
// Language commands work up to this id; check marks are kept up to kLastChecked.
// Ids from 10001 on belong to the marks ("Scroll to" and "Placed"), so the
// language range stops below them.
constexpr int kLastLanguageCommand = 10000;
constexpr int kLastChecked = 9101;
} // namespace

const nx::language::LanguageTable& CMainFrame::languageTable() const { return language_->table(); }

bool CMainFrame::isLanguageCommand(int id) const
{
    return id == nx::cmd::LanguageDefault || (id >= nx::cmd::LanguageFirst && id <= kLastLanguageCommand);
}

// Start-up: the built-in file, the files beside the program, the saved
// choice, the submenu, and the texts applied.
void CMainFrame::startLanguage()
{
    language_ = std::make_unique<nx::language::LanguageManager>(
        nx::language::LanguageFolders{ProgramFolder(), QDir::tempPath(), AppDataFolder()});
    language_->ExtractBuiltinLanguage();
    language_->FindLanguageFiles([this](const QString& message) {
        QMessageBox::warning(this, windowTitle(), message);
    });
    language_->ReadLanguageSetting();
    if (auto* pane = qobject_cast<CFileView*>(fileView_->widget()))
        pane->setTextLookup([this](int id, const QString&) { return language_->LanguageText(id); });
    buildLanguageMenu();
    applyLanguage(language_->currentLanguage());
}

// The Language submenu: "Default(English)", a separator, one item per file.
void CMainFrame::buildLanguageMenu()
{
    QMenu* menu = menuHolding(action(nx::cmd::LanguageDefault));
    if (!menu)
        return;
    for (QAction* a : languageActions_) {
        actions_.erase(a->data().toInt());
        delete a;
    }
    languageActions_.clear();
    const int count = static_cast<int>(language_->foundFiles().size());
    for (int i = 0; i < count; ++i) {
        const int id = nx::cmd::LanguageFirst + i;
        QAction* a = menu->addAction(language_->LanguageName(i));
        a->setData(id);
        a->setCheckable(true);
        a->setEnabled(id <= kLastLanguageCommand);
        connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
        actions_[id] = a;
        languageActions_.push_back(a);
    }
    refreshLanguageChecks();
}

void CMainFrame::refreshLanguageChecks()
{
    const int current = language_->currentLanguage();
    if (QAction* a = action(nx::cmd::LanguageDefault))
        a->setChecked(current == -1);
    for (QAction* a : languageActions_) {
        const int id = a->data().toInt();
        a->setChecked(id <= kLastChecked && id - nx::cmd::LanguageFirst == current);
    }
}

void CMainFrame::applyLanguage(int index)
{
    language_->setCurrentLanguage(index);
    language_->LoadLanguage();
    const nx::language::LanguageTable& table = language_->table();

    relabelMenuBar(*menuBar(), table);

    properties_->setWindowTitle(table.text(150));
    control_->retranslate();
    output_->setWindowTitle(table.text(149));
    if (auto* tabs = output_->findChild<QTabWidget*>())
        tabs->setTabText(0, table.text(300));
    // The packet pane is titled as its View item.
    if (QAction* a = action(nx::cmd::ShowPackets))
        packets_->setWindowTitle(a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    if (QAction* a = action(nx::cmd::ShowStatistics))
        stats_->setWindowTitle(a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    if (QAction* a = action(nx::cmd::ShowHistory))
        history_->setWindowTitle(a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    static_cast<nx::history::HistoryPane*>(history_->widget())->retranslate();
    showActiveStats();

    // The status bar is rewritten in the new language: each open document
    // reports its state again; with none, the frame shows the absent state.
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    bool anyDocument = false;
    for (QMdiSubWindow* w : windows) {
        if (auto* doc = qobject_cast<DocumentWindow*>(w)) {
            anyDocument = true;
            doc->setWindowTitle(documentTitle(table));
            if (nx::compare::CompareDialog* compare = doc->compareDialog()) // kept open beside the view
                compare->retranslate();
            QCoreApplication::postEvent(this, new WinMessageEvent(kMsgConnectionState,
                                                                  doc->document().deviceConnected(),
                                                                  doc->document().runState()));
        }
    }
    if (!anyDocument)
        onConnectionState(false, 0);
    refreshLanguageChecks();
}

void CMainFrame::saveLanguage()
{
    QString error;
    if (!language_->WriteLanguageSetting(&error))
        QMessageBox::warning(this, windowTitle(),
                             QString::fromStdString(nx::files::saveErrorMessage(error.toStdString())));
}
