/*
 * Ties one document, its view and a message sink to workspace files. owners() gathers the
 * document, the view's measure and options and the object's own side_ into the set that every load
 * and save goes through. User loads go through loadAndRestart, which reports failures over a
 * parent and then queues the start-up sequence, posts the name repaint and updates the viewport.
 * captureHook hands capture files lambdas that encode and decode the same set-up as bytes; they
 * hold `this`, so the hook must not outlive the object.
 */
#include "workspace_commands.h"

#include <nx/files/WorkspaceIO.h>

#include "folders.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/files/DataExport.h>
#include <nx/language/TranslateDialog.h>
#include <nx/script/ScriptTrust.h>
#include <nx/view/CNXView.h>

#include <QFileDialog>
#include <QMessageBox>

namespace nx::shell {

QString languageText(const QWidget* parent, int id, const char* english)
{
    // An empty text from the language file falls back to the English one passed in.
    const QString text = nx::language::LanguageText(parent, id);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

namespace {

std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

void showSaveError(QWidget* parent, const QString& title, const std::string& systemError)
{
    QMessageBox::warning(parent, title, QString::fromStdString(nx::files::saveErrorMessage(systemError)));
}

// Text ids in the language file, each used together with an English fallback.
constexpr int kSavedText = 10018;
constexpr int kSaveErrorText = 10019;
constexpr int kNotWorkspaceText = 10020;
constexpr int kDamagedText = 10200;
constexpr int kDecodersDamagedText = 10202;

} // namespace

DocumentWorkspace::DocumentWorkspace(CNXDoc& doc, CNXView& view, nx::MessageSink& names)
    : doc_(doc), view_(view), names_(names)
{
}

nx::workspace::WorkspaceOwners DocumentWorkspace::owners()
{
    return {&doc_, &view_.measure(), &view_.options(), &side_};
}

QString DocumentWorkspace::defaultWorkspacePath()
{
    return AppDataFolder() + QLatin1Char('/') + QLatin1String(nx::workspace::kDefaultWorkspaceName);
}

QString DocumentWorkspace::factoryWorkspacePath()
{
    return ProgramFolder() + QLatin1Char('/') + QLatin1String(nx::workspace::kFactoryWorkspaceName);
}

bool DocumentWorkspace::loadDefault()
{
    // Silent: any result other than Loaded, a missing file included, just gives false.
    return nx::workspace::LoadWorkspace(owners(), toPath(defaultWorkspacePath())) ==
           nx::workspace::LoadResult::Loaded;
}

void DocumentWorkspace::saveDefault(QWidget* parent, const QString& title)
{
    std::string error;
    // SaveWorkspace fills `error`, and showSaveError turns it into the message shown.
    if (!nx::workspace::SaveWorkspace(owners(), toPath(defaultWorkspacePath()), &error))
        showSaveError(parent, title, error);
}

void DocumentWorkspace::saveAs(QWidget* parent, const QString& title)
{
    QFileDialog dialog(parent, QStringLiteral("Save WorkSpace As..."), QString(),
                       QStringLiteral("WorkSpace File(*.wnx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A typed name without a suffix gets ".wnx" added.
    dialog.setDefaultSuffix(QStringLiteral("wnx"));
    // Cancelling leaves the set-up untouched and shows nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    std::string error;
    if (nx::workspace::SaveWorkspace(owners(), toPath(dialog.selectedFiles().first()), &error)) {
        QMessageBox::information(parent, title, languageText(parent, kSavedText, "Save WorkSpace OK !"));
    } else {
        // A failure shows two boxes, first the system error and then the language text.
        showSaveError(parent, title, error);
        QMessageBox::warning(parent, title, languageText(parent, kSaveErrorText, "Save WorkSpace Error !"));
    }
}

bool DocumentWorkspace::load(QWidget* parent, const QString& title)
{
    QFileDialog dialog(parent, QStringLiteral("Load WorkSpace File..."), QString(),
                       QStringLiteral("WorkSpace File(*.wnx);;All Files(*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile lets only a file that exists be picked.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("wnx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return loadAndRestart(dialog.selectedFiles().first(), parent, title);
}

bool DocumentWorkspace::defaultSetup(QWidget* parent, const QString& title)
{
    return loadAndRestart(factoryWorkspacePath(), parent, title);
}

nx::files::CaptureWorkspaceHook DocumentWorkspace::captureHook()
{
    nx::files::CaptureWorkspaceHook hook;
    hook.save = [this](CNXDoc&) {
        // The current set-up of all owners is encoded and returned as the bytes stored in the
        // capture.
        const std::string bytes = nx::files::encodeWorkspace(nx::workspace::collectWorkspace(owners()));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    hook.load = [this](CNXDoc&, std::span<const std::uint8_t> bytes, std::string* error) {
        // Read over the present set-up, so that fields a short block lacks keep their values.
        nx::files::WorkspaceFile file = nx::workspace::collectWorkspace(owners());
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (nx::files::decodeWorkspace(view, file).status != nx::files::WorkspaceRead::Read) {
            // `error` may be null and is written only when given.
            if (error)
                *error = "the set-up stored with the capture cannot be read";
            return false;
        }
        nx::workspace::applyWorkspace(owners(), file);
        doc_.queueStartupSequence();
        // The stop is queued after the start-up sequence.
        doc_.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 0));
        names_.post(nx::kMsgRepaintNames, 0, 0);
        view_.viewport()->update();
        return true;
    };
    return hook;
}

bool DocumentWorkspace::loadAndRestart(const QString& path, QWidget* parent, const QString& title)
{
    nx::files::WorkspaceReadResult read;
    switch (nx::workspace::LoadWorkspace(owners(), toPath(path), &read)) {
    case nx::workspace::LoadResult::Loaded:
        break;
    case nx::workspace::LoadResult::NotWorkspaceName:
        // A null parent makes every outcome silent, with only the return value telling what
        // happened.
        if (parent != nullptr)
            QMessageBox::warning(parent, title,
                                 languageText(parent, kNotWorkspaceText, "This is not a workspace file !"));
        return false;
    case nx::workspace::LoadResult::Refused:
        // A file of another version, or none, is passed over in silence; a
        // damaged one would otherwise look like a load that did nothing.
        if (parent != nullptr && read.status == nx::files::WorkspaceRead::CountTooLarge)
            QMessageBox::warning(parent, title,
                                 languageText(parent, kDamagedText,
                                              "This workspace file is damaged: a count is larger than the file "
                                              "can hold !"));
        return false;
    }
    // A Python decoder the set-up names that this user has not added here asks before it runs.
    if (parent != nullptr)
        nx::script::askAboutScripts(parent, doc_.decoderSettings().protocols);
    doc_.queueStartupSequence();
    names_.post(nx::kMsgRepaintNames, 0, 0);
    view_.viewport()->update();
    // The framework decoders' block could not be read: everything else
    // loaded, and the user learns why those decoders are missing.
    if (parent != nullptr && read.extensionDamaged)
        QMessageBox::warning(parent, title,
                             languageText(parent, kDecodersDamagedText,
                                          "The decoders kept in this workspace file are damaged and were left out; "
                                          "the rest of the set-up was loaded."));
    return true;
}

} // namespace nx::shell
