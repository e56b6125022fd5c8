// Every dialog of the program relabels itself from the language of the main
// frame: each one is opened on a live frame the way a user opens it (menu
// clicks, the plug-in manager's "Edit"), in German and in English, and its
// captions and title are compared with the language table. In English the
// captions are also those the dialog has with no language at all.
#include "command_ids.h"
#include "control_window.h"
#include "devlist_dialog.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/bus/CDlgBus.h>
#include <nx/compare/CompareDialog.h>
#include <nx/dialogs/CDlgMark.h>
#include <nx/dialogs/CDlgMeasure.h>
#include <nx/dialogs/decoders/CDlgPlugIIC.h>
#include <nx/dialogs/decoders/CDlgPlugInManager.h>
#include <nx/dialogs/decoders/CDlgPlugSPI.h>
#include <nx/dialogs/decoders/CDlgPlugUART.h>
#include <nx/dialogs/decoders/ProtocolDialog.h>
#include <nx/dialogs/trigger/CDlgTrigSetup.h>
#include <nx/driver.h>
#include <nx/language/BuiltinLanguage.h>
#include <nx/language/LanguageHolder.h>
#include <nx/language/LanguageManager.h>
#include <nx/language/LanguageReader.h>
#include <nx/language/TranslateDialog.h>
#include <nx/names/CDlgSignalNameSetup.h>
#include <nx/protocols/registry.h>
#include <nx/sim/simulated_backend.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

using nx::language::LanguageTable;

// Texts in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// What a dialog shows: its title, the caption of every control whose object
// name is a control id and that TranslateDialog relabels, and the entries of
// its lists, trees and list headers.
struct Captions {
    QString title;
    std::map<int, QString> controls;
    QSet<QString> entries;
};

void addItems(QTreeWidgetItem* item, QSet<QString>& to)
{
    for (int col = 0; col < item->columnCount(); ++col)
        to.insert(item->text(col));
    for (int i = 0; i < item->childCount(); ++i)
        addItems(item->child(i), to);
}

Captions captionsOf(const QWidget& dialog)
{
    Captions c;
    c.title = dialog.windowTitle();
    for (const QWidget* w : dialog.findChildren<QWidget*>()) {
        bool isId = false;
        const int id = w->objectName().toInt(&isId);
        if (!isId || w->objectName().startsWith(QLatin1Char('+')) || w->objectName().startsWith(QLatin1Char('-')))
            continue;
        if (const auto* l = qobject_cast<const QLabel*>(w))
            c.controls[id] = l->text();
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            c.controls[id] = b->text();
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            c.controls[id] = g->title();
    }
    for (const QComboBox* box : dialog.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            c.entries.insert(box->itemText(i));
    for (const QTreeWidget* tree : dialog.findChildren<QTreeWidget*>()) {
        addItems(tree->headerItem(), c.entries);
        addItems(tree->invisibleRootItem(), c.entries);
    }
    return c;
}

LanguageTable germanTable()
{
    return nx::language::parseLanguage(nx::language::readLanguageFile(
        QCoreApplication::applicationDirPath() + QStringLiteral("/language/Deutsch.lug")));
}

const LanguageTable& builtinTable()
{
    static const LanguageTable table = nx::language::parseLanguage(nx::language::builtinLanguageBytes());
    return table;
}

// A window owning a language, as the main frame does.
class Holder : public QWidget, public nx::language::LanguageHolder {
public:
    explicit Holder(LanguageTable table) : table_(std::move(table)) {}
    const LanguageTable& languageTable() const override { return table_; }

private:
    LanguageTable table_;
};

// Runs `action` on the modal dialog named `id` as soon as it is up.
void whenDialog(int id, std::function<void(QWidget*)> action, int triesLeft = 300)
{
    QTimer::singleShot(10, [id, action, triesLeft] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && w->objectName() == QString::number(id))
            action(w);
        else if (triesLeft > 0)
            whenDialog(id, action, triesLeft - 1);
    });
}

// The menus from the menu bar down to the one holding `target`.
bool menuPath(QMenu* menu, const QAction* target, std::vector<QAction*>& path)
{
    for (QAction* a : menu->actions()) {
        path.push_back(a);
        if (a == target || (a->menu() && menuPath(a->menu(), target, path)))
            return true;
        path.pop_back();
    }
    return false;
}

