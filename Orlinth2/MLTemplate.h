// HTML templates: a page file with markers such as "<!TOURNAMENT>" where
// generated HTML goes.  The file is loaded once; callers replace markers in
// a working copy and send the working copy.  One object per page being
// written; objects are not shared between threads.
#pragma once

#include <cstdint>
#include <string>

class MLTemplate
{
public:
    explicit MLTemplate(const std::string& path);
    virtual ~MLTemplate();

    // Loads the file: 0, or -1 (logged) when it cannot be opened; then the
    // loaded text is empty and the working copy is left as it was.
    int load(const std::string& path);
    std::string getText() const { return working_; }

    // Every occurrence of marker replaced by value; the search goes on after
    // the inserted value, so a value holding the marker is not replaced again.
    int replace(const std::string& marker, const std::string& value);
    // At most limit replacements when limit > 0, all otherwise.
    int replaceLimited(const std::string& marker, const std::string& value, int limit);
    // Each stretch from startMarker through the next endMarker (both
    // included) replaced by value.
    int replaceBetween(const std::string& startMarker, const std::string& endMarker, const std::string& value);
    int replaceBetweenLimited(const std::string& startMarker, const std::string& endMarker,
                              const std::string& value, int limit);
    // Every "<!ERRORTAG>" becomes "<H1>" message "</H1>".
    void setError(const std::string& message);

    void reloadIfChanged();
    // reloadIfChanged, then the working copy starts over from the loaded text.
    void reset();

    const std::string& path() const { return path_; }
    std::int64_t modified() const { return modified_; }

private:
    std::string loaded_;
    std::int64_t modified_ = 0;   // nanoseconds since 1970 of the file's last write; 0 unknown
    std::string working_;
    std::string path_;
};
