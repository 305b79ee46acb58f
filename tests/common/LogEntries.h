// The entries of a log text, for tests that check what was logged at which
// level.  An entry is "\n[stamp -ZZ00]  LEVEL file line\n" and its message;
// a message line that would begin with "[" is written with a blank first,
// so "\n[" only ever begins an entry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zvtest {

struct LogEntry
{
    std::string level;     // "INFO", "WARNING", ...
    std::string message;   // the text after the head line
};

inline std::vector<LogEntry> LogEntries(const std::string& log)
{
    std::vector<LogEntry> entries;
    for (size_t at = log.find("\n["); at != std::string::npos;) {
        const size_t next = log.find("\n[", at + 1);
        const std::string entry = log.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        const size_t headEnd = entry.find('\n');
        const std::string head = entry.substr(0, headEnd);
        const size_t levelAt = head.find("]  ");
        if (levelAt == std::string::npos)
            continue;
        const size_t levelStart = levelAt + 3;
        LogEntry e;
        e.level = head.substr(levelStart, head.find(' ', levelStart) - levelStart);
        e.message = headEnd == std::string::npos ? std::string() : entry.substr(headEnd + 1);
        entries.push_back(e);
    }
    return entries;
}

// The messages of the entries at level that begin with start and hold
// every text of within.
inline std::vector<std::string> LoggedMessages(const std::string& log, const std::string& level,
                                               const std::string& start, const std::vector<std::string>& within = {})
{
    std::vector<std::string> found;
    for (const LogEntry& e : LogEntries(log)) {
        if (e.level != level || e.message.rfind(start, 0) != 0)
            continue;
        bool all = true;
        for (const std::string& text : within)
            all = all && e.message.find(text) != std::string::npos;
        if (all)
            found.push_back(e.message);
    }
    return found;
}

} // namespace zvtest
