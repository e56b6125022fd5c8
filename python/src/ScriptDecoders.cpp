// User decoders in Python: loading a script into a protocol description,
// and the decoder that hands the lower instance's frames to the script's
// decode() and turns what it returns into rows.
//
// Only the Python C API is used here: the frame handed to decode() is a
// small type of our own whose attributes are made when read, and an object
// the script did not keep is filled again for the next frame, so a frame
// costs little more than the call itself.
#include "nx/script/ScriptDecoders.h"

#include "python_runtime.h"

#include <nx/protocols/decode_watch.h>
#include <nx/protocols/sources.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace nx::script {

// Loads Python decoder scripts into a library keyed by absolute path, checks each script's Decoder
// class (a decode method, an optional settings dict and name) and fills a Protocol registered
// under the "script" id. makeScriptDecoder creates an instance of that class from the user's
// settings. ScriptDecoder::decode takes the interpreter lock and walks the lower instance's rows.
// It calls the script's decode() with a reused Frame object and turns each returned dict into a
// row, adding new kind and flag names to the shared Protocol under the script's mutex. takeError
// turns Python errors into "FILE:LINE: Type: message" strings, and loadScript starts Python before
// any compile.
const char* const kScriptId = "script";

namespace {

using nx::protocols::Decoder;
using nx::protocols::Frame;
using nx::protocols::Frames;
using nx::protocols::Input;
using nx::protocols::Protocol;
using nx::protocols::Settings;
using nx::protocols::SettingSpec;
using nx::protocols::SettingType;

// Kinds index frames in one byte; flags are the bits of a word.
constexpr std::size_t kMaxKinds = 256;
// The 32 matches the shifts in flagTuple and the `1u << index` in addRow.
constexpr std::size_t kMaxFlags = 32;
// Frames between two looks at the cancel flag.
constexpr std::size_t kCancelStride = 4096;

// ---------------------------------------------------------------------------
// Loaded scripts, by absolute path. An entry lives as long as the process:
// instances keep a pointer to its protocol. Reading a file again replaces the
// class and the settings; the kinds and flags named so far stay, since rows
// already decoded index them.

struct Script {
    // Also held while compileScript swaps in the new class and settings, and while
    // makeScriptDecoder reads both, so either sees one consistent description.
    std::mutex names; // guards adding kinds and flags while decoders run
    // Handed out by address from loadScript. After a successful compile its settings start with
    // file and on, and its kinds and flags only grow.
    Protocol protocol;
    std::string path;
    // The text last compiled successfully: loadScript restores it when a new compile fails, and
    // every lineStarting lookup searches it.
    std::string content;
    // Null until the first successful compile, and loadScript treats null as not loaded.
    PyObject* decoderClass = nullptr; // strong; never released
    int decodeLine = 1;               // the line of `def decode`, for faults in what it returns
};

// All loaded scripts and the trust check, both guarded by lock; the lock is released before any
// file reading or Python work.
struct Library {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Script>> byPath;
    // Copied out under the lock in loadScript, so a setScriptTrust made during a load does not
    // change that load's check.
    ScriptTrust trust;
};

// Never deleted, so the map and the Scripts it owns stay valid through process exit.
Library& library()
{
    static Library* l = new Library; // outlives every static that might decode at exit
    return *l;
}

// Declared ahead because compileScript stores it in Protocol::make.
std::unique_ptr<Decoder> makeScriptDecoder(const Settings& settings, double samplePeriod, std::string& error);

// Reads the whole file in binary mode, so the bytes reach Python unchanged; content is assigned
// only on success.
bool readFile(const std::string& path, std::string& content, std::string& error)
{
    // With the error code, is_directory does not throw; a failed check falls through to the open
    // attempt, which reports it.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a script";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the script (missing or unreadable)";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return true;
}

// The first line of `content` whose text after its indentation starts with
// `start`; `fallback` when none does.
int lineStarting(const std::string& content, std::string_view start, int fallback)
{
    int line = 1;
    std::size_t at = 0;
    // The bound is `<=` so a last line without a newline is still checked. For example, "a\nb"
    // checks "a" (0..1), then "b" (2..3); at then becomes 4 and the loop stops.
    while (at <= content.size()) {
        const std::size_t end = std::min(content.find('\n', at), content.size());
        std::string_view text(content.data() + at, end - at);
        const std::size_t first = text.find_first_not_of(" \t");
        // rfind from position 0 is a prefix test, and the npos check skips blank or
        // whitespace-only lines.
        if (first != std::string_view::npos && text.substr(first).rfind(start, 0) == 0)
            return line;
        at = end + 1;
        ++line;
    }
    return fallback;
}

// Empty for null, or for anything that is not a str (the conversion fails and its error is
// cleared), so callers cannot tell an empty string from a failure.
std::string utf8(PyObject* o)
{
    Py_ssize_t size = 0;
    const char* text = o != nullptr ? PyUnicode_AsUTF8AndSize(o, &size) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        return {};
    }
    return std::string(text, static_cast<std::size_t>(size));
}

// Gives str(o) as UTF-8, or empty if str() raises; that error is cleared so it does not leak into
// the caller's own error handling.
std::string pyText(PyObject* o)
{
    PyObject* s = PyObject_Str(o);
    std::string out = utf8(s);
    Py_XDECREF(s);
    if (s == nullptr)
        PyErr_Clear();
    return out;
}

