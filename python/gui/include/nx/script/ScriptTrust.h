#pragma once
// Which Python decoders this user has added on this machine: each script's
// path and the hash of its content, kept in the user's settings. The window
// runs only those; a set-up that names another asks first.
#include <string>
#include <vector>

class QWidget;

namespace nx::decoders {
struct DecoderSettings;
struct ProtocolDecoderSetting;
} // namespace nx::decoders

namespace nx::script {

// The SHA-256 of a script's content, in hex.
std::string contentHash(const std::string& content);

bool isTrusted(const std::string& path, const std::string& content);
// Adds the script as it is now (path and content) to the user's list.
void trust(const std::string& path, const std::string& content);

// From now on the process runs only the scripts of the user's list; an
// instance naming another is refused with a reason the band and table show.
void runTrustedScriptsOnly();

// The file a script instance names ("script:file=PATH,..."), as an absolute
// path; empty when the text is not a script instance.
std::string scriptFileOf(const std::string& spec);

// Asks, for each switched-on script instance of a loaded set-up whose file
// is not on the user's list (or has changed since), whether to run it; a
// script the user accepts joins the list, one refused is switched off (its
// settings stay). Returns the number switched off.
int askAboutScripts(QWidget* parent, std::vector<nx::decoders::ProtocolDecoderSetting>& instances);

} // namespace nx::script
