#include "NazareneModel.h"

#include <string>
#include <vector>

#include "Config.h"
#include "LogFile.h"
#include "ModelLoading.h"
#include "ScoreTable.h"

using namespace model_loading;

NazareneModel::NazareneModel(ScoreEventUploader& uploader, StartLoad start) : GenericModel(uploader)
{
    numberOfTeams = 3;
    seatsPerTeam = 5;
    tdrri = 0;
    if (start == StartLoad::NewestQuiz) {
        NazareneModel::LoadGames();
        NazareneModel::LoadQuizEvents(tdrri);
    }
    GetScoreTable().Compact();
}

namespace {
bool OpenShared()
{
    if (OpenDatabase(__FILE__, __LINE__))
        return true;
    logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
    return false;
}
}  // namespace

int NazareneModel::LoadGames()
{
    if (!OpenShared())
        return 0;
    if (!ReadRows(nullptr, kSelectGamesSql, {}, LoadGamesRow, this))
        tdrri = -1;
    CloseDatabase(__FILE__, __LINE__);
    return tdrri;
}

int NazareneModel::LoadGame()
{
    if (!OpenShared())
        return -1;
    if (!ReadRows(nullptr, kSelectGameSql, {SqlInt(tdrri)}, LoadGameRow, this))
        tdrri = -1;
    CloseDatabase(__FILE__, __LINE__);
    return tdrri;
}

void NazareneModel::LoadQuizEvents(int game)
{
    PrepareForLoad();
    if (!OpenShared())
        return;
    ScoreTable::StoredLoad load(GetScoreTable(), game);
    ReadRows(nullptr, kSelectQuizSql, {SqlInt(game)}, LoadQuizEventRow, this);
    CloseDatabase(__FILE__, __LINE__);
}

// The games row and the events in one bracket that only copies them: they
// are taken in, and a failed read reported, once the bracket is closed, in
// the order LoadGame and LoadQuizEvents take and report them.
void NazareneModel::LoadStoredQuiz(int game, const std::function<void()>& between)
{
    if (!OpenShared()) {
        // As LoadGame: nothing read, the game number left as it was.
        if (between)
            between();
        LoadQuizEvents(game);
        return;
    }
    const std::vector<SqlValue> gameKey{SqlInt(tdrri)}, quizKey{SqlInt(game)};
    FetchedRows gameRows, quizRows;
    std::string gameError, quizError;
    const bool gameRead = FetchRows(nullptr, kSelectGameSql, gameKey, gameRows, gameError);
    const bool quizRead = FetchRows(nullptr, kSelectQuizSql, quizKey, quizRows, quizError);
    CloseDatabase(__FILE__, __LINE__);

    ApplyRows(gameRows, LoadGameRow, this);
    if (!gameRead) {
        ReportReadError(kSelectGameSql, gameKey, gameError);
        tdrri = -1;
    }
    if (between)
        between();
    PrepareForLoad();
    ScoreTable::StoredLoad load(GetScoreTable(), game);
    ApplyRows(quizRows, LoadQuizEventRow, this);
    if (!quizRead)
        ReportReadError(kSelectQuizSql, quizKey, quizError);
}