// The error Python is raising as "FILE:LINE: Type: message", the line being
// the innermost one of the script's own file in the traceback (the line of a
// syntax error), else `fallbackLine`. Clears the error.
std::string takeError(const std::string& path, int fallbackLine)
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* tb = nullptr;
    // Fetch hands over ownership of all three references, which are released at the end.
    // Normalizing turns a bare type or argument into an exception instance, so its attributes can
    // be read.
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    int line = fallbackLine;
    std::string file = path;
    std::string message;
    // A syntax error carries its position as attributes, not in a traceback frame of the script.
    if (type != nullptr && PyErr_GivenExceptionMatches(type, PyExc_SyntaxError) && value != nullptr) {
        if (PyObject* l = PyObject_GetAttrString(value, "lineno")) {
            if (PyLong_Check(l))
                line = static_cast<int>(PyLong_AsLong(l));
            Py_DECREF(l);
        }
        if (PyObject* m = PyObject_GetAttrString(value, "msg")) {
            message = pyText(m);
            Py_DECREF(m);
        }
        if (PyObject* f = PyObject_GetAttrString(value, "filename")) { // a module the script imports
            // An empty or non-str filename keeps the script's own path.
            if (PyUnicode_Check(f) && !utf8(f).empty())
                file = utf8(f);
            Py_DECREF(f);
        }
        // Drops the AttributeError left by any attribute that was missing.
        PyErr_Clear();
    } else {
        // Walks from the outermost frame inward, so the last frame whose code file equals the
        // script path wins: the innermost script line. The comparison uses the path handed to
        // Py_CompileString, which is the normalized absolute one.
        for (PyObject* t = tb; t != nullptr && t != Py_None;) {
            PyObject* frame = PyObject_GetAttrString(t, "tb_frame");
            PyObject* code = frame != nullptr ? PyObject_GetAttrString(frame, "f_code") : nullptr;
            PyObject* name = code != nullptr ? PyObject_GetAttrString(code, "co_filename") : nullptr;
            if (name != nullptr && utf8(name) == path) {
                if (PyObject* l = PyObject_GetAttrString(t, "tb_lineno")) {
                    line = static_cast<int>(PyLong_AsLong(l));
                    Py_DECREF(l);
                }
            }
            Py_XDECREF(name);
            Py_XDECREF(code);
            Py_XDECREF(frame);
            PyObject* next = PyObject_GetAttrString(t, "tb_next");
            Py_XDECREF(next); // the traceback keeps it alive
            t = next;
        }
        // Attribute lookups during the walk may have raised; cleared before str(value) is taken.
        PyErr_Clear();
        if (value != nullptr)
            message = pyText(value);
    }
    std::string out = file + ":" + std::to_string(line) + ": ";
    out += type != nullptr ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "error";
    if (!message.empty())
        out += ": " + message;
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return out;
}

// The keys refused as script setting names; file and on are the two settings every script protocol
// starts with.
bool reservedKey(const std::string& key)
{
    return key == "file" || key == "on" || key == "name" || key == "glitch";
}

// The settings description of the script's `settings` dict.
bool describeSettings(PyObject* dict, const std::string& where, std::vector<SettingSpec>& out, std::string& error)
{
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    // PyDict_Next yields borrowed references in insertion order, so the settings keep the order
    // the script wrote them in.
    while (PyDict_Next(dict, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            error = where + "settings: the keys must be strings, not " + pyText(key);
            return false;
        }
        SettingSpec s;
        s.key = utf8(key);
        s.label = s.key;
        // Refuses the separators of the instance text "script:file=PATH,on=NAME,KEY=VALUE"; for
        // example, "rate hz" or "a=b" is refused.
        if (s.key.empty() || s.key.find_first_of(",=: ") != std::string::npos || reservedKey(s.key)) {
            error = where + "settings: '" + s.key +
                    "' cannot be a key (empty, holding , = : or a space, or one of file, on, name, glitch)";
            return false;
        }
        // bool is a subclass of int in Python, so True has to be refused before the int test, or
        // it would become the integer 1.
        if (PyBool_Check(value)) {
            error = where + "settings['" + s.key + "']: a default is an int, a float, a string or a list of choices";
            return false;
        }
        if (PyLong_Check(value)) {
            int overflow = 0;
            // The default must fit a signed 64-bit integer, and users are offered the full long
            // long range.
            const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
            if (overflow != 0) {
                error = where + "settings['" + s.key + "']: the default does not fit in 64 bits";
                return false;
            }
            s.type = SettingType::Integer;
            s.min = static_cast<double>(std::numeric_limits<long long>::min());
            s.max = static_cast<double>(std::numeric_limits<long long>::max());
            s.fallback = std::to_string(v);
        } else if (PyFloat_Check(value)) {
            s.type = SettingType::Number;
            s.min = -std::numeric_limits<double>::max();
            s.max = std::numeric_limits<double>::max();
            std::string canonical;
            // Passes the float's Python text through the setting's own normalisation to get its
            // canonical form; any failure there is reported as a non-finite default, and its own
            // message is replaced.
            if (!nx::protocols::normaliseSetting(s, pyText(value), canonical, error)) {
                error = where + "settings['" + s.key + "']: the default must be a finite number";
                return false;
            }
            s.fallback = canonical;
        } else if (PyUnicode_Check(value)) {
            s.type = SettingType::Text;
            s.fallback = utf8(value);
            // A comma would split the instance text into two items.
            if (s.fallback.find(',') != std::string::npos) {
                error = where + "settings['" + s.key + "']: a text setting cannot hold a comma";
                return false;
            }
        } else if (PyList_Check(value) || PyTuple_Check(value)) {
            s.type = SettingType::Choice;
            // For a list or tuple this returns a new reference to the same sequence; n is its
            // length, and the first choice becomes the default.
            PyObject* items = PySequence_Fast(value, "choices");
            const Py_ssize_t n = items != nullptr ? PySequence_Fast_GET_SIZE(items) : 0;
            for (Py_ssize_t i = 0; i < n; ++i) {
                PyObject* c = PySequence_Fast_GET_ITEM(items, i);
                const std::string text = PyUnicode_Check(c) ? utf8(c) : std::string();
                if (!PyUnicode_Check(c) || text.empty() || text.find(',') != std::string::npos) {
                    error = where + "settings['" + s.key + "']: choices are non-empty strings without a comma";
                    Py_XDECREF(items);
                    return false;
                }
                s.choices.push_back(text);
            }
            Py_XDECREF(items);
            if (s.choices.empty()) {
                error = where + "settings['" + s.key + "']: a list of choices needs at least one";
                return false;
            }
            s.fallback = s.choices.front();
        } else {
            error = where + "settings['" + s.key + "']: a default is an int, a float, a string or a list of choices, not " +
                    std::string(Py_TYPE(value)->tp_name);
            return false;
        }
        out.push_back(std::move(s));
    }
    return true;
}

