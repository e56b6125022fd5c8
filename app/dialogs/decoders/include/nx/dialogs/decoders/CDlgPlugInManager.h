#pragma once
// "Plug-in Manager": a check list of the three decoders. "Edit" opens the
// selected decoder's settings dialog, and does nothing when no entry is
// selected. OK switches each decoder on or off by its mark, I2C first and
// unmarked when one of its channels is negative. Cancel applies no mark, but
// the settings changed through "Edit" stay: a decoder that is on is switched
// on again with them, so its lines follow.
//
// Below the three, the instances of the decoder framework's protocols, each
// marked when on: "Add..." offers the protocols and opens the new
// instance's settings, "Edit" opens an instance's, "Remove" takes it out.
// These changes are made on a copy that only OK keeps. "Add Python
// decoder..." picks a script file (added to the user's list of scripts run
// on this machine) and opens its settings; "Reload" reads the selected
// script's file again.
#include <nx/decoders/DecoderSettings.h>

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QMenu;
class QPushButton;

class CDlgPlugInManager : public QDialog {
    Q_OBJECT
public:
    // `apply` switches one decoder on or off (SwitchDecoder on the document).
    using Apply = std::function<void(nx::decoders::DecoderKind kind, bool on)>;

    CDlgPlugInManager(nx::decoders::DecoderSettings& settings, Apply apply, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;

    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return addButton_; }
    QMenu* addMenu() const { return addMenu_; }
    QPushButton* removeButton() const { return removeButton_; }
    QPushButton* addScriptButton() const { return addScriptButton_; }
    // Replaces the file dialog of "Add Python decoder..." (for tests).
    void setScriptChooser(std::function<QString()> choose) { chooseScript_ = std::move(choose); }

private:
    void edit();
    void add(const std::string& protocolId);
    void remove();
    void addScript();
    void reloadScript();
    void addInstanceRow(const nx::decoders::ProtocolDecoderSetting& p);
    // Names of every decoder but the instance at `except` (-1: none).
    std::vector<std::string> namesExcept(int except) const;
    bool editInstance(std::size_t index, const std::string& defaultName);

    nx::decoders::DecoderSettings& s_;
    Apply apply_;
    QListWidget* list_;
    QPushButton* addButton_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* addScriptButton_ = nullptr;
    std::function<QString()> chooseScript_;
    std::array<bool, 3> edited_{}; // settings changed through "Edit", by row
    std::vector<nx::decoders::ProtocolDecoderSetting> instances_; // the framework's, rows 3 on
};
