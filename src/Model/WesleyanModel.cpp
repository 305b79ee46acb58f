#include "WesleyanModel.h"

#include "ModelLoading.h"
#include "ScoreTable.h"

using namespace model_loading;

WesleyanModel::WesleyanModel(ScoreEventUploader& uploader, StartLoad start) : GenericModel(uploader)
{
    numberOfTeams = 3;
    seatsPerTeam = 5;
    tdrri = 0;
    if (start == StartLoad::NewestQuiz) {
        WesleyanModel::LoadGames();
        WesleyanModel::LoadQuizEvents(tdrri);
    }
    GetScoreTable().Compact();
}

// Each read opens a private connection of its own (it logs a failed open).

int WesleyanModel::LoadGames()
{
    PrivateDatabase db(GetDatabasePath());
    if (!db.ok())
        return -1;
    if (!ReadRows(db.get(), kSelectGamesSql, {}, LoadGamesRow, this))
        tdrri = -1;
    return tdrri;
}

int WesleyanModel::LoadGame()
{
    PrivateDatabase db(GetDatabasePath());
    if (!db.ok())
        return -1;
    if (!ReadRows(db.get(), kSelectGameSql, {SqlInt(tdrri)}, LoadGameRow, this))
        tdrri = -1;
    return tdrri;
}

void WesleyanModel::LoadQuizEvents(int game)
{
    PrepareForLoad();
    PrivateDatabase db(GetDatabasePath());
    if (!db.ok())
        return;
    ScoreTable::StoredLoad load(GetScoreTable(), game);
    ReadRows(db.get(), kSelectQuizSql, {SqlInt(game)}, LoadQuizEventRow, this);
}
