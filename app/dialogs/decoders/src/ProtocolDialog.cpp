/*
 * Generates a dialog for one protocol decoder instance from the protocol's list of SettingSpec.
 * fieldFor builds one widget per setting, seeded from the stored spec when it parses and from the
 * spec's fallback otherwise. Name, glitch (for protocols that are not stacked), colour and an
 * enabled box follow. On OK, valueOf reads each widget back as text, fieldsText joins the values
 * into "id:key=value,…" and parseInstance checks the result, while the name is checked for ',' '='
 * and for clashes with taken names. Only a valid result writes spec, colour and enabled into the
 * caller's setting; otherwise an error label appears and the dialog stays open.
 */
#include "nx/dialogs/decoders/ProtocolDialog.h"

#include "nx/dialogs/decoders/DialogParts.h"

#include <nx/dialogs/ColorButton.h>
#include <nx/language/TranslateDialog.h>
#include <nx/protocols/instance.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace nx::dialogs {

using nx::protocols::SettingSpec;
using nx::protocols::SettingType;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Language keys of the dialog's own captions (the settings' captions are
// the protocol's).
constexpr int kNameCaption = 1245;
constexpr int kGlitchCaption = 1242;
constexpr int kColourCaption = 1243;
constexpr int kOnCaption = 1244;

} // namespace

ProtocolDialog::ProtocolDialog(const nx::protocols::Protocol& protocol, nx::decoders::ProtocolDecoderSetting& setting,
                               std::string defaultName, std::vector<std::string> takenNames,
                               std::vector<std::string> lowerNames, QWidget* parent)
    : QDialog(parent), protocol_(protocol), setting_(setting), taken_(std::move(takenNames)),
      lower_(std::move(lowerNames))
{
    setWindowTitle(qs(protocol.title));
    std::string error;
    std::optional<nx::protocols::Instance> current;
    // If the spec fails to parse, current stays empty, so every field starts at its fallback and
    // the name at defaultName. The parse error text is discarded here.
    if (!setting.spec.empty())
        current = nx::protocols::parseInstance(setting.spec, error);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const SettingSpec& s : protocol.settings) {
        std::string value = s.fallback;
        if (current && current->settings.has(s.key))
            value = current->settings.text(s.key);
        QWidget* field = fieldFor(s, value);
        field->setObjectName(qs(s.key));
        // Widgets are keyed by setting key so valueOf can find them later, and the object name
        // carries the same key.
        fields_[s.key] = field;
        form->addRow(qs(s.label) + (s.required ? QString() : QStringLiteral(" (optional)")), field);
    }
    name_ = new QLineEdit(qs(current && !current->name.empty() ? current->name : defaultName), this);
    name_->setObjectName(QStringLiteral("name"));
    form->addRow(label(kNameCaption, "Name", this), name_);
    if (!protocol.stacked()) {
        // The glitch value is read and written under the key "glitch", so it round-trips through
        // the spec even though protocol.settings does not list it.
        glitch_ = new QLineEdit(current ? qs(current->settings.text("glitch")) : QString(), this);
        glitch_->setObjectName(QStringLiteral("glitch"));
        glitch_->setPlaceholderText(QStringLiteral("off (e.g. 300ns)"));
        glitch_->setToolTip(QStringLiteral("Pulses narrower than this are ignored for decoding"));
        form->addRow(label(kGlitchCaption, "Ignore pulses under", this), glitch_);
    }
    // 0x0000FF00 is the colour that Default restores, which is green in ColorButton's packing.
    color_ = new ColorButton(setting.color, 0x0000FF00, this);
    color_->setObjectName(QStringLiteral("color"));
    form->addRow(label(kColourCaption, "Colour", this), color_);
    // The box keeps its own name (its state is what is read); its caption
    // comes from the language in use here.
    const QString on = nx::language::LanguageText(parent, kOnCaption);
    enabled_ = new QCheckBox(on.isEmpty() ? QStringLiteral("ON") : on, this);
    enabled_->setObjectName(QStringLiteral("enabled"));
    enabled_->setChecked(setting.enabled);
    form->addRow(QString(), enabled_);
    top->addLayout(form);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->setWordWrap(true);
    // Hidden until accept rejects the input.
    error_->hide();
    top->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ProtocolDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProtocolDialog::reject);
    top->addWidget(buttons);
    nx::language::TranslateDialog(*this);
}

