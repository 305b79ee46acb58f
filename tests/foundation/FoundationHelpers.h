// Small helpers shared by the foundation tests: a temporary folder that is
// removed again, whole-file reads and writes, and a private log to read
// back what a piece of code logged.
#pragma once

#include <memory>
#include <string>

class LogFile;

class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Points the process log at a fresh file in a temporary folder while it
// lives, so a test can read what was logged; restores the folder after.
class CapturedLog
{
public:
    CapturedLog();
    ~CapturedLog();
    std::string text() const;
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }

private:
    TempDir dir_;
    std::string oldFolder_;
};

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value);   // value null: unset
    ~ScopedEnv();

private:
    std::string name_;
    bool had_;
    std::string old_;
};
