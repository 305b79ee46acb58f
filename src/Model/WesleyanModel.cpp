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

// Each read opens a private connection of its own (it logs a failed open)
// that only copies its rows: they are taken in, and a failed read reported,
// once the connection is closed.

namespace {
bool FetchPrivately(GenericModel& model, StoredRead& read)
{
    PrivateDatabase db(GetDatabasePath());
    if (!db.ok()) {
        model.NoteReadFailure();
        return false;
    }
    Fetch(db.get(), read);
    return true;
}
}  // namespace

int WesleyanModel::LoadGames()
{
    StoredRead games{kSelectGamesSql, {}};
    if (!FetchPrivately(*this, games))
        return -1;
    if (!TakeIn(games, LoadGamesRow, *this, 0))
        tdrri = -1;
    ShowHeldNotices();
    return tdrri;
}

int WesleyanModel::LoadGame()
{
    const int game = tdrri;
    StoredRead row{kSelectGameSql, {SqlInt(game)}};
    if (!FetchPrivately(*this, row))
        return -1;
    if (!TakeIn(row, LoadGameRow, *this, game))
        tdrri = -1;
    ShowHeldNotices();
    return tdrri;
}

void WesleyanModel::LoadQuizEvents(int game)
{
    PrepareForLoad();
    StoredRead quiz{kSelectQuizSql, {SqlInt(game)}};
    if (!FetchPrivately(*this, quiz))
        return;
    {
        ScoreTable::StoredLoad load(GetScoreTable(), game);
        TakeIn(quiz, LoadQuizEventRow, *this, game);
    }
    ShowHeldNotices();
}
