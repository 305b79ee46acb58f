#include "NazareneModel.h"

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