// Compiles and runs the file in a module of its own; fills `script` from
// its Decoder class. The interpreter's lock is held.
bool compileScript(Script& script, std::string& error)
{
    const std::string& path = script.path;
    // The path given here becomes co_filename, which takeError compares against to find the
    // script's lines in a traceback.
    PyObject* code = Py_CompileString(script.content.c_str(), path.c_str(), Py_file_input);
    if (code == nullptr) {
        error = takeError(path, 1);
        return false;
    }
    // The module is named after the file stem, e.g. nx_script_uart for /x/uart.py; PyModule_New
    // does not add it to sys.modules.
    PyObject* module = PyModule_New(("nx_script_" + std::filesystem::path(path).stem().string()).c_str());
    PyObject* globals = module != nullptr ? PyModule_GetDict(module) : nullptr; // borrowed
    if (globals == nullptr) {
        Py_DECREF(code);
        Py_XDECREF(module);
        error = takeError(path, 1);
        return false;
    }
    PyObject* file = PyUnicode_FromString(path.c_str());
    // __file__ lets the script locate files beside it, and __builtins__ is set explicitly for the
    // code run below.
    PyDict_SetItemString(globals, "__file__", file);
    Py_XDECREF(file);
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    // The script's folder first on the import path, so that it may import its neighbours.
    if (PyObject* sysPath = PySys_GetObject("path")) { // borrowed
        PyObject* folder = PyUnicode_FromString(std::filesystem::path(path).parent_path().c_str());
        // PySequence_Contains returns 0 only when the folder is absent, so a folder is inserted
        // once; an error (-1) also skips the insert and is cleared below.
        if (folder != nullptr && PySequence_Contains(sysPath, folder) == 0)
            PyList_Insert(sysPath, 0, folder);
        Py_XDECREF(folder);
        PyErr_Clear();
    }
    // Runs the module body with the module dict as both globals and locals, so top-level
    // definitions such as Decoder land in globals.
    PyObject* result = PyEval_EvalCode(code, globals, globals);
    Py_DECREF(code);
    if (result == nullptr) {
        error = takeError(path, 1);
        Py_DECREF(module);
        return false;
    }
    Py_DECREF(result);
    const int classLine = lineStarting(script.content, "class Decoder", 1);
    const std::string at = path + ":" + std::to_string(classLine) + ": ";
    PyObject* cls = PyDict_GetItemString(globals, "Decoder"); // borrowed
    if (cls == nullptr || !PyType_Check(cls)) {
        error = path + ":1: defines no class Decoder";
        Py_DECREF(module);
        return false;
    }
    // Looked up on the class, not an instance, so any callable class attribute named decode
    // passes.
    PyObject* decode = PyObject_GetAttrString(cls, "decode");
    const bool callable = decode != nullptr && PyCallable_Check(decode);
    Py_XDECREF(decode);
    PyErr_Clear();
    if (!callable) {
        error = at + "class Decoder has no method decode(self, frame)";
        Py_DECREF(module);
        return false;
    }
    std::vector<SettingSpec> settings;
    if (PyObject* given = PyObject_GetAttrString(cls, "settings")) {
        const std::string where = path + ":" + std::to_string(lineStarting(script.content, "settings", classLine)) + ": ";
        // For a non-dict, ok stays false and the type message is the error; describeSettings stops
        // at the first bad entry.
        const bool ok = PyDict_Check(given) ? describeSettings(given, where, settings, error) : false;
        if (!PyDict_Check(given))
            error = where + "settings must be a dict of keys and defaults, not " + std::string(Py_TYPE(given)->tp_name);
        Py_DECREF(given);
        if (!ok) {
            Py_DECREF(module);
            return false;
        }
    }
    // Clears the AttributeError left when the class has no settings attribute.
    PyErr_Clear();
    std::string title = std::filesystem::path(path).stem().string();
    if (PyObject* name = PyObject_GetAttrString(cls, "name")) {
        const bool text = PyUnicode_Check(name);
        const std::string given = text ? utf8(name) : std::string();
        Py_DECREF(name);
        // Without a name attribute the title stays the file stem; a given name must be a non-empty
        // str without , or =.
        if (!text || given.empty() || given.find_first_of(",=") != std::string::npos) {
            error = path + ":" + std::to_string(lineStarting(script.content, "name", classLine)) +
                    ": name must be a non-empty string without , or =";
            Py_DECREF(module);
            return false;
        }
        title = given;
    }
    PyErr_Clear();
    int decodeLine = lineStarting(script.content, "def decode", classLine);

    // All checked: the script takes the new class and description.
    const std::lock_guard<std::mutex> hold(script.names);
    Protocol& p = script.protocol;
    p.id = kScriptId;
    p.title = title;
    p.settings.clear();
    // These two come first; makeScriptDecoder skips them by starting at index 2.
    p.settings.push_back({.key = "file", .label = "Script", .type = SettingType::Text, .required = true});
    p.settings.push_back({.key = "on", .label = "Frames of", .type = SettingType::Instance, .required = true});
    for (SettingSpec& s : settings)
        p.settings.push_back(std::move(s));
    p.make = makeScriptDecoder;
    // Reserved on the first compile; later compiles see the capacity and leave the lists as they
    // are.
    if (p.kinds.capacity() < kMaxKinds) {
        p.kinds.reserve(kMaxKinds); // rows index kinds while a decode adds to them: they never move
        p.flags.reserve(kMaxFlags);
    }
    Py_INCREF(cls);
    script.decoderClass = cls; // the previous class stays alive for decoders made from it
    script.decodeLine = decodeLine;
    Py_DECREF(module); // the class keeps what it needs
    return true;
}

