/*
 * Runs the plug-in manager, a check list in which rows 0 to 2 are the built-in I2C, UART and SPI
 * decoders and rows from 3 on mirror instances_, so row 3 + i always stands for instances_[i].
 * Built-in settings are edited in place through their own dialogs, and each OK there is remembered
 * in edited_. Adding, editing and removing framework instances touch only the instances_ copy.
 * accept switches every built-in decoder by its mark through apply_ and writes the instance marks
 * and the copy back. reject only switches on again the edited decoders that are already on. Every
 * instance operation must keep the rows and instances_ in step.
 */
#include "nx/dialogs/decoders/CDlgPlugInManager.h"

#include "nx/dialogs/decoders/CDlgPlugIIC.h"
#include "nx/dialogs/decoders/CDlgPlugSPI.h"
#include "nx/dialogs/decoders/CDlgPlugUART.h"
#include "nx/dialogs/decoders/DialogParts.h"
#include "nx/dialogs/decoders/ProtocolDialog.h"

#include <nx/language/TranslateDialog.h>
#include <nx/protocols/instance.h>
#include <nx/protocols/registry.h>
#include <nx/script/ScriptDecoders.h>
#include <nx/script/ScriptTrust.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <sstream>

using nx::decoders::DecoderKind;
using namespace nx::dialogs;

