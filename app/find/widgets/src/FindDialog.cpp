/*
 * Collects what the Find dialog should search for and turns it into a `Condition` for the sample
 * search. `condition` reads the fields of the chosen kind through `parseNumber`, building a bus
 * value's pattern with `busValueCondition`; the packet kind yields no condition, and callers use
 * `packetSearch` and `expression` for it instead. Find Previous and Find Next only emit
 * `findRequested`, leaving the search to whoever listens. `setChoices` refills the bus and
 * edge-channel lists while keeping the chosen rows, and `updateEnabled` enables only the fields
 * the chosen kind uses.
 */
#include "nx/find/FindDialog.h"

#include <nx/language/TranslateDialog.h>
#include <nx/model/Channels.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nx::find {

FindDialog::FindDialog(QWidget* parent)
    : QDialog(parent),
      kind_(new QComboBox(this)),
      bus_(new QComboBox(this)),
      busValue_(new QLineEdit(this)),
      mask_(new QLineEdit(this)),
      value_(new QLineEdit(this)),
      expression_(new QLineEdit(this)),
      channel_(new QComboBox(this)),
      edge_(new QComboBox(this)),
      mark_(new QCheckBox(QStringLiteral("Place a mark there"), this)),
      previous_(new QPushButton(QStringLiteral("Find &Previous"), this)),
      next_(new QPushButton(QStringLiteral("Find &Next"), this)),
      result_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Find"));
    // The order of these items must match `Kind`, because the current index is compared with
    // `Kind` values.
    kind_->addItems({QStringLiteral("Bus value"), QStringLiteral("Channel pattern"), QStringLiteral("Edge"),
                     QStringLiteral("Channel pattern and edge"), QStringLiteral("Decoded packet")});
    expression_->setObjectName(QStringLiteral("findExpression"));
    expression_->setPlaceholderText(QStringLiteral("has NACK, seq(0x47, 0x09), pulse(A13, high) < 200ns"));
    // The edge names are the trigger's, in the language in use.
    const auto edgeName = [this](int textId, const char* english) {
        // Falls back to the English text when the language table gives an empty string for the id.
        const QString text = nx::language::LanguageText(this, textId);
        return text.isEmpty() ? QString::fromLatin1(english) : text;
    };
    // The order must match `Edge` (Rise, Fall, Either), because `condition` casts the current
    // index to `Edge`.
    edge_->addItems({edgeName(10005, "Rise"), edgeName(10006, "Fall"), edgeName(10007, "Rise or Fall")});
    for (QLineEdit* e : {busValue_, mask_, value_})
        e->setPlaceholderText(QStringLiteral("1010b, 1Fh or decimal"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Find:"), kind_);
    form->addRow(QStringLiteral("Bus:"), bus_);
    form->addRow(QStringLiteral("Bus value:"), busValue_);
    form->addRow(QStringLiteral("Channel mask:"), mask_);
    form->addRow(QStringLiteral("Channel levels:"), value_);
    form->addRow(QStringLiteral("Edge channel:"), channel_);
    form->addRow(QStringLiteral("Edge:"), edge_);
    form->addRow(QStringLiteral("Packet filter:"), expression_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(previous_, QDialogButtonBox::ActionRole);
    buttons->addButton(next_, QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    next_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(mark_);
    layout->addWidget(result_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(previous_, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(next_, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
    std::array<std::u16string, 32> labels;
    for (int c = 0; c < 32; ++c)
        labels[static_cast<std::size_t>(c)] = channelLabel(c);
    // Filling the lists with no buses and the default channel labels gives the edge-channel box
    // its 32 entries before any `setChoices` call.
    setChoices({}, labels);
    updateEnabled();
}

void FindDialog::setChoices(const std::vector<BusRecord>& buses, const std::array<std::u16string, 32>& names)
{
    buses_ = buses;
    const int bus = bus_->currentIndex();
    bus_->clear();
    for (const BusRecord& b : buses_)
        bus_->addItem(QString::fromStdU16String(b.name));
    // The earlier bus row is kept only if it still exists after the refill.
    if (bus >= 0 && bus < bus_->count())
        bus_->setCurrentIndex(bus);
    const int channel = channel_->currentIndex();
    channel_->clear();
    for (int row = 0; row < 32; ++row) {
        // Rows follow `channelOfRow`, not channel numbers, so each item stores its channel as
        // data, which `condition` reads back.
        const int ch = channelOfRow[static_cast<std::size_t>(row)];
        const QString label = QString::fromStdU16String(channelLabel(ch));
        const QString name = QString::fromStdU16String(names[static_cast<std::size_t>(ch)]);
        // A channel whose name equals its label shows once; otherwise as "label (name)".
        channel_->addItem(name == label ? label : QStringLiteral("%1 (%2)").arg(label, name), ch);
    }
    // The box always gets 32 entries, so the earlier row still fits; -1 (an empty box on the first
    // fill) becomes row 0.
    channel_->setCurrentIndex(channel >= 0 ? channel : 0);
}

void FindDialog::updateEnabled()
{
    const int k = kind_->currentIndex();
    bus_->setEnabled(k == BusValue);
    busValue_->setEnabled(k == BusValue);
    mask_->setEnabled(k == Pattern || k == PatternAndEdge);
    value_->setEnabled(k == Pattern || k == PatternAndEdge);
    channel_->setEnabled(k == EdgeOnly || k == PatternAndEdge);
    edge_->setEnabled(k == EdgeOnly || k == PatternAndEdge);
    expression_->setEnabled(k == Packet);
}

bool FindDialog::condition(Condition& c, QString* error) const
{
    // Starting from a default condition keeps fields of other kinds out of the result.
    c = Condition{};
    auto number = [error](const QLineEdit* e, const QString& what, std::uint32_t& out) {
        const auto v = parseNumber(e->text().toStdString());
        if (!v) {
            if (error)
                *error = QStringLiteral("%1 '%2' is not a number (1010b, 1Fh or decimal).").arg(what, e->text());
            return false;
        }
        out = *v;
        return true;
    };
    const int k = kind_->currentIndex();
    if (k == Packet) {
        if (error)
            *error = QStringLiteral("A decoded packet is found by its filter expression, not a condition.");
        return false;
    }
    if (k == BusValue) {
        const int b = bus_->currentIndex();
        // Also fails when no buses were given, as `bus_` is then empty.
        if (b < 0 || b >= static_cast<int>(buses_.size())) {
            if (error)
                *error = QStringLiteral("There is no bus to look in.");
            return false;
        }
        std::uint32_t v = 0;
        if (!number(busValue_, QStringLiteral("The bus value"), v))
            return false;
        // The 32-bit number widens to the 64-bit bus value, so members beyond bit 31 must be low.
        c = busValueCondition(buses_[static_cast<std::size_t>(b)], v);
        return true;
    }
    if (k == Pattern || k == PatternAndEdge) {
        if (!number(mask_, QStringLiteral("The channel mask"), c.mask) ||
            !number(value_, QStringLiteral("The channel levels"), c.value))
            return false;
        // Only the plain pattern refuses an empty mask; with an edge, mask 0 leaves an edge-only
        // condition.
        if (k == Pattern && c.mask == 0) {
            if (error)
                *error = QStringLiteral("The channel mask names no channel.");
            return false;
        }
    }
    if (k == EdgeOnly || k == PatternAndEdge) {
        c.edgeChannel = channel_->currentData().toInt();
        // An edge-only search keeps mask 0, so only the edge channel and its direction decide the
        // match.
        c.edge = static_cast<Edge>(edge_->currentIndex());
    }
    return true;
}

bool FindDialog::placeMark() const { return mark_->isChecked(); }

bool FindDialog::packetSearch() const { return kind_->currentIndex() == Packet; }

QString FindDialog::expression() const { return expression_->text(); }

void FindDialog::showResult(const QString& text) { result_->setText(text); }

} // namespace nx::find