// The protocol of a `script:` instance from its settings text.
const Protocol* scriptSource(std::string_view text, std::string& error)
{
    std::string file;
    // Splits on commas and keeps the last file= item, leaving other items such as on= alone; e.g.
    // "file=a.py,on=uart" gives a.py.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.rfind("file=", 0) == 0)
            file = std::string(item.substr(5));
    }
    if (file.empty()) {
        error = "file=PATH names the script (script:file=PATH,on=NAME[,KEY=VALUE...])";
        return nullptr;
    }
    // Does not reread a file that is already loaded, but loadScript still runs the trust check on
    // its stored text.
    return loadScript(file, false, error);
}

Script* findScript(const std::string& path)
{
    Library& l = library();
    const std::lock_guard<std::mutex> hold(l.lock);
    // Normalized the same way loadScript keys the map, so relative and absolute spellings of one
    // file find the same entry.
    const auto it = l.byPath.find(scriptPath(path));
    return it == l.byPath.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// The frame handed to decode().

struct FrameObject {
    PyObject_HEAD
    std::uint64_t value;
    std::uint32_t start;
    std::uint32_t end;
    int hasValue;
    PyObject* kind;    // strong
    PyObject* decoder; // strong
    PyObject* flags;   // strong: a tuple of str
    PyObject* text;    // strong or null: a text value
};

// A heap type made by PyType_FromSpec is referenced by each of its instances, hence the type's
// decref after freeing.
void frameDealloc(PyObject* self)
{
    auto* f = reinterpret_cast<FrameObject*>(self);
    Py_XDECREF(f->kind);
    Py_XDECREF(f->decoder);
    Py_XDECREF(f->flags);
    Py_XDECREF(f->text);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* frameStart(PyObject* self, void*) { return PyLong_FromUnsignedLong(reinterpret_cast<FrameObject*>(self)->start); }
PyObject* frameEnd(PyObject* self, void*) { return PyLong_FromUnsignedLong(reinterpret_cast<FrameObject*>(self)->end); }
PyObject* frameKind(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<FrameObject*>(self)->kind); }
PyObject* frameDecoder(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<FrameObject*>(self)->decoder); }
PyObject* frameFlags(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<FrameObject*>(self)->flags); }
// A text row gives a str, a row without a bit width gives None, and any other row gives the int;
// text is checked first.
PyObject* frameValue(PyObject* self, void*)
{
    auto* f = reinterpret_cast<FrameObject*>(self);
    if (f->text != nullptr)
        return Py_NewRef(f->text);
    if (f->hasValue == 0)
        Py_RETURN_NONE;
    return PyLong_FromUnsignedLongLong(f->value);
}

PyObject* frameRepr(PyObject* self)
{
    auto* f = reinterpret_cast<FrameObject*>(self);
    // A new reference, taken for %R and released after formatting.
    PyObject* value = frameValue(self, nullptr);
    PyObject* out = PyUnicode_FromFormat("Frame(start=%lu, end=%lu, decoder=%R, kind=%R, value=%R, flags=%R)",
                                         static_cast<unsigned long>(f->start), static_cast<unsigned long>(f->end),
                                         f->decoder, f->kind, value, f->flags);
    Py_XDECREF(value);
    return out;
}