// Chooses the command `id` from the main menu with the mouse, as a user does.
void chooseCommand(CMainFrame& f, int id)
{
    const QAction* target = f.action(id);
    ASSERT_NE(target, nullptr) << id;
    ASSERT_TRUE(target->isEnabled()) << id;
    for (QAction* top : f.menuBar()->actions()) {
        std::vector<QAction*> path;
        if (!top->menu() || !menuPath(top->menu(), target, path))
            continue;
        QTest::mouseClick(f.menuBar(), Qt::LeftButton, {}, f.menuBar()->actionGeometry(top).center());
        QMenu* open = top->menu();
        for (QAction* step : path) {
            ASSERT_TRUE(nx::testing::waitUntil([&] { return open->isVisible(); })) << id;
            QMenu* next = step->menu();
            QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(step).center());
            open = next;
        }
        return;
    }
    FAIL() << "command " << id << " is in no menu";
}

// One dialog: its id, the menu command that opens it, for the decoder
// settings the plug-in manager's row whose "Edit" opens it, and the string
// ids its lists show.
struct DialogCase {
    const char* name;
    int id;
    int command;
    int managerRow;
    std::vector<int> strings;
};

constexpr int kPluginManager = 340;

std::vector<int> idRange(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<int> triggerStrings()
{
    std::vector<int> ids = idRange(10005, 10012); // edges, equality modes, "Samples"
    for (int id : idRange(10024, 10027)) // range conditions
        ids.push_back(id);
    for (int id : idRange(10046, 10058)) // the tree
        ids.push_back(id);
    return ids;
}

const std::vector<DialogCase> kDialogs = {
    {"Signal name", 329, nx::cmd::SignalNameSetup, -1, {10013, 10014}},
    {"Bus Setup", 330, nx::cmd::BusSetup, -1, {}},
    {"Trigger Setup", 311, nx::cmd::TriggerSetup, -1, triggerStrings()},
    {"Mark", 334, nx::cmd::NewMark, -1, {}},
    {"Measure", 335, nx::cmd::NewMeasurement, -1, {}},
    {"Plug-in Manager", kPluginManager, nx::cmd::PluginManager, -1, {}},
    {"IIC", 339, nx::cmd::PluginManager, 0, {}},
    {"UART", 347, nx::cmd::PluginManager, 1, {}},
    {"SPI", 349, nx::cmd::PluginManager, 2, {}},
};

// The string ids of `c` show the table's texts.
void expectStrings(const Captions& shown, const DialogCase& c, const LanguageTable& table)
{
    for (int id : c.strings) {
        const QString text = table.text(id);
        EXPECT_FALSE(text.isEmpty()) << id;
        EXPECT_TRUE(shown.entries.contains(text)) << c.name << ", string " << id << ": " << text.toStdString();
    }
    if (c.id == 311) {
        EXPECT_EQ(shown.controls.at(1017), table.text(10015) + QStringLiteral(" 50 %"));
    }
}

// Opens the dialog of `c` on the frame, keeps what it shows and closes it
// with Escape.
Captions openAndRead(CMainFrame& f, const DialogCase& c)
{
    struct Seen {
        Captions shown;
        bool seen = false;
    };
    const auto state = std::make_shared<Seen>();
    auto read = [state](QWidget* w) {
        state->shown = captionsOf(*w);
        state->seen = true;
        QTest::keyClick(w, Qt::Key_Escape);
    };
    if (c.managerRow < 0) {
        whenDialog(c.id, read);
    } else {
        whenDialog(kPluginManager, [c, read](QWidget* manager) {
            auto* list = manager->findChild<QListWidget*>(QStringLiteral("1203"));
            auto* edit = manager->findChild<QAbstractButton*>(QStringLiteral("5"));
            ASSERT_TRUE(list && edit);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(c.managerRow)).center());
            whenDialog(c.id, read);
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(manager, Qt::Key_Escape);
        });
    }
    chooseCommand(f, c.command);
    EXPECT_TRUE(nx::testing::waitUntil([&] { return state->seen; })) << c.name;
    return state->shown;
}

// Every relabelled control shows the table's text for its id and the title
// is the table's text for the dialog's id; the ids with a text are returned.
std::set<int> expectFollows(const Captions& shown, const DialogCase& c, const LanguageTable& table)
{
    std::set<int> keyed;
    if (const auto title = table.find(c.id)) {
        EXPECT_EQ(shown.title, *title) << c.name;
    }
    for (const auto& [id, text] : shown.controls) {
        const auto expected = table.find(id);
        if (!expected)
            continue;
        EXPECT_EQ(text, *expected) << c.name << ", control " << id;
        keyed.insert(id);
    }
    return keyed;
}

