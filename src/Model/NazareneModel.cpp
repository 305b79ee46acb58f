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
bool OpenShared(GenericModel& model)
{
    if (OpenDatabase(__FILE__, __LINE__))
        return true;
    logError(ZV_HERE, "Unable to open db %s", toNarrow(GetDatabasePath()).c_str());
    model.NoteReadFailure();
    return false;
}
}  // namespace

// Each read runs in a bracket that only copies its rows: they are taken in,
// and a failed read reported, once the bracket is closed.

int NazareneModel::LoadGames()
{
    if (!OpenShared(*this))
        return 0;
    StoredRead games{kSelectGamesSql, {}};
    Fetch(nullptr, games);
    CloseDatabase(__FILE__, __LINE__);
    if (!TakeIn(games, LoadGamesRow, *this, 0))
        tdrri = -1;
    ShowHeldNotices();
    return tdrri;
}

int NazareneModel::LoadGame()
{
    if (!OpenShared(*this))
        return -1;
    const int game = tdrri;
    StoredRead row{kSelectGameSql, {SqlInt(game)}};
    Fetch(nullptr, row);
    CloseDatabase(__FILE__, __LINE__);
    if (!TakeIn(row, LoadGameRow, *this, game))
        tdrri = -1;
    ShowHeldNotices();
    return tdrri;
}

void NazareneModel::LoadQuizEvents(int game)
{
    PrepareForLoad();
    if (!OpenShared(*this))
        return;
    StoredRead quiz{kSelectQuizSql, {SqlInt(game)}};
    Fetch(nullptr, quiz);
    CloseDatabase(__FILE__, __LINE__);
    {
        ScoreTable::StoredLoad load(GetScoreTable(), game);
        TakeIn(quiz, LoadQuizEventRow, *this, game);
    }
    ShowHeldNotices();
}

// The games row and the events in one bracket, taken in and reported in the
// order LoadGame and LoadQuizEvents take and report them.
void NazareneModel::LoadStoredQuiz(int game, const std::function<void()>& between)
{
    if (!OpenShared(*this)) {
        // As LoadGame: nothing read, the game number left as it was.
        if (between)
            between();
        LoadQuizEvents(game);
        return;
    }
    const int asked = tdrri;
    StoredRead row{kSelectGameSql, {SqlInt(asked)}}, quiz{kSelectQuizSql, {SqlInt(game)}};
    Fetch(nullptr, row);
    Fetch(nullptr, quiz);
    CloseDatabase(__FILE__, __LINE__);

    if (!TakeIn(row, LoadGameRow, *this, asked))
        tdrri = -1;
    if (between)
        between();
    PrepareForLoad();
    {
        ScoreTable::StoredLoad load(GetScoreTable(), game);
        TakeIn(quiz, LoadQuizEventRow, *this, game);
    }
    ShowHeldNotices();
}