// All read-only, with no setters; line shares decoder's getter, so both return the lower
// instance's name.
PyGetSetDef kFrameAttributes[] = {
    {"start", frameStart, nullptr, "first sample", nullptr},
    {"end", frameEnd, nullptr, "last sample", nullptr},
    {"kind", frameKind, nullptr, "the Kind column", nullptr},
    {"decoder", frameDecoder, nullptr, "the Decoder column: the lower instance's name", nullptr},
    {"line", frameDecoder, nullptr, "the Line column", nullptr},
    {"value", frameValue, nullptr, "an int, a str for a text, None for a condition", nullptr},
    {"flags", frameFlags, nullptr, "a tuple of flag names", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject* frameType()
{
    static PyTypeObject* type = nullptr; // made once, under the interpreter's lock
    if (type != nullptr)
        return type;
    static PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(frameDealloc)},
        {Py_tp_getset, kFrameAttributes},
        {Py_tp_repr, reinterpret_cast<void*>(frameRepr)},
        {Py_tp_doc, const_cast<char*>("One frame of the lower decoder.")},
        {0, nullptr},
    };
    static PyType_Spec spec = {"velmora.Frame", sizeof(FrameObject), 0, Py_TPFLAGS_DEFAULT, slots};
    // On failure type stays null and the next call tries again; run reports the pending Python
    // error.
    type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    return type;
}

// ---------------------------------------------------------------------------

class Gil {
public:
    // The Ensure/Release pair lets any native thread call into Python, and it nests when the
    // thread already holds the lock.
    Gil() : state_(PyGILState_Ensure()) {}
    ~Gil() { PyGILState_Release(state_); }
    Gil(const Gil&) = delete;
    Gil& operator=(const Gil&) = delete;

private:
    PyGILState_STATE state_;
};

// A strong reference released on leaving scope.
struct Ref {
    PyObject* o = nullptr;
    explicit Ref(PyObject* x = nullptr) : o(x) {}
    ~Ref() { Py_XDECREF(o); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Takes ownership of x after releasing the object held before.
    void reset(PyObject* x)
    {
        Py_XDECREF(o);
        o = x;
    }
};

// One per instance: it owns an instance of the script's Decoder class and the lower instance's
// name, and refers to the library's Script, whose entry lasts for the process.
class ScriptDecoder final : public Decoder {
public:
    ScriptDecoder(Script& script, PyObject* instance, std::string lowerName)
        : script_(script), instance_(instance), lowerName_(std::move(lowerName))
    {
    }
    // Takes the lock because the instance may be destroyed on any thread.
    ~ScriptDecoder() override
    {
        const Gil gil;
        Py_XDECREF(instance_);
    }

    void decode(const Input& input, Frames& out) override
    {
        std::string failure;
        {
            const Gil gil;
            // run appends to out as it goes, so rows added before a failure stay in out.
            failure = run(input, out);
        }
        // Rows in time order, whatever order the script gave them in.
        auto byStart = [](const Frame& a, const Frame& b) { return a.start < b.start; };
        // The check avoids a sort in the common case; the stable sort keeps rows with equal start
        // in the script's order.
        if (!std::is_sorted(out.rows.begin(), out.rows.end(), byStart))
            std::stable_sort(out.rows.begin(), out.rows.end(), byStart);
        // Thrown only after the lock is released and the rows are sorted.
        if (!failure.empty())
            throw std::runtime_error(failure);
    }

private:
    // Decodes with the lock held; the message of a failure, else empty.
    std::string run(const Input& input, Frames& out)
    {
        const std::string& path = script_.path;
        PyTypeObject* type = frameType();
        if (type == nullptr)
            return takeError(path, 1);
        // The bound method is fetched once per decode rather than once per frame.
        Ref decode(PyObject_GetAttrString(instance_, "decode"));
        if (decode.o == nullptr)
            return takeError(path, script_.decodeLine);
        Ref decoderName(PyUnicode_FromString(lowerName_.c_str()));
        Ref noFlags(PyTuple_New(0));
        Ref kindIndex(PyDict_New());
        Ref flagIndex(PyDict_New());
        std::vector<PyObject*> lowerKinds; // strong, released below
        struct Release {
            std::vector<PyObject*>& v;
            std::unordered_map<std::uint32_t, PyObject*>& m;
            ~Release()
            {
                for (PyObject* o : v)
                    Py_XDECREF(o);
                for (auto& [bits, o] : m)
                    Py_XDECREF(o);
            }
        };
        std::unordered_map<std::uint32_t, PyObject*> flagTuples;
        // Releases what both containers hold on every return path from run.
        const Release release{lowerKinds, flagTuples};
        if (input.lowerKinds != nullptr)
            for (const std::string& k : *input.lowerKinds)
                lowerKinds.push_back(PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size())));
        if (decoderName.o == nullptr || noFlags.o == nullptr || kindIndex.o == nullptr || flagIndex.o == nullptr)
            return takeError(path, 1);

