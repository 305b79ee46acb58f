// Tournament properties: table propitems held in memory.
#include "PropItems.h"

#include <sqlite3.h>

#include "Config.h"
#include "Database.h"
#include "LogFile.h"

namespace {

// Orders the table writes of every PropItems object, so that two threads
// setting the same name leave the table with the value memory holds.
std::mutex writeGuard;

} // namespace

// Row callback for ExecSql. It finds the columns by name, and a missing or null column becomes "".
// It stores with persist false so that loading never writes back. Returning 0 lets the read
// continue.
int PropItemsRowCallback(void* context, int columns, char** values, char** names)
{
    PropItems& items = *static_cast<PropItems*>(context);
    const char* name = RowValue(columns, values, names, "propsname");
    const char* value = RowValue(columns, values, names, "propsval");
    items.SetProperty(fromNarrow(name ? name : ""), fromNarrow(value ? value : ""), false);
    return 0;
}

// If the database cannot be opened, the object stays empty. A failed read is logged, and any rows
// read before the failure are kept.
PropItems::PropItems(const wxString& databasePath) : databasePath_(databasePath)
{
    PrivateDatabase db(databasePath_);
    if (!db.ok())
        return;
    const char* sql = "select * from propitems";
    std::string err;
    if (ExecSql(db.get(), sql, {}, PropItemsRowCallback, this, &err) != SQLITE_OK) {
        if (!err.empty())
            logError(ZV_HERE, "Unable to read db %s\n%s", sql, err.c_str());
        else
            logError(ZV_HERE, "Unable to read db %s", sql);
    }
}

wxString PropItems::GetProperty(const wxString& name) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto found = properties_.find(name);
    return found == properties_.end() ? wxString() : found->second;
}

void PropItems::SetProperty(const wxString& name, const wxString& value, bool persist)
{
    // writeGuard is taken before the map lock and held through the table write. Two setters
    // therefore change memory and the table in the same order. The map lock is released before the
    // database work, so readers never wait on I/O.
    std::lock_guard<std::mutex> w(writeGuard);
    {
        std::lock_guard<std::mutex> g(lock_);
        auto found = properties_.find(name);
        // An unchanged value returns before any write, so repeated sets cost nothing.
        if (found != properties_.end() && found->second == value)
            return;
        properties_[name] = value;
    }
    if (!persist)
        return;

    // Each persisted change opens a connection of its own.
    PrivateDatabase db(databasePath_);
    if (!db.ok())
        return;
    // Values are never logged: some properties are secrets.
    if (ExecSql(db.get(), "insert into propitems values(?,?)", {name, value}, UnexpectedRowCallback) == SQLITE_OK)
        return;
    // Any failure of the insert falls through to this update; only the update's error is logged.
    // The bound values are in the placeholders' order: value, then name.
    const char* update = "update propitems set propsval=? where propsname=?";
    std::string err;
    if (ExecSql(db.get(), update, {value, name}, UnexpectedRowCallback, nullptr, &err) != SQLITE_OK) {
        if (!err.empty())
            logError(ZV_HERE, "Unable to insert/update db %s\n%s", update, err.c_str());
        else
            logError(ZV_HERE, "Unable to insert/update db %s", update);
    }
}