// The dialog of `c` built directly under `parent`.
std::unique_ptr<QDialog> makeDialog(const DialogCase& c, CNXDoc& doc, QWidget* parent)
{
    static nx::decoders::DecoderSettings decoders;
    switch (c.id) {
    case 329: return std::make_unique<CDlgSignalNameSetup>(parent);
    case 330: return std::make_unique<CDlgBus>(CNXSignal{}, parent);
    case 311: return std::make_unique<nx::dialogs::CDlgTrigSetup>(doc, parent);
    case 334:
        return std::make_unique<CDlgMark>(nx::measure::MarkDialogValues{}, nx::measure::MarkDialogContext{}, parent);
    case 335: return std::make_unique<CDlgMeasure>(nx::measure::MeasureDialogValues{},
                                                   std::vector<std::u16string>{u"T", u"M1", u"M2"}, parent);
    case 340: return std::make_unique<CDlgPlugInManager>(decoders, nullptr, parent);
    case 339: return std::make_unique<CDlgPlugIIC>(decoders.iic, parent);
    case 347: return std::make_unique<CDlgPlugUART>(decoders.uart, parent);
    case 349: return std::make_unique<CDlgPlugSPI>(decoders.spi, parent);
    default: return nullptr;
    }
}

class DialogLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        nx::sim::installSimulator(1);
        frame = std::make_unique<CMainFrame>(0);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        window = frame->newDocument();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        frame.reset();
        nx::driver::setBackend(nullptr);
    }

    std::unique_ptr<CMainFrame> frame;
    nx::shell::DocumentWindow* window = nullptr;
};

// What File > Compare With... shows besides what a compare said: its
// title, captions, list entries, the tolerance's unit, tool tips and column
// headers.
QSet<QString> compareTexts(const nx::compare::CompareDialog& d)
{
    QSet<QString> t{d.windowTitle()};
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->objectName() != QStringLiteral("compareMessage"))
            t.insert(l->text());
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        t.insert(b->text());
    for (const QComboBox* box : d.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            t.insert(box->itemText(i));
    for (const QWidget* w : d.findChildren<QWidget*>())
        t.insert(w->toolTip());
    for (const QSpinBox* box : d.findChildren<QSpinBox*>())
        t.insert(box->suffix());
    for (int c = 0; c < d.table()->columnCount(); ++c)
        t.insert(d.table()->horizontalHeaderItem(c)->text());
    return t;
}

// File > Compare With... chosen with the mouse; the dialog, once shown.
nx::compare::CompareDialog* openCompare(CMainFrame& f, nx::shell::DocumentWindow& w)
{
    chooseCommand(f, nx::cmd::CompareWith);
    EXPECT_TRUE(nx::testing::waitUntil([&] { return w.compareDialog() && w.compareDialog()->isVisible(); }));
    return w.compareDialog();
}

// The Compare With dialog shows `table`'s texts: captions, what a compare
// found, and the file dialog its Browse... opens.
void expectCompareIn(nx::compare::CompareDialog& dialog, const LanguageTable& table)
{
    const QSet<QString> shown = compareTexts(dialog);
    for (int id : idRange(10362, 10380)) {
        ASSERT_FALSE(table.text(id).isEmpty()) << id;
        const QString text = id == 10369 ? QLatin1Char(' ') + table.text(id) : table.text(id); // the unit
        EXPECT_TRUE(shown.contains(text)) << id << ": " << text.toStdString();
    }
    EXPECT_EQ(dialog.windowTitle(), table.text(10362));

    nx::compare::Result result;
    result.first = 10;
    result.end = 2000;
    result.channels = {{3, 4, 120, {}}};
    const QString here = QStringLiteral("UART Data 0x41"), there = QStringLiteral("UART Data 0x42");
    dialog.showResult(result, {{true, 700, here}, {false, 900, there}});
    EXPECT_EQ(dialog.message(), table.text(10385).arg(10).arg(1999).arg(1).arg(2));
    ASSERT_EQ(dialog.table()->rowCount(), 3);
    EXPECT_EQ(dialog.table()->item(1, 0)->text(), table.text(10381).arg(here));
    EXPECT_EQ(dialog.table()->item(2, 0)->text(), table.text(10382).arg(there));
    result.channels.clear();
    dialog.showResult(result, {});
    EXPECT_EQ(dialog.message(), table.text(10384).arg(10).arg(1999));
    result.end = result.first;
    dialog.showResult(result, {});
    EXPECT_EQ(dialog.message(), table.text(10383));

    QString title;
    QStringList filters;
    const QString chosen = QCoreApplication::applicationDirPath() + QStringLiteral("/language/Deutsch.lug");
    nx::testing::answerFileDialog(chosen, &title, &filters);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("compareBrowse")), Qt::LeftButton);
    EXPECT_EQ(dialog.path(), chosen);
    EXPECT_EQ(title, table.text(10362));
    ASSERT_EQ(filters.size(), 2) << filters.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(filters[0].startsWith(table.text(10386) + QStringLiteral("(*.nxc"))) << filters[0].toStdString();
    EXPECT_EQ(filters[1], table.text(10387) + QStringLiteral("(*.*)"));
}

} // namespace