        // Borrowed for nameIndex; the dicts themselves are owned by kindIndex and flagIndex until
        // run returns.
        kindIndex_ = kindIndex.o;
        flagIndex_ = flagIndex.o;
        FrameObject* frame = nullptr;
        std::string failure;
        if (input.lower != nullptr) {
            const Frames& lower = *input.lower;
            const std::size_t count = lower.rows.size();
            // Shown with its progress while it runs; the user may stop it.
            nx::protocols::LongDecode watch(script_.protocol.title);
            for (std::size_t i = 0; i < count; ++i) {
                // Also checked at i = 0, so a cancel already set stops before the first frame. An
                // external cancel ends quietly; a user stop is reported as a failure.
                if (i % kCancelStride == 0) {
                    if (input.cancel != nullptr && *input.cancel != 0)
                        break;
                    if (watch.stopRequested()) {
                        failure = "cancelled";
                        break;
                    }
                    watch.progress(i, count);
                }
                const Frame& f = lower.rows[i];
                // A new frame starts with null slots, so replace and Py_CLEAR below find no old
                // references.
                if (frame == nullptr) {
                    frame = PyObject_New(FrameObject, type);
                    if (frame == nullptr)
                        return takeError(path, 1);
                    frame->kind = frame->decoder = frame->flags = frame->text = nullptr;
                }
                frame->start = f.start;
                frame->end = f.end;
                frame->value = f.value;
                // bits 0 marks a row without a numeric value, which the script sees as None.
                frame->hasValue = f.bits != 0 ? 1 : 0;
                // A kind index past the end of the lower kinds list falls back to the decoder
                // name.
                PyObject* kind = f.kind < lowerKinds.size() ? lowerKinds[f.kind] : decoderName.o;
                replace(frame->kind, kind);
                replace(frame->decoder, decoderName.o);
                // Flag tuples are cached per bit pattern for this decode; the cache keeps its own
                // reference and replace adds the frame's.
                replace(frame->flags, f.flags == 0 ? noFlags.o : flagTuple(f.flags, input, flagTuples));
                // Keeps the previous frame's text from showing up on a row that has none.
                Py_CLEAR(frame->text);
                if (f.text != 0) {
                    const std::string_view t = lower.textOf(f);
                    // Invalid UTF-8 becomes replacement characters instead of raising.
                    frame->text = PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace");
                }
                PyObject* arg = reinterpret_cast<PyObject*>(frame);
                PyObject* result = PyObject_Vectorcall(decode.o, &arg, 1, nullptr);
                // A count of 1 means only this function holds the frame, so it is refilled next
                // time. Otherwise the script holds it, for example in a list it appended to, and
                // refilling it would change what the script kept.
                if (Py_REFCNT(arg) != 1) { // the script kept the frame: the next one is a new object
                    Py_DECREF(arg);
                    frame = nullptr;
                }
                if (result == nullptr) {
                    failure = takeError(path, script_.decodeLine);
                    break;
                }
                // Rows are converted at once, so a failure stops the loop and keeps the rows of
                // earlier frames.
                failure = addRows(result, out, "decode");
                Py_DECREF(result);
                if (!failure.empty())
                    break;
            }
        }
        // Releases the reused frame, or does nothing if the last one was handed over.
        Py_XDECREF(reinterpret_cast<PyObject*>(frame));
        // finish runs after the frames unless a failure occurred (a user stop included) or an
        // external cancel was set.
        if (failure.empty() && (input.cancel == nullptr || *input.cancel == 0) &&
            PyObject_HasAttrString(instance_, "finish")) {
            PyObject* result = PyObject_CallMethod(instance_, "finish", nullptr);
            if (result == nullptr) {
                // When no "def finish" text is found, the line falls back to decode's.
                failure = takeError(path, lineStarting(script_.content, "def finish", script_.decodeLine));
            } else {
                failure = addRows(result, out, "finish");
                Py_DECREF(result);
            }
        }
        kindIndex_ = flagIndex_ = nullptr;
        return failure;
    }

    // The new reference is added before the old is dropped; the equality check returns early when
    // both are the same object.
    static void replace(PyObject*& slot, PyObject* with)
    {
        if (slot == with)
            return;
        Py_XINCREF(with);
        Py_XDECREF(slot);
        slot = with;
    }

    // Returns a borrowed tuple owned by the cache. Names come from the lower instance's flag list,
    // else "flagN"; e.g. bits 0b101 with flags [a, b] give ("a", "flag2").
    static PyObject* flagTuple(std::uint32_t bits, const Input& input,
                               std::unordered_map<std::uint32_t, PyObject*>& cache)
    {
        auto it = cache.find(bits);
        if (it != cache.end())
            return it->second;
        std::vector<std::string> names;
        for (std::uint32_t b = 0; b < 32; ++b)
            if ((bits >> b) & 1u)
                names.push_back(input.lowerFlags != nullptr && b < input.lowerFlags->size()
                                    ? (*input.lowerFlags)[b]
                                    : "flag" + std::to_string(b));
        PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(names.size()));
        for (std::size_t k = 0; t != nullptr && k < names.size(); ++k)
            PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), PyUnicode_FromString(names[k].c_str()));
        cache.emplace(bits, t);
        return t;
    }

    // The index of a kind or flag name, added to the protocol the first time.
    std::string nameIndex(PyObject* name, bool isKind, std::size_t& index)
    {
        PyObject* cache = isKind ? kindIndex_ : flagIndex_;
        // The per-decode dict saves taking the mutex and searching the shared list for a name
        // already seen.
        if (PyObject* known = PyDict_GetItemWithError(cache, name)) { // borrowed
            index = PyLong_AsSize_t(known);
            return {};
        }
        PyErr_Clear();
        const std::string text = utf8(name);
        // Also refuses carriage returns and newlines; e.g. "start bit" is refused, while
        // "start_bit" is accepted.
        if (text.empty() || text.find_first_of(" ,\r\n") != std::string::npos)
            return std::string(isKind ? "a kind" : "a flag") +
                   " that is not a non-empty string without spaces or commas: '" + text + "'";
        {
            // The lists belong to the protocol shared by every decoder of this script, so a name
            // keeps one index across instances and reloads.
            const std::lock_guard<std::mutex> hold(script_.names);
            std::vector<std::string>& names = isKind ? script_.protocol.kinds : script_.protocol.flags;
            const auto it = std::find(names.begin(), names.end(), text);
            if (it == names.end()) {
                // The limits keep a kind index within the uint8 kind and a flag index within the
                // 32-bit flag word.
                if (names.size() >= (isKind ? kMaxKinds : kMaxFlags))
                    return isKind ? "more than 256 different kinds" : "more than 32 different flags";
                names.push_back(text);
                index = names.size() - 1;
            } else {
                index = static_cast<std::size_t>(it - names.begin());
            }
        }
        PyObject* n = PyLong_FromSize_t(index);
        // A failure to cache is not reported; the name is simply looked up in the shared list
        // again next time.
        PyDict_SetItem(cache, name, n);
        Py_XDECREF(n);
        return {};
    }

    // Adds the rows of what decode or finish returned: None, a dict or a list of dicts.
    std::string addRows(PyObject* result, Frames& out, const char* method)
    {
        if (result == Py_None)
            return {};
        // The location uses decode's line for finish as well.
        const std::string at = script_.path + ":" + std::to_string(script_.decodeLine) + ": " + method + " returned ";
        if (PyDict_Check(result))
            return addRow(result, out, at);
        // Tuples and other sequences are refused; only a list of dicts is accepted.
        if (!PyList_Check(result))
            return at + "a " + Py_TYPE(result)->tp_name + ", not None, a dict or a list of dicts";
        const Py_ssize_t n = PyList_GET_SIZE(result);
        // Stops at the first bad row, with the rows before it already in out.
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* row = PyList_GET_ITEM(result, i);
            if (!PyDict_Check(row))
                return at + "a list holding a " + Py_TYPE(row)->tp_name + ", not only dicts";
            std::string e = addRow(row, out, at);
            if (!e.empty())
                return e;
        }
        return {};
    }

    // False for a missing key, a bool, a negative number or one above 2**32-1; e.g. 4294967296 is
    // refused.
    static bool sampleOf(PyObject* row, const char* key, std::uint32_t& v)
    {
        PyObject* o = PyDict_GetItemString(row, key); // borrowed
        if (o == nullptr || !PyLong_Check(o) || PyBool_Check(o))
            return false;
        const unsigned long long x = PyLong_AsUnsignedLongLong(o);
        if (PyErr_Occurred() || x > 0xFFFFFFFFull) {
            PyErr_Clear();
            return false;
        }
        v = static_cast<std::uint32_t>(x);
        return true;
    }

    std::string addRow(PyObject* row, Frames& out, const std::string& at)
    {
        Frame f;
        // Both start and end are required; end may equal start for a one-sample row.
        if (!sampleOf(row, "start", f.start) || !sampleOf(row, "end", f.end))
            return at + "a row without 'start' and 'end' as sample numbers: " + pyText(row);
        if (f.end < f.start)
            return at + "a row whose end is before its start: " + pyText(row);
        PyObject* kind = PyDict_GetItemString(row, "kind");
        if (kind == nullptr || !PyUnicode_Check(kind))
            return at + "a row without 'kind' as a string: " + pyText(row);
        std::size_t index = 0;
        if (std::string e = nameIndex(kind, true, index); !e.empty())
            return at + e;
        // nameIndex caps kinds at 256, so the index fits in the byte.
        f.kind = static_cast<std::uint8_t>(index);
        if (PyObject* flags = PyDict_GetItemString(row, "flags"); flags != nullptr && flags != Py_None) {
            if (!PyList_Check(flags) && !PyTuple_Check(flags))
                return at + "'flags' that is not a list of strings: " + pyText(row);
            // The Fast macros read a list or tuple directly, and the type was just checked.
            const Py_ssize_t n = PySequence_Fast_GET_SIZE(flags);
            for (Py_ssize_t i = 0; i < n; ++i) {
                PyObject* name = PySequence_Fast_GET_ITEM(flags, i);
                if (!PyUnicode_Check(name))
                    return at + "'flags' that is not a list of strings: " + pyText(row);
                if (std::string e = nameIndex(name, false, index); !e.empty())
                    return at + e;
                // A flag named twice sets the same bit once.
                f.flags |= 1u << index;
            }
        }
        PyObject* value = PyDict_GetItemString(row, "value");
        // A missing or None value makes a condition row with bits 0.
        if (value == nullptr || value == Py_None) {
            out.rows.push_back(f);
            return {};
        }
        if (PyUnicode_Check(value)) {
            // A str value is stored through out.addText, and bits stays 0.
            out.addText(f, utf8(value));
            return {};
        }
        if (!PyLong_Check(value) || PyBool_Check(value))
            return at + "a 'value' that is not an int, a str or None: " + pyText(row);
        f.value = PyLong_AsUnsignedLongLong(value);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return at + "a 'value' outside 0..2**64-1: " + pyText(row);
        }
        // The width is the bit length, at least 8: 0x1FF gives 9, while 5 and 0 both give 8. A
        // nonzero bits marks a numeric value, so a value of 0 reads as 0, not None.
        int width = 0;
        for (std::uint64_t v = f.value; v != 0; v >>= 1)
            ++width;
        f.bits = static_cast<std::uint8_t>(std::max(8, width));
        out.rows.push_back(f);
        return {};
    }

    Script& script_;
    PyObject* instance_; // strong
    std::string lowerName_;
    PyObject* kindIndex_ = nullptr; // during a decode: name -> index
    PyObject* flagIndex_ = nullptr;
};

