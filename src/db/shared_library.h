#pragma once
// SharedLibrary: a library opened with dlopen at its first use, its functions looked up by name, so a
// counter that never needs it never loads it (nor the libraries it brings).

#include <QString>
#include <stdexcept>

class SharedLibrary {
public:
    // A missing library or function, in Chinese.
    class Missing : public std::runtime_error {
    public:
        Missing(const QString& text, const QString& detail = {})
            : std::runtime_error(text.toStdString()), text_(text), detail_(detail)
        {
        }
        const QString& text() const { return text_; }
        const QString& detail() const { return detail_; }  // dlerror()'s words, for technicians

    private:
        QString text_;
        QString detail_;
    };

    // `missingLibrary`: the text when the file cannot be opened; `missingFunction`: with %1 for the name.
    SharedLibrary(const char* fileName, QString missingLibrary, QString missingFunction);

    // Opens the file once; throws Missing when it is not installed.
    void load();
    bool isLoaded() const { return handle_ != nullptr; }
    // A function of the library (opened first); throws Missing when the library or the function is missing.
    void* symbol(const char* name);
    // Another file to open instead, before the first use (tests name one that is not there).
    void useFile(const char* fileName);

private:
    const char* fileName_;
    QString missingLibrary_;
    QString missingFunction_;
    void* handle_ = nullptr;
};

// Static access to one library for a loader that defines `static SharedLibrary& library()`:
// struct CupsLoader : SharedLibraryLoader<CupsLoader> { static SharedLibrary& library(); };
template <class Loader> struct SharedLibraryLoader {
    using Missing = SharedLibrary::Missing;
    static void load() { Loader::library().load(); }
    static bool isLoaded() { return Loader::library().isLoaded(); }
    static void* symbol(const char* name) { return Loader::library().symbol(name); }
    static void useFile(const char* fileName) { Loader::library().useFile(fileName); }
};

// A function of a library by its own name and declaration, looked up through `lookup` at its first call:
// inside namespace mdb, QINGHE_LIBRARY_FUNCTION(LibmdbLoader::symbol, mdb_open) gives mdb::mdb_open(path, flags).
#define QINGHE_LIBRARY_FUNCTION(lookup, name)                                                               \
    template <class... A>                                                                                   \
    auto name(A... a)                                                                                       \
    {                                                                                                       \
        static const auto f = reinterpret_cast<decltype(&::name)>(lookup(#name));                          \
        return f(a...);                                                                                     \
    }