// File > Compare With... is a dialog kept open beside the view: it takes the
// frame's language when the language changes while it is open and when it
// is opened again, and in English shows what it shows with no language.
TEST_F(DialogLanguage, CompareWithFollowsTheChosenLanguage)
{
    const LanguageTable german = germanTable();
    ASSERT_FALSE(german.isEmpty());
    frame->applyLanguage(0);
    nx::compare::CompareDialog* dialog = openCompare(*frame, *window);
    ASSERT_NE(dialog, nullptr);
    {
        SCOPED_TRACE("German");
        expectCompareIn(*dialog, german);
    }
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vergleichen mit"));
    int differs = 0;
    for (int id : idRange(10362, 10387))
        differs += german.text(id) != builtinTable().text(id);
    EXPECT_EQ(differs, 26);

    // English chosen while it is open: it speaks English at once, as a
    // dialog with no language does.
    frame->applyLanguage(-1);
    Holder empty{LanguageTable{}};
    const nx::compare::CompareDialog plain(&empty);
    EXPECT_EQ(compareTexts(*dialog), compareTexts(plain));
    {
        SCOPED_TRACE("English, switched while open");
        expectCompareIn(*dialog, builtinTable());
    }

    // German chosen while it is closed: opened again, the same dialog
    // speaks German.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(nx::testing::waitUntil([&] { return !dialog->isVisible(); }));
    frame->applyLanguage(0);
    ASSERT_EQ(openCompare(*frame, *window), dialog);
    {
        SCOPED_TRACE("German, opened again");
        expectCompareIn(*dialog, german);
    }
    // What the window answers a Compare click with speaks German too: with
    // no capture shown, or no file chosen, it says so.
    dialog->findChild<QLineEdit*>(QStringLiteral("comparePath"))->clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("compareRun")), Qt::LeftButton);
    EXPECT_TRUE(dialog->message() == german.text(10390) || dialog->message() == german.text(10393))
        << dialog->message().toStdString();
    EXPECT_FALSE(german.text(10390).isEmpty());
    EXPECT_NE(german.text(10390), builtinTable().text(10390));
    QTest::keyClick(dialog, Qt::Key_Escape);
    frame->applyLanguage(-1);
}

// German: every dialog shows the German file's captions and title.
TEST_F(DialogLanguage, GermanReachesEveryDialogOpenedFromTheFrame)
{
    frame->applyLanguage(0);
    ASSERT_EQ(frame->language().LanguageName(0), QStringLiteral("Deutsch"));
    const LanguageTable german = germanTable();
    ASSERT_FALSE(german.isEmpty());

    std::map<int, Captions> shown;
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        shown[c.id] = openAndRead(*frame, c);
        const std::set<int> keyed = expectFollows(shown[c.id], c, german);
        expectStrings(shown[c.id], c, german);
        // Not a vacuous pass: each dialog has a title or controls the German
        // file relabels.
        int differs = builtinTable().find(c.id) != german.find(c.id);
        for (int id : keyed)
            differs += builtinTable().find(id) != german.find(id);
        EXPECT_GT(differs, 0);
    }
    // A few as a reader knows them.
    EXPECT_EQ(shown[334].title, QStringLiteral("Marke"));
    EXPECT_EQ(shown[334].controls[1108], QStringLiteral("Bezeichnung"));
    EXPECT_EQ(shown[330].title, QStringLiteral("Busse einrichten"));
    EXPECT_EQ(shown[330].controls[3], QString::fromUtf8("Hinzufügen"));
    EXPECT_EQ(shown[330].controls[2], QStringLiteral("Cancle")); // no key: kept
    EXPECT_EQ(shown[311].controls[1020], QStringLiteral("Zielsignal"));
    EXPECT_EQ(shown[340].controls[5], QStringLiteral("Bearbeiten"));
    EXPECT_EQ(shown[347].controls[1202], QStringLiteral("RXD-Bus"));
    EXPECT_EQ(shown[347].title, QStringLiteral("UART")); // 347 has no key
    EXPECT_EQ(shown[349].controls[1191], QStringLiteral("Daten gültig bei CS low"));
}