// An integer given in the instance settings comes from Settings::integer. A default goes through
// stoll, and a number goes through strtod. Choice and text settings become a str.
PyObject* settingValue(const SettingSpec& s, const Settings& settings)
{
    const std::string& text = settings.has(s.key) ? settings.text(s.key) : s.fallback;
    switch (s.type) {
    case SettingType::Integer: return PyLong_FromLongLong(settings.has(s.key) ? settings.integer(s.key) : std::stoll(text));
    case SettingType::Number: return PyFloat_FromDouble(std::strtod(text.c_str(), nullptr));
    default: return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }
}

// The sample period is not used.
std::unique_ptr<Decoder> makeScriptDecoder(const Settings& settings, double, std::string& error)
{
    Script* script = findScript(settings.text("file"));
    if (script == nullptr) {
        error = settings.text("file") + ": the script is not loaded";
        return nullptr;
    }
    const Gil gil;
    PyObject* cls = nullptr;
    Ref dict(PyDict_New());
    {
        const std::lock_guard<std::mutex> hold(script->names);
        cls = script->decoderClass;
        // Index 2 skips file and on, so the dict holds only the script's own settings, e.g.
        // {"baud": 9600}.
        for (std::size_t k = 2; k < script->protocol.settings.size() && dict.o != nullptr; ++k) {
            const SettingSpec& s = script->protocol.settings[k];
            Ref v(settingValue(s, settings));
            if (v.o != nullptr)
                PyDict_SetItemString(dict.o, s.key.c_str(), v.o);
        }
    }
    // A null class means the script's entry exists but no compile of it has succeeded yet.
    if (dict.o == nullptr || cls == nullptr) {
        error = takeError(script->path, 1);
        return nullptr;
    }
    // __init__ is optional: a class without one is made without the settings.
    const bool ownInit = reinterpret_cast<PyTypeObject*>(cls)->tp_init != PyBaseObject_Type.tp_init;
    PyObject* instance = ownInit ? PyObject_CallOneArg(cls, dict.o) : PyObject_CallNoArgs(cls);
    if (instance == nullptr) {
        error = takeError(script->path, lineStarting(script->content, "def __init__", 1));
        return nullptr;
    }
    // The Script reference stays valid because library entries last for the process.
    return std::make_unique<ScriptDecoder>(*script, instance, settings.text("on"));
}

} // namespace

