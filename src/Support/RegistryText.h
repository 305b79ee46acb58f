// Text comparisons and the lock shared by the registries (internal header).
//
// Two case rules are in use: the narrow one (the Windows-1252 bytes, only the
// letters A-Z folded) for games, room look-ups and a building's removal, and
// the wide one (every character lower-cased) for the schedule, a building's
// find and its rooms, and the room sort.
#pragma once

#include <clocale>
#include <locale.h>
#include <mutex>
#include <string>
#include <vector>
#include <wctype.h>

#include <wx/string.h>

#include "Config.h"
#include "LogFile.h"
#include "MutexLock.h"

// The narrow form with A-Z folded to a-z.
// Appended to out, for keys built over and over.
inline void AppendFoldedNarrow(std::string& out, const wxString& text)
{
    const size_t start = out.size();
    appendNarrow(out, text);
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

inline std::string FoldNarrow(const wxString& text)
{
    std::string s;
    s.reserve(text.length());
    AppendFoldedNarrow(s, text);
    return s;
}

inline bool EqualsNarrowNoCase(const wxString& a, const wxString& b)
{
    return FoldNarrow(a) == FoldNarrow(b);
}

// Every character lower-cased by its Unicode lower case, whatever locale
// the process runs in.
// Appended to out, for keys built over and over.
inline void AppendLowerWide(std::wstring& out, const wxString& text)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    for (wxUniChar c : text) {
        wint_t w = static_cast<wint_t>(c.GetValue());
        // ASCII letters directly: the Unicode lower case of ASCII is ASCII's.
        if (w < 0x80)
            out.push_back(static_cast<wchar_t>(w >= L'A' && w <= L'Z' ? w - L'A' + L'a' : w));
        else
            out.push_back(static_cast<wchar_t>(unicode ? towlower_l(w, unicode) : towlower(w)));
    }
}

inline std::wstring LowerWideText(const wxString& text)
{
    std::wstring out;
    out.reserve(text.length());
    AppendLowerWide(out, text);
    return out;
}

inline wxString LowerWide(const wxString& text)
{
    return wxString(LowerWideText(text));
}

inline bool EqualsWideNoCase(const wxString& a, const wxString& b)
{
    return a.length() == b.length() && LowerWideText(a) == LowerWideText(b);
}

// Registry records live for the process: a pointer handed out stays valid
// after Clear and Remove, so nothing deletes one.  Add keeps every record in
// this list as well, which is never destroyed, so the records stay reachable
// to the end and a leak checker does not take them for lost.
inline void KeepForProcess(const void* record)
{
    static std::mutex lock;
    static std::vector<const void*>* const kept = new std::vector<const void*>;
    std::lock_guard<std::mutex> g(lock);
    kept->push_back(record);
}

// Takes a registry's mutex for one operation; on a time-out logs
// "<Class> deadlock" and returns failure from the enclosing function.
#define REGISTRY_LOCK(mutex, className, failure)                                    \
    MutexLock registryLock(&(mutex), 0);                                            \
    if (registryLock.lock(lockTimeout(kLockRegistry), __FILE__, __LINE__) != 0) {   \
        logError(ZV_HERE, className " deadlock");               \
        return failure;                                                             \
    }

// Accessors of a record field under the record's own lock (fields_).
#define RECORD_FIELD_GET(Class, type, name, field)    \
    type Class::name() const                          \
    {                                                 \
        std::lock_guard<std::mutex> g(fields_);       \
        return field;                                 \
    }
#define RECORD_FIELD_SET(Class, type, name, field)    \
    void Class::name(type value)                      \
    {                                                 \
        std::lock_guard<std::mutex> g(fields_);       \
        field = value;                                \
    }