// English: the built-in table's captions, which are exactly what the dialogs
// show with no language at all; together with the control window the
// dialogs carry every dialog and control key of the built-in file.
TEST_F(DialogLanguage, EnglishShowsTheTemplateCaptionsAndCoversEveryKey)
{
    frame->applyLanguage(0);
    frame->applyLanguage(-1); // back from German: every caption is rewritten
    Holder empty{LanguageTable{}};

    std::set<int> reached;
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        const Captions shown = openAndRead(*frame, c);
        const std::set<int> keyed = expectFollows(shown, c, builtinTable());
        expectStrings(shown, c, builtinTable());
        reached.insert(keyed.begin(), keyed.end());
        if (builtinTable().find(c.id))
            reached.insert(c.id);

        const std::unique_ptr<QDialog> plain = makeDialog(c, window->document(), &empty);
        ASSERT_NE(plain, nullptr);
        const Captions templ = captionsOf(*plain);
        EXPECT_EQ(shown.title, templ.title);
        EXPECT_EQ(shown.controls, templ.controls);
    }
    for (const auto& [id, text] : captionsOf(*frame->controlWindow()).controls)
        if (builtinTable().find(id))
            reached.insert(id);
    // The settings dialog generated for the framework's protocols has captions
    // of its own besides each protocol's settings.
    nx::decoders::ProtocolDecoderSetting can;
    const nx::protocols::Protocol* canProtocol = nx::protocols::findProtocol("can");
    ASSERT_NE(canProtocol, nullptr);
    nx::dialogs::ProtocolDialog generated(*canProtocol, can, "CAN", {}, {}, &empty);
    for (const auto& [id, text] : captionsOf(generated).controls)
        if (const auto expected = builtinTable().find(id)) {
            EXPECT_EQ(text, *expected) << "generated dialog, control " << id;
            reached.insert(id);
        }
    // Its ON box keeps the name its state is read by; the caption is 1244's.
    const auto* on = generated.findChild<QAbstractButton*>(QStringLiteral("enabled"));
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->text(), builtinTable().text(1244));
    reached.insert(1244);

    std::set<int> dialogKeys;
    for (const QString& key : builtinTable().keys()) {
        const int id = key.toInt();
        if (id < 800 && id != 150 && id != 300) // 150, 300: pane titles
            dialogKeys.insert(id);
        else if (id >= 1000 && id < 10000 && id != 8888)
            dialogKeys.insert(id);
    }
    std::vector<int> missing;
    std::set_difference(dialogKeys.begin(), dialogKeys.end(), reached.begin(), reached.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << "keys no dialog carries: " << ::testing::PrintToString(missing);
}

// The device list comes before the frame; keys of other dialogs that share
// its ids (1193 is also UART's "ON/OFF") leave its list and buttons alone.
TEST(DeviceListLanguage, KeepsItsCaptionsUnderAnyLanguage)
{
    Holder german{germanTable()};
    for (QWidget* parent : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&german)}) {
        CDlgDevList dlg({0, 2}, parent);
        EXPECT_EQ(dlg.objectName(), QStringLiteral("363"));
        EXPECT_EQ(dlg.list()->objectName(), QStringLiteral("1193"));
        const Captions c = captionsOf(dlg);
        EXPECT_EQ(c.title, QStringLiteral("USB Device List"));
        EXPECT_EQ(c.controls.at(1), QString::fromUtf8("确定"));
        EXPECT_EQ(c.controls.at(2), QString::fromUtf8("取消"));
        EXPECT_EQ(dlg.list()->headerItem()->text(1), QStringLiteral("Device Name"));
    }
}