// The library's map key, made absolute and lexically normalized: e.g. "a/../b.py" in /w becomes
// /w/b.py, with symbolic links left unresolved. If making it absolute fails, the path is returned
// as given.
std::string scriptPath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    return p.lexically_normal().string();
}

void enableScriptDecoders()
{
    static std::once_flag once;
    // Repeated or concurrent calls register the source once.
    std::call_once(once, [] { nx::protocols::setProtocolSource(kScriptId, scriptSource); });
}

// A load that has already copied the trust check keeps the old one.
void setScriptTrust(ScriptTrust trust)
{
    Library& l = library();
    const std::lock_guard<std::mutex> hold(l.lock);
    l.trust = std::move(trust);
}

bool isScript(const Protocol* p)
{
    // Both the id and the make function must match, so another protocol with the id "script" is
    // not counted.
    return p != nullptr && p->id == kScriptId && p->make == makeScriptDecoder;
}

const Protocol* loadScript(const std::string& given, bool reload, std::string& error)
{
    const std::string path = scriptPath(given);
    Library& l = library();
    Script* script = nullptr;
    ScriptTrust trust;
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        // operator[] creates a slot for a new path, and the entry stays even if the first read or
        // compile fails.
        auto& slot = l.byPath[path];
        if (!slot) {
            slot = std::make_unique<Script>();
            slot->path = path;
        }
        script = slot.get();
        trust = l.trust;
    }
    // A script with a class has compiled once; without reload, its stored content is checked for
    // trust again and reused.
    const bool loaded = script->decoderClass != nullptr;
    std::string content = script->content;
    if (!loaded || reload) {
        if (!readFile(path, content, error))
            return nullptr;
    }
    // Trust is checked on the exact text that will run, including for a script that is already
    // loaded.
    if (trust) {
        std::string why;
        if (!trust(path, content, why)) {
            error = path + ": " + (why.empty() ? std::string("not trusted to run") : why);
            return nullptr;
        }
    }
    if (loaded && !reload)
        return &script->protocol;
    if (!startPython(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    // The lock is held to the end, covering the compile and the content swap.
    const Gil gil;
    const std::string previous = script->content;
    // Set before compiling because compileScript reads script.content; it is restored on failure,
    // so a failed reload keeps the last good description.
    script->content = content;
    if (!compileScript(*script, error)) {
        script->content = previous;
        return nullptr;
    }
    if (loaded)
        nx::protocols::decodersChanged(); // frames found with the file as it was are stale
    return &script->protocol;
}

} // namespace nx::script
