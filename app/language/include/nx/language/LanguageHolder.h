#pragma once
// Implemented by the window that owns the language (the main frame), so
// that any widget below it finds the loaded table through its parents.
namespace nx::language {

class LanguageTable;

class LanguageHolder {
public:
    virtual const LanguageTable& languageTable() const = 0;

protected:
    ~LanguageHolder() = default;
};

} // namespace nx::language
