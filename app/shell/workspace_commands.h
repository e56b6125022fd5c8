#pragma once
// The workspace of one document window: the automatic workspace Default.wnx
// (loaded when the view opens, saved when it closes), the File menu's
// "Save WorkSpace" and "Load WorkSpace", and the Setup menu's "Default
// Setup", which loads Factory.wnx from the program folder.
#include <nx/files/CaptureWorkspaceHook.h>
#include <nx/workspace/Workspace.h>

#include <QString>

class CNXDoc;
class CNXView;
class QWidget;

namespace nx {
class MessageSink;
}

namespace nx::shell {

// Text `id` of the language `parent` shows, or `english` when the language
// file has none (a file written before the text existed).
QString languageText(const QWidget* parent, int id, const char* english);

class DocumentWorkspace {
public:
    // `names` receives the repaint notice (1126) after a load.
    DocumentWorkspace(CNXDoc& doc, CNXView& view, nx::MessageSink& names);

    nx::workspace::WorkspaceOwners owners();
    nx::workspace::WorkspaceSide& side() { return side_; }

    static QString defaultWorkspacePath();  // application data folder + "/Default.wnx"
    static QString factoryWorkspacePath();  // program folder + "/Factory.wnx"

    // The view's start-up load; true when Default.wnx was loaded.
    bool loadDefault();
    // The view's closing save. A failure shows "Cann't save file: %s".
    void saveDefault(QWidget* parent, const QString& title);

    // "Save WorkSpace": file dialog, save, "Save WorkSpace OK !" or the error
    // (texts 10018 and 10019 of the language in use).
    void saveAs(QWidget* parent, const QString& title);
    // "Load WorkSpace": file dialog, load, then restart (below). True when loaded.
    bool load(QWidget* parent, const QString& title);
    // "Default Setup": loads the factory workspace; nothing happens without
    // one. A damaged one is reported over `parent`. True when loaded.
    bool defaultSetup(QWidget* parent, const QString& title);
    // The set-up carried in capture files: saved as workspace bytes, and
    // applied when a capture file is opened. The engine stays stopped then,
    // so the instrument does not replace the capture just opened.
    nx::files::CaptureWorkspaceHook captureHook();

    // Loads `path` and, when that worked, restarts: the start-up sequence is
    // queued, the name pane told to repaint and the view repainted. When
    // `parent` is given, a name without ".wnx" shows "This is not a workspace
    // file !" (text 10020) and a damaged file (a count larger than the file
    // can hold) says so; a file that cannot be opened or has another header
    // is refused silently. True when loaded.
    bool loadAndRestart(const QString& path, QWidget* parent, const QString& title);

private:
    CNXDoc& doc_;
    CNXView& view_;
    nx::MessageSink& names_;
    nx::workspace::WorkspaceSide side_;
};

} // namespace nx::shell