QWidget* ProtocolDialog::fieldFor(const SettingSpec& s, const std::string& value)
{
    switch (s.type) {
    case SettingType::Channel: {
        // A missing or unreadable channel parses as negative.
        const int channel = nx::protocols::parseChannel(value);
        if (!s.required) // an optional line (SPI's chip select) may be left out: "none", past the 32 channels
            return channelList(0, channel < 0 ? 32 : channel, this, {QStringLiteral("none")});
        return channelList(0, channel < 0 ? 0 : channel, this);
    }
    case SettingType::Integer: {
        // A QSpinBox holds only an int, so ranges wider than that use a line edit and pass the
        // typed text through unchanged.
        if (s.min < -2147483647.0 || s.max > 2147483647.0) { // wider than a spin box: typed
            auto* edit = new QLineEdit(qs(value), this);
            edit->setPlaceholderText(QStringLiteral("a whole number"));
            return edit;
        }
        auto* box = new QSpinBox(this);
        box->setRange(static_cast<int>(std::max(s.min, -2147483647.0)), static_cast<int>(std::min(s.max, 2147483647.0)));
        // A new instance starts at the description's default (for a
        // required number, such as a bit rate, a typical value), else at
        // the range's minimum.
        bool ok = false;
        const int v = qs(value).toInt(&ok);
        // A value that is not a number, such as an empty fallback, starts the box at its minimum.
        box->setValue(ok ? v : box->minimum());
        return box;
    }
    case SettingType::Choice: {
        auto* list = new QComboBox(this);
        for (const std::string& c : s.choices)
            list->addItem(qs(c));
        // findText returns -1 for an unknown value, and max(0, …) turns that into the first
        // choice.
        list->setCurrentIndex(std::max(0, list->findText(qs(value))));
        return list;
    }
    case SettingType::Instance: {
        auto* list = new QComboBox(this);
        if (!s.required) // a decoder that may read lines of its own instead: "none" first
            list->addItem(QStringLiteral("none"));
        for (const std::string& n : lower_)
            list->addItem(qs(n));
        // With "none" first, an empty value selects "none". A required list with an unknown name
        // selects the first lower decoder.
        list->setCurrentIndex(std::max(0, list->findText(qs(value))));
        return list;
    }
    case SettingType::Channels:
    case SettingType::Time:
    case SettingType::Text:
    case SettingType::Number: {
        auto* edit = new QLineEdit(qs(value), this);
        edit->setPlaceholderText(s.type == SettingType::Time       ? QStringLiteral("e.g. 300ns")
                                 : s.type == SettingType::Channels ? QStringLiteral("e.g. A1+A2+A3")
                                 : s.type == SettingType::Number   ? QStringLiteral("a number, e.g. 1.5")
                                                                   : QString());
        return edit;
    }
    }
    return new QWidget(this);
}

std::string ProtocolDialog::valueOf(const SettingSpec& s) const
{
    QWidget* w = fields_.at(s.key);
    switch (s.type) {
    case SettingType::Channel:
        return nx::protocols::channelName(channelOfList(static_cast<QComboBox*>(w)));
    case SettingType::Integer:
        // fieldFor makes either a spin box or a line edit for Integer, and the cast tells the two
        // apart.
        if (auto* box = qobject_cast<QSpinBox*>(w))
            return std::to_string(box->value());
        return static_cast<QLineEdit*>(w)->text().trimmed().toStdString();
    case SettingType::Choice:
        return static_cast<QComboBox*>(w)->currentText().toStdString();
    case SettingType::Instance:
        // Row 0 of an optional instance list is "none". Returning empty makes fieldsText leave the
        // key out.
        if (!s.required && static_cast<QComboBox*>(w)->currentIndex() == 0)
            return {};
        return static_cast<QComboBox*>(w)->currentText().toStdString();
    case SettingType::Channels:
    case SettingType::Time:
    case SettingType::Text:
    case SettingType::Number:
        return static_cast<QLineEdit*>(w)->text().trimmed().toStdString();
    }
    return {};
}

std::string ProtocolDialog::fieldsText() const
{
    // Protocol id p with setting rate 9600, an empty glitch and the name d1 gives
    // "p:rate=9600,name=d1". Empty values are skipped along with their comma, so first tracks
    // whether a separator is due.
    std::string text = protocol_.id + ":";
    bool first = true;
    auto add = [&](const std::string& key, const std::string& value) {
        if (value.empty())
            return;
        text += (first ? "" : ",") + key + "=" + value;
        first = false;
    };
    for (const SettingSpec& s : protocol_.settings)
        add(s.key, valueOf(s));
    if (glitch_ != nullptr)
        add("glitch", glitch_->text().trimmed().toStdString());
    add("name", name_->text().trimmed().toStdString());
    return text;
}

void ProtocolDialog::accept()
{
    std::string error;
    const std::string name = name_->text().trimmed().toStdString();
    auto instance = nx::protocols::parseInstance(fieldsText(), error);
    // The name checks run only when parsing succeeded, so a parse error is the one shown. Matching
    // against taken_ is exact and case-sensitive.
    if (instance && name.empty())
        error = "the decoder needs a name";
    else if (instance && name.find_first_of(",=") != std::string::npos)
        error = "a name cannot hold ',' or '='";
    else if (instance && std::find(taken_.begin(), taken_.end(), name) != taken_.end())
        error = "another decoder is named '" + name + "'";
    if (!instance || !error.empty()) {
        error_->setText(qs(error));
        error_->show();
        return;
    }
    // The parsed instance's own text is stored rather than the raw fieldsText.
    setting_.spec = instance->text();
    setting_.color = color_->color();
    setting_.enabled = enabled_->isChecked();
    QDialog::accept();
}

} // namespace nx::dialogs
