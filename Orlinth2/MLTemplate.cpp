#include "MLTemplate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LogFile.h"

namespace {

// Modification time with nanoseconds: a template edited twice within one
// second must still be seen as changed.
bool ModificationTime(const std::string& path, std::int64_t* out)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return false;
    *out = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// Searches like the C string functions did: nothing at or after the first
// zero byte of the working copy is found.
std::size_t FindMarker(const std::string& text, const std::string& marker, std::size_t from)
{
    if (marker.empty())
        return std::string::npos;
    std::size_t pos = text.find(marker, from);
    if (pos == std::string::npos)
        return pos;
    std::size_t zero = text.find('\0');
    if (zero != std::string::npos && pos + marker.size() > zero)
        return std::string::npos;
    return pos;
}

} // namespace

MLTemplate::MLTemplate(const std::string& path) : path_(path)
{
    load(path);
}

MLTemplate::~MLTemplate() = default;

int MLTemplate::load(const std::string& path)
{
    loaded_.clear();
    // The bytes and their time come from one open file: the time is that
    // of the file read, even when the path is replaced meanwhile.  Servlets
    // load their template on every request, so this is plain reads without
    // a stream's buffer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logError(ZV_HERE, "Error opening file %s", path.c_str());
        return -1;
    }
    struct stat st{};
    const bool timed = fstat(fd, &st) == 0;
    if (timed && S_ISREG(st.st_mode) && st.st_size > 0)
        loaded_.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        loaded_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    modified_ = timed ? static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : 0;
    working_ = loaded_;
    return 0;
}

int MLTemplate::replaceLimited(const std::string& marker, const std::string& value, int limit)
{
    int count = 0;
    std::size_t offset = 0;
    for (;;) {
        std::size_t pos = FindMarker(working_, marker, offset);
        if (pos == std::string::npos)
            break;
        working_.replace(pos, marker.size(), value);
        offset = pos + value.size();
        ++count;
        if (limit > 0 && count >= limit)
            break;
    }
    return count;
}

int MLTemplate::replace(const std::string& marker, const std::string& value)
{
    return replaceLimited(marker, value, -1);
}

int MLTemplate::replaceBetweenLimited(const std::string& startMarker, const std::string& endMarker,
                                      const std::string& value, int limit)
{
    int count = 0;
    std::size_t offset = 0;
    for (;;) {
        std::size_t start = FindMarker(working_, startMarker, offset);
        if (start == std::string::npos)
            break;
        std::size_t end = FindMarker(working_, endMarker, start + startMarker.size());
        if (end == std::string::npos)
            break;
        working_.replace(start, end + endMarker.size() - start, value);
        offset = start + value.size();
        ++count;
        if (limit > 0 && count >= limit)
            break;
    }
    return count;
}

int MLTemplate::replaceBetween(const std::string& startMarker, const std::string& endMarker,
                               const std::string& value)
{
    return replaceBetweenLimited(startMarker, endMarker, value, -1);
}

void MLTemplate::setError(const std::string& message)
{
    replace("<!ERRORTAG>", "<H1>" + message + "</H1>");
}

void MLTemplate::reloadIfChanged()
{
    std::int64_t now = 0;
    if (!ModificationTime(path_, &now)) {
        logError(ZV_HERE, "Unable to stat %s", path_.c_str());
        load(path_);
        return;
    }
    if (now != modified_)
        load(path_);
}

void MLTemplate::reset()
{
    reloadIfChanged();
    working_ = loaded_;
}
