// PropItems: the tournament's properties (table propitems) held in memory.
//
// Reads come from memory; SetProperty with persist writes the one changed
// row at once on a connection of its own.  Safe from any thread: the map has
// its own lock and values come back as copies.  Values are never logged
// ("/SLACKKEY" holds a secret).
#pragma once

#include <map>
#include <mutex>

#include <wx/string.h>

class PropItems
{
public:
    // Loads every row of table propitems of the file at databasePath.
    explicit PropItems(const wxString& databasePath);
    PropItems(const PropItems&) = delete;
    PropItems& operator=(const PropItems&) = delete;

    // "" when the name was never set.  Names are case-sensitive.
    wxString GetProperty(const wxString& name) const;
    // Nothing happens when the value is unchanged; otherwise memory is
    // updated and, with persist, the table (insert, else update).
    void SetProperty(const wxString& name, const wxString& value, bool persist);

    const wxString& GetDatabasePath() const { return databasePath_; }

private:
    friend int PropItemsRowCallback(void* context, int columns, char** values, char** names);

    const wxString databasePath_;
    mutable std::mutex lock_;
    std::map<wxString, wxString> properties_;
};

int PropItemsRowCallback(void* context, int columns, char** values, char** names);
