#include "QuizChoosers.h"

#include <sqlite3.h>

#include "Database.h"
#include "LogFile.h"
#include "Secrets.h"

namespace {

QuizChoosers defaultChoosers;
QuizChoosers* installed = nullptr;

int FirstTdrri(void* context, int columns, char** values, char** names)
{
    const char* value = RowValue(columns, values, names, "tdrri");
    if (value != nullptr && *static_cast<int*>(context) == -1)
        *static_cast<int*>(context) = atoi(value);
    return 0;
}

} // namespace

int QuizChoosers::ChooseQuiz(int mode, wxWindow*, const wxString& title, QuizChoice&)
{
    logInfo(ZV_HERE, "Quiz selection (mode %d) \"%s\" is not available", mode, title.utf8_string().c_str());
    return 5101;
}

int QuizChoosers::FindTdrri(wxWindow*, const wxString& tournament, const wxString& division,
                            const wxString& room, const wxString& round)
{
    if (!OpenDatabase(__FILE__, __LINE__)) {
        logError(ZV_HERE, "Unable to open db %s", GetDatabasePath().utf8_string().c_str());
        return -1;
    }
    const char* sql = "select tdrri from games where lower(tournament)=lower(?) and lower(division)=lower(?)"
                      " and lower(room)=lower(?) and lower(round)=lower(?) order by tdrri";
    const std::vector<SqlValue> values{tournament, division, room, round};
    int tdrri = -1;
    std::string error;
    if (ExecSql(nullptr, sql, values, FirstTdrri, &tdrri, &error) != SQLITE_OK)
        logError(ZV_HERE, "Unable to read db %s\n%s", EscapeLogText(ExpandSqlForLog(sql, values)).c_str(), error.c_str());
    CloseDatabase(__FILE__, __LINE__);
    return tdrri;
}

int QuizChoosers::ShowRuleOptions(wxWindow*, const wxString& title)
{
    logInfo(ZV_HERE, "Rule options \"%s\" are not available", title.utf8_string().c_str());
    return 5101;
}

int QuizChoosers::ShowExport(wxWindow*, const wxString& title)
{
    logInfo(ZV_HERE, "Export \"%s\" is not available", title.utf8_string().c_str());
    return 5101;
}

QuizChoosers& TheQuizChoosers()
{
    return installed != nullptr ? *installed : defaultChoosers;
}

void SetQuizChoosers(QuizChoosers* choosers)
{
    installed = choosers;
}
