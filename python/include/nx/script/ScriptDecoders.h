#pragma once
// Decoders the user writes in Python, stacked on another decoder of the
// set-up. An instance reads
//   script:file=PATH,on=NAME[,KEY=VALUE...]
// where the file defines one class Decoder (name, settings, __init__(settings),
// decode(frame), finish()). Scripts run in one Python interpreter for the
// whole process, started the first time a script is read (or the one the
// process already runs, inside the velmora module); the interpreter's lock
// is held only while script code runs.
#include <nx/protocols/protocol.h>

#include <functional>
#include <string>

namespace nx::script {

// The id of script instances ("script").
extern const char* const kScriptId;

// Lets parseInstance read `script:` instances in this process. Idempotent.
void enableScriptDecoders();

// Asked before a script is first read for an instance, with the file's
// absolute path and content: true runs it, false refuses the instance with
// `why`. Without one every script named is run.
using ScriptTrust = std::function<bool(const std::string& path, const std::string& content, std::string& why)>;
void setScriptTrust(ScriptTrust trust);

// Reads the script at `path` (again, when `reload`, so that a changed file
// takes effect) and gives the protocol its instances decode with: id
// "script", the class's name as title, the keys file, on and the script's
// own settings. Null with "PATH:LINE: ..." in `error` when the file does
// not load. Later instances and decodes use the file as last read.
const nx::protocols::Protocol* loadScript(const std::string& path, bool reload, std::string& error);

// Whether `p` is the protocol of a script.
bool isScript(const nx::protocols::Protocol* p);

// The absolute form of a script's path, the one it is known by.
std::string scriptPath(const std::string& path);

} // namespace nx::script
