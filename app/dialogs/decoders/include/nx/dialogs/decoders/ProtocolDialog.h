#pragma once
// The settings dialog of a decoder-framework protocol, generated from its
// settings description: a channel list for each channel, a field for
// channel lists and times, a number box with the description's range, a
// list for each choice, the decoder it rides on for stacked protocols; then
// the instance's name, input filter, band colour and whether it is on.
// OK checks the whole set-up as `--decoder` does and says what is wrong
// instead of closing.
#include <nx/decoders/DecoderSettings.h>
#include <nx/protocols/protocol.h>

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace nx::dialogs {

class ColorButton;

class ProtocolDialog : public QDialog {
    Q_OBJECT
public:
    // `setting` is edited in place on OK; its spec may be empty (a new
    // instance, then named `defaultName`). `takenNames` are the names of the
    // set-up's other decoders; `lowerNames` those a stacked protocol may ride on.
    ProtocolDialog(const nx::protocols::Protocol& protocol, nx::decoders::ProtocolDecoderSetting& setting,
                   std::string defaultName, std::vector<std::string> takenNames,
                   std::vector<std::string> lowerNames, QWidget* parent = nullptr);
    void accept() override;

    // The text the fields make, before it is checked.
    std::string fieldsText() const;
    QLabel* errorLabel() const { return error_; }

private:
    QWidget* fieldFor(const nx::protocols::SettingSpec& spec, const std::string& value);
    std::string valueOf(const nx::protocols::SettingSpec& spec) const;

    const nx::protocols::Protocol& protocol_;
    nx::decoders::ProtocolDecoderSetting& setting_;
    std::vector<std::string> taken_;
    std::vector<std::string> lower_;
    std::map<std::string, QWidget*> fields_;
    QLineEdit* name_ = nullptr;
    QLineEdit* glitch_ = nullptr;
    ColorButton* color_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace nx::dialogs