CDlgPlugInManager::CDlgPlugInManager(nx::decoders::DecoderSettings& settings, Apply apply, QWidget* parent)
    : QDialog(parent), s_(settings), apply_(std::move(apply))
{
    withId(this, 340);
    setWindowTitle(QStringLiteral("Plug-in Manager"));
    auto* top = new QVBoxLayout(this);
    list_ = withId(new QListWidget(this), 1203);
    // The three built-in rows always come first, in kKinds order, and each starts checked from its
    // decoder's stored enabled flag.
    const std::array<std::pair<const char*, bool>, 3> entries = {
        std::pair{"I2C", s_.iic.enabled != 0}, std::pair{"UART", s_.uart.enabled != 0},
        std::pair{"SPI", s_.spi.enabled != 0}};
    for (const auto& [text, on] : entries) {
        auto* item = new QListWidgetItem(QString::fromLatin1(text), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Instances are edited on a copy so that Cancel can drop those changes. Their rows follow the
    // three built-in rows in the same order.
    instances_ = s_.protocols;
    for (const auto& p : instances_)
        addInstanceRow(p);
    top->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    // Language keys of the buttons added to the described ones.
    addButton_ = withId(buttons->addButton(QStringLiteral("Add..."), QDialogButtonBox::ActionRole), 1240);
    addMenu_ = new QMenu(addButton_);
    // The menu has one entry per registered protocol. The id is captured by value, so each entry
    // adds its own protocol even after the loop ends.
    for (const nx::protocols::Protocol* p : nx::protocols::registry()) {
        const std::string id = p->id;
        addMenu_->addAction(QString::fromStdString(p->title), this, [this, id] { add(id); });
    }
    addButton_->setMenu(addMenu_);
    removeButton_ = withId(buttons->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole), 1241);
    connect(removeButton_, &QPushButton::clicked, this, &CDlgPlugInManager::remove);
    addScriptButton_ =
        withId(buttons->addButton(QStringLiteral("Add Python decoder..."), QDialogButtonBox::ActionRole), 1246);
    connect(addScriptButton_, &QPushButton::clicked, this, &CDlgPlugInManager::addScript);
    auto* reloadButton = withId(buttons->addButton(QStringLiteral("Reload"), QDialogButtonBox::ActionRole), 1247);
    connect(reloadButton, &QPushButton::clicked, this, &CDlgPlugInManager::reloadScript);
    auto* editButton = withId(buttons->addButton(QStringLiteral("Edit"), QDialogButtonBox::ActionRole), 5);
    withId(buttons->addButton(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->addButton(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(editButton, &QPushButton::clicked, this, &CDlgPlugInManager::edit);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugInManager::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugInManager::reject);
    top->addWidget(buttons);
    nx::language::TranslateDialog(*this);
}

namespace {

// The row order of the built-in decoders. accept and reject index it with row numbers 0 to 2.
const DecoderKind kKinds[] = {DecoderKind::I2c, DecoderKind::Uart, DecoderKind::Spi};

// Reads the stored enabled flag, not the row's mark, so that reject can tell whether a decoder is
// on right now.
bool isOn(const nx::decoders::DecoderSettings& s, DecoderKind kind)
{
    switch (kind) {
    case DecoderKind::I2c: return s.iic.enabled != 0;
    case DecoderKind::Uart: return s.uart.enabled != 0;
    case DecoderKind::Spi: return s.spi.enabled != 0;
    }
    return false;
}

} // namespace

// The row text is "name (title)" when the spec parses, the title alone for an unnamed instance,
// and the raw spec when it does not parse. The tooltip always shows the spec.
void CDlgPlugInManager::addInstanceRow(const nx::decoders::ProtocolDecoderSetting& p)
{
    std::string error;
    const auto inst = nx::protocols::parseInstance(p.spec, error);
    QString text = QString::fromStdString(p.spec);
    if (inst)
        text = QString::fromStdString(inst->name.empty() ? inst->protocol->title
                                                         : inst->name + " (" + inst->protocol->title + ")");
    auto* item = new QListWidgetItem(text, list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(QString::fromStdString(p.spec));
}

// The three built-in names are always in the list, and an instance whose spec does not parse adds
// no name. Leaving out the edited instance lets it keep its own name without a clash.
std::vector<std::string> CDlgPlugInManager::namesExcept(int except) const
{
    std::vector<std::string> names = {"I2C", "UART", "SPI"};
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        if (static_cast<int>(i) == except)
            continue;
        std::string error;
        if (const auto inst = nx::protocols::parseInstance(instances_[i].spec, error))
            names.push_back(inst->name);
    }
    return names;
}

bool CDlgPlugInManager::editInstance(std::size_t index, const std::string& defaultName)
{
    nx::decoders::ProtocolDecoderSetting& p = instances_[index];
    std::string error;
    // The protocol id is the spec's text before the first colon. A spec without any colon yields
    // the whole spec.
    const std::string id = p.spec.substr(0, p.spec.find(':'));
    const nx::protocols::Protocol* protocol = nx::protocols::findProtocol(id);
    // A script is not found by its id, so its protocol is loaded from the file named in the spec.
    // If neither lookup gives a protocol, nothing is edited and false is returned.
    if (protocol == nullptr && id == nx::script::kScriptId)
        protocol = nx::script::loadScript(nx::script::scriptFileOf(p.spec), false, error);
    if (protocol == nullptr)
        return false;
    // A stacked decoder rides on a switched-on instance listed before it.
    // The one it reads now stays offered even when switched off, so that
    // opening its settings never moves it to another decoder unasked.
    std::string current;
    // Finds the value of the instance's Instance-type setting, which is the lower decoder it
    // currently reads.
    if (const auto self = nx::protocols::parseInstance(p.spec, error))
        for (const nx::protocols::SettingSpec& spec : protocol->settings)
            if (spec.type == nx::protocols::SettingType::Instance && self->settings.has(spec.key))
                current = self->settings.text(spec.key);
    std::vector<std::string> lower;
    // Only instances listed before this one are offered as lower decoders: the checked ones, plus
    // the one it currently reads.
    for (std::size_t i = 0; i < index; ++i) {
        const auto inst = nx::protocols::parseInstance(instances_[i].spec, error);
        if (inst && (list_->item(static_cast<int>(3 + i))->checkState() == Qt::Checked || inst->name == current))
            lower.push_back(inst->name);
    }
    // The row's mark is copied into the setting first, so the dialog opens with the on/off state
    // the list shows now.
    p.enabled = list_->item(static_cast<int>(3 + index))->checkState() == Qt::Checked;
    nx::decoders::ProtocolDecoderSetting edited = p;
    // A spec that holds only "id:" marks a brand-new instance. Clearing it makes ProtocolDialog
    // treat the instance as new and name it defaultName.
    if (edited.spec == id + ":")
        edited.spec.clear();
    ProtocolDialog dialog(*protocol, edited, defaultName, namesExcept(static_cast<int>(index)), lower, this);
    // On Cancel, instances_[index] and its row stay as they were. add and addScript then remove a
    // new instance themselves.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    p = edited;
    // The row is replaced rather than updated, so its text, mark and tooltip all come from the
    // accepted spec.
    delete list_->takeItem(static_cast<int>(3 + index));
    std::string err;
    const auto inst = nx::protocols::parseInstance(p.spec, err);
    auto* item = new QListWidgetItem(QString::fromStdString(inst->name + " (" + protocol->title + ")"));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(QString::fromStdString(p.spec));
    list_->insertItem(static_cast<int>(3 + index), item);
    list_->setCurrentItem(item);
    return true;
}

void CDlgPlugInManager::add(const std::string& protocolId)
{
    const nx::protocols::Protocol* protocol = nx::protocols::findProtocol(protocolId);
    if (protocol == nullptr)
        return;
    // The new instance is named by its protocol: "CAN", then "CAN2", ...
    const std::vector<std::string> taken = namesExcept(-1);
    std::string name = protocol->title;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = protocol->title + std::to_string(n);
    // The new instance starts with a spec of only its id and a colon, switched on, with colour
    // 0x0000FF00. It gets a row first because editInstance reads the row at 3 + index.
    instances_.push_back({protocolId + ":", 0x0000FF00, true});
    addInstanceRow(instances_.back());
    // While its dialog is open the row shows the name it is given there.
    list_->item(list_->count() - 1)->setText(QString::fromStdString(name + " (" + protocol->title + ")"));
    // A cancelled or failed edit takes the instance and its last row out again, so rows and
    // instances_ stay aligned.
    if (!editInstance(instances_.size() - 1, name)) {
        instances_.pop_back();
        delete list_->takeItem(list_->count() - 1);
    }
}

namespace {

// Reads the whole file in binary mode. It returns false only when the file cannot be opened.
bool readText(const std::string& path, std::string& content)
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

void CDlgPlugInManager::addScript()
{
    const QString title = QStringLiteral("Add Python decoder");
    // The test hook, when set, replaces the file dialog. An empty answer means the user cancelled.
    const QString chosen = chooseScript_ ? chooseScript_()
                                         : QFileDialog::getOpenFileName(this, title, QString(),
                                                                        QStringLiteral("Python decoders (*.py);;All files (*)"));
    if (chosen.isEmpty())
        return;
    const std::string path = nx::script::scriptPath(chosen.toStdString());
    std::string content;
    std::string error;
    if (!readText(path, content)) {
        QMessageBox::warning(this, title, QString::fromStdString(path + ": cannot read the script"));
        return;
    }
    // The spec built below separates its settings with commas ("file=...,on=..."), so a path that
    // contains a comma is refused before it is trusted.
    if (path.find(',') != std::string::npos) {
        QMessageBox::warning(this, title, QString::fromStdString(path + ": a script's path cannot hold a comma"));
        return;
    }
    // Chosen here by the user: the script as it is now may run on this machine.
    nx::script::trust(path, content);
    const nx::protocols::Protocol* protocol = nx::script::loadScript(path, true, error);
    if (protocol == nullptr) {
        QMessageBox::warning(this, title, QString::fromStdString(error));
        return;
    }
    // It reads the frames of a decoder listed before it: the last switched-on one to begin with.
    std::string lower;
    // The loop goes through every instance, so the last checked one becomes the lower decoder. It
    // uses the row marks, not the stored flags.
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        std::string e;
        const auto inst = nx::protocols::parseInstance(instances_[i].spec, e);
        if (inst && list_->item(static_cast<int>(3 + i))->checkState() == Qt::Checked)
            lower = inst->name;
    }
    if (lower.empty()) {
        QMessageBox::warning(this, title,
                             QStringLiteral("A Python decoder reads the frames of another decoder: add and switch on "
                                            "that one first (Add...)."));
        return;
    }
    const std::vector<std::string> taken = namesExcept(-1);
    std::string name = protocol->title;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = protocol->title + std::to_string(n);
    // The spec names the script file and the lower decoder. The instance is then edited like any
    // other, and is dropped again if that edit does not complete.
    instances_.push_back({std::string(nx::script::kScriptId) + ":file=" + path + ",on=" + lower, 0x0000FF00, true});
    addInstanceRow(instances_.back());
    if (!editInstance(instances_.size() - 1, name)) {
        instances_.pop_back();
        delete list_->takeItem(list_->count() - 1);
    }
}

void CDlgPlugInManager::reloadScript()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    const int row = selected.isEmpty() ? -1 : list_->row(selected.front());
    // No selection gives -1, so it is refused here together with the built-in rows. A selected
    // instance that has no script file yields an empty path and is skipped next.
    if (row < 3)
        return;
    const std::string path = nx::script::scriptFileOf(instances_[static_cast<std::size_t>(row - 3)].spec);
    if (path.empty())
        return;
    const QString title = QStringLiteral("Reload");
    std::string content;
    std::string error;
    if (!readText(path, content)) {
        QMessageBox::warning(this, title, QString::fromStdString(path + ": cannot read the script"));
        return;
    }
    // The file's current content is trusted before the reload, so the load accepts the changed
    // script.
    nx::script::trust(path, content); // the user's own change
    if (nx::script::loadScript(path, true, error) == nullptr)
        QMessageBox::warning(this, title, QString::fromStdString(error));
}

void CDlgPlugInManager::remove()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = list_->row(selected.front());
    if (row < 3)
        return; // the three decoders stay; they are switched off by their marks
    // The element and the row are removed at the same offset, so row 3 + i still matches
    // instances_[i].
    instances_.erase(instances_.begin() + (row - 3));
    delete list_->takeItem(row);
}

void CDlgPlugInManager::edit()
{
    // The current row is not enough: the list makes row 0 current, without
    // selecting it, as soon as it takes the focus.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = list_->row(selected.front());
    if (row >= 3) {
        // Only an instance that already exists can be selected here. Its name comes from its spec,
        // so no default name is passed.
        editInstance(static_cast<std::size_t>(row - 3), std::string());
        return;
    }
    int result = QDialog::Rejected;
    switch (row) {
    // Each built-in dialog writes into s_ on its own OK, so Cancel in this manager does not undo
    // those changes.
    case 0: result = CDlgPlugIIC(s_.iic, this).exec(); break;
    case 1: result = CDlgPlugUART(s_.uart, this).exec(); break;
    case 2: result = CDlgPlugSPI(s_.spi, this).exec(); break;
    default: return;
    }
    if (result == QDialog::Accepted) {
        // Only an OK in the decoder's dialog marks the row as edited. reject reads this flag.
        edited_[static_cast<std::size_t>(row)] = true;
    }
}

void CDlgPlugInManager::reject()
{
    // The edited settings stay; a decoder that is on brings its lines in
    // line with them, so that its rows, bands and names agree. Decoders
    // that are off stay off: the marks are not applied.
    for (int i = 0; i < 3; ++i) {
        // Nothing is switched when apply_ is empty.
        if (edited_[static_cast<std::size_t>(i)] && isOn(s_, kKinds[i]) && apply_) {
            apply_(kKinds[i], true);
        }
    }
    QDialog::reject();
}

void CDlgPlugInManager::accept()
{
    // A negative I2C channel unchecks its row before the marks are applied, so I2C is switched off
    // in that case.
    if (s_.iic.sclChannel < 0 || s_.iic.sdaChannel < 0) {
        list_->item(0)->setCheckState(Qt::Unchecked);
    }
    for (int i = 0; i < 3; ++i) {
        // Every built-in decoder is switched, on or off, by its mark, in the order I2C, UART, SPI.
        if (apply_) {
            apply_(kKinds[i], list_->item(i)->checkState() == Qt::Checked);
        }
    }
    // Instance marks become their enabled flags before the copy replaces s_.protocols.
    for (std::size_t i = 0; i < instances_.size(); ++i)
        instances_[i].enabled = list_->item(static_cast<int>(3 + i))->checkState() == Qt::Checked;
    s_.protocols = instances_;
    QDialog::accept();
}
