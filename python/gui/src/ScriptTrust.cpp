/*
 * Keeps the user's list of accepted Python scripts in QSettings, each entry being a content hash,
 * a space and an absolute path, and answers whether a given path and content are on it.
 * runTrustedScriptsOnly installs that check as the script loader's gate, so an unlisted or edited
 * script is refused with a reason. askAboutScripts instead asks the user about each enabled script
 * instance of a set-up: accepted scripts are added to the list and refused instances are switched
 * off. One process-wide mutex serialises every read and write of the list.
 */
#include "nx/script/ScriptTrust.h"

#include <nx/decoders/DecoderSettings.h>
#include <nx/language/TranslateDialog.h>
#include <nx/script/ScriptDecoders.h>

#include <QCryptographicHash>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

namespace nx::script {
namespace {

const QString kKey = QStringLiteral("scripts/trusted"); // entries "HASH PATH"

// The question's texts in the language files.
constexpr int kRunsText = 10325;
constexpr int kNotAddedText = 10326;
constexpr int kRunItText = 10327;
constexpr int kTitleText = 10328;

// Text `id` of the language in use, or `english` when the language file
// has none (a file written before the text existed).
QString languageText(const QWidget* parent, int id, const char* english)
{
    const QString text = nx::language::LanguageText(parent, id);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

std::mutex& storeLock()
{
    static std::mutex m;
    return m;
}

QString entry(const std::string& path, const std::string& content)
{
    // The path goes through scriptPath, so a relative and an absolute name of the same file give
    // the same entry. The SHA-256 hex is 64 characters with no space, so the first space always
    // separates the hash from the path, even when the path contains spaces.
    return QString::fromStdString(contentHash(content)) + QLatin1Char(' ') + QString::fromStdString(scriptPath(path));
}

bool readFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return true;
}

} // namespace

std::string contentHash(const std::string& content)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha256).toHex().toStdString();
}

bool isTrusted(const std::string& path, const std::string& content)
{
    const std::lock_guard<std::mutex> hold(storeLock());
    return QSettings().value(kKey).toStringList().contains(entry(path, content));
}

void trust(const std::string& path, const std::string& content)
{
    const std::lock_guard<std::mutex> hold(storeLock());
    QSettings settings;
    QStringList list = settings.value(kKey).toStringList();
    const QString e = entry(path, content);
    // One entry a path: the content last accepted.
    const QString known = e.mid(e.indexOf(QLatin1Char(' ')) + 1);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const QString& x) { return x.mid(x.indexOf(QLatin1Char(' ')) + 1) == known; }),
               list.end());
    list.append(e);
    settings.setValue(kKey, list);
}

void runTrustedScriptsOnly()
{
    enableScriptDecoders();
    // The loader calls this before it reads a script, and `why` is the text shown for a refused
    // instance.
    setScriptTrust([](const std::string& path, const std::string& content, std::string& why) {
        if (isTrusted(path, content))
            return true;
        why = "not run: this script was not added on this machine, or has changed since (Plug-in Manager: Add "
              "Python decoder... or Reload)";
        return false;
    });
}

std::string scriptFileOf(const std::string& spec)
{
    const std::string prefix = std::string(kScriptId) + ":";
    // rfind at position 0 is a starts-with test, so "script:" must open the text.
    if (spec.rfind(prefix, 0) != 0)
        return {};
    std::size_t at = prefix.size();
    // Walks the comma-separated fields after the prefix and returns the first that starts with
    // file=. For example, "script:file=a.py,on=UART" gives a.py made absolute. For the last field
    // find returns npos, which min turns into the end of the text.
    while (at < spec.size()) {
        const std::size_t comma = std::min(spec.find(',', at), spec.size());
        if (spec.compare(at, 5, "file=") == 0)
            return scriptPath(spec.substr(at + 5, comma - at - 5));
        at = comma + 1;
    }
    return {};
}

int askAboutScripts(QWidget* parent, std::vector<nx::decoders::ProtocolDecoderSetting>& instances)
{
    int off = 0;
    for (nx::decoders::ProtocolDecoderSetting& p : instances) {
        const std::string path = scriptFileOf(p.spec);
        std::string content;
        // The content read here is what gets hashed and trusted, so an acceptance covers exactly
        // the file as it was when the question was asked.
        if (!p.enabled || path.empty() || !readFile(path, content) || isTrusted(path, content))
            continue; // a missing file is reported by the decoder itself
        const QString text =
            languageText(parent, kRunsText, "This set-up runs the Python decoder") + QLatin1Char('\n') +
            QString::fromStdString(path) + QLatin1Char('\n') +
            languageText(parent, kNotAddedText,
                         "which was not added on this machine, or has changed since it was. A script is a program "
                         "that runs with your rights: run it only if you trust it.") +
            QStringLiteral("\n\n") + languageText(parent, kRunItText, "Run it?");
        QMessageBox box(QMessageBox::Warning, languageText(parent, kTitleText, "Python decoder"), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        // No is the default, so pressing Enter does not run an unlisted script.
        box.setDefaultButton(QMessageBox::No);
        box.setObjectName(QStringLiteral("scriptTrustQuestion"));
        if (box.exec() == QMessageBox::Yes) {
            trust(path, content);
        } else {
            // Only the enabled flag changes, so the instance's settings survive and it can be
            // switched back on.
            p.enabled = false;
            ++off;
        }
    }
    return off;
}

} // namespace nx::script
